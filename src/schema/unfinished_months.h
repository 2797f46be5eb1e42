#pragma once
// A month's table is renamed to its month's name once its records are in, before its
// index and CUG marks are added; a kill after the rename leaves a table that looks
// built. A run that builds a month's table, or resets its CUG marks, therefore records
// the month in cdrhome.unfinished_months until its marks are set again or the run
// reaches its end; a record still there names a run that was cut short, and what the
// table lacks is then told by the next launch of the month and by the check.

#include <string>
#include <vector>

namespace tevra {

class DbConnection;

// The month ("jan09") is being built or marked. A server that refuses the record
// (a user without the right to create it) leaves the run as it was.
void recordUnfinishedMonth(DbConnection& connection, const std::string& month);
// Its marks are set again, or its run has ended.
void forgetUnfinishedMonth(DbConnection& connection, const std::string& month);
// Whether a record of the month is there; false where it cannot be read.
bool unfinishedMonthRecorded(DbConnection& connection, const std::string& month);
// Whether cdr.<month> has the index of row 5. Throws DbException.
bool monthTableIndexed(DbConnection& connection, const std::string& month);

// What a month's table lacks.
struct MonthTableGaps {
    std::string month;
    bool noIndex = false;
    bool noCugMarks = false;
};
// "no index and no CUG marks: finish it with rows 5 to 10 (make-cdr --tasks 5-10)".
std::string monthTableGapsText(const MonthTableGaps& gaps);
// The month tables of cdr (those the launch made) without their index, or recorded
// as unfinished. Throws DbException.
std::vector<MonthTableGaps> findMonthTableGaps(DbConnection& connection);

}  // namespace tevra
