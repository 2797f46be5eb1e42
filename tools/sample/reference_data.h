#pragma once
// The reference data that matches the sample month: CSV files for the `cdrhome` tables
// exg, levels, filter0, filter and cug (comma separated, CR LF, no heading, columns in
// the tables' order), cug_table.sql with the one statement that creates `cdrhome.cug`
// in its full layout, and the same data as the two updates read it: filter_general.txt
// and filter_special.txt (fixed-width, local numbers) and cugnumbers.sql (the CUG
// server's cughome.cugnumbers, one statement a line).

#include <string>
#include <vector>

namespace tevra::sample {

// The text of the statement that builds `cdrhome.cug` in the layout the CUG marking reads.
extern const char* const kCreateFullCugTable;

// Writes the files into `folder` and returns their paths. The part-month CUG members
// join and leave in `month` of `year`. Throws std::runtime_error on a write failure.
std::vector<std::string> writeReferenceData(const std::string& folder, int year, int month);

}  // namespace tevra::sample
