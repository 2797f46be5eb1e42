/*
 * Keeps a small table of months whose build or marking has not ended, and compares it with the
 * month tables that exist. A run adds its month before the work and removes it afterwards, so a
 * row that stays behind points to a run that was cut short. Keeping the record is best effort: its
 * failures are swallowed, except the interruption a Stop causes. The check for gaps joins these
 * rows with the index information the server holds itself.
 */
#include "schema/unfinished_months.h"

#include "session/db.h"

#include <set>

namespace tevra {

namespace {

// Made by the first run that needs it, so that a system made before it existed needs
// no setup again.
constexpr const char* kCreateRecord =
    "create table if not exists cdrhome.unfinished_months (month varbinary(64) not null primary key, "
    "since datetime not null) engine=MyISAM";

// The server's error for a statement ended by KILL QUERY: Stop's cancel goes on up.
constexpr int kStatementInterrupted = 1317;

// Creates the table first on each call, so the statement can rely on it. If the creation fails,
// the statement is not tried.
void quietly(DbConnection& connection, const std::string& statement) {
    try {
        connection.execute(kCreateRecord);
        connection.execute(statement);
    } catch (const DbException& failure) {
        if (failure.number() == kStatementInterrupted) throw;
    }
}

}  // namespace

void recordUnfinishedMonth(DbConnection& connection, const std::string& month) {
    // The month is the primary key, so replace renews the time of an earlier record where a plain
    // insert would fail on the duplicate.
    quietly(connection, "replace into cdrhome.unfinished_months values(" + connection.quote(month) + ",now())");
}

// Does not create the table: when it is missing there is nothing to delete, and that error is
// ignored.
void forgetUnfinishedMonth(DbConnection& connection, const std::string& month) {
    try {
        connection.execute("delete from cdrhome.unfinished_months where month=" + connection.quote(month));
    } catch (const DbException& failure) {
        if (failure.number() == kStatementInterrupted) throw;
    }
}

bool unfinishedMonthRecorded(DbConnection& connection, const std::string& month) {
    try {
        DbRecordset found;
        found.open("select 1 from cdrhome.unfinished_months where month=" + connection.quote(month), &connection);
        return !found.eof();
    } catch (const DbException& failure) {
        if (failure.number() == kStatementInterrupted) throw;
        return false;
    }
}

// The statistics view has one row for each column of an index, so only the presence of a row
// counts, not how many there are.
bool monthTableIndexed(DbConnection& connection, const std::string& month) {
    DbRecordset index;
    index.open("select 1 from information_schema.statistics where table_schema='cdr' and table_name=" +
                   connection.quote(month) + " and index_name='cdr'",
               &connection);
    return !index.eof();
}

// Expects at least one flag to be set, as findMonthTableGaps ensures. A missing index starts the
// advice at row 5, with or without marks; missing marks alone start it at row 6.
std::string monthTableGapsText(const MonthTableGaps& gaps) {
    std::string lacks = gaps.noIndex && gaps.noCugMarks ? "no index and no CUG marks"
                        : gaps.noIndex                  ? "no index"
                                                        : "no CUG marks";
    const char* rows = gaps.noIndex ? "5" : "6";
    return lacks + ": finish it with rows " + rows + " to 10 (make-cdr --tasks " + rows + "-10)";
}

std::vector<MonthTableGaps> findMonthTableGaps(DbConnection& connection) {
    std::set<std::string> unfinished;
    try {
        DbRecordset records;
        records.open("select month from cdrhome.unfinished_months", &connection);
        for (; !records.eof(); records.moveNext()) unfinished.insert(records.field(0).text());
    } catch (const DbException&) {
        // No month was ever recorded.
    }
    DbRecordset tables;
    // The subquery counts the columns of the index named cdr, so 0 means there is no index. The
    // list is driven by existing tables: a recorded month without a table is not reported.
    tables.open(
        "select t.table_name,(select count(*) from information_schema.statistics s where s.table_schema='cdr' and "
        "s.table_name=t.table_name and s.index_name='cdr') from information_schema.tables t where "
        "t.table_schema='cdr' and t.table_comment='CDR' order by t.table_name",
        &connection);
    std::vector<MonthTableGaps> gaps;
    for (; !tables.eof(); tables.moveNext()) {
        MonthTableGaps month{tables.field(0).text(), tables.field(1).toInt() == 0, false};
        // Filled in after construction because the lookup needs the month's name from the first
        // field.
        month.noCugMarks = unfinished.count(month.month) > 0;
        if (month.noIndex || month.noCugMarks) gaps.push_back(month);
    }
    return gaps;
}

}  // namespace tevra
