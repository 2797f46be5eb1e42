#pragma once
// Rows 1 to 5: the exchange of every staging record, the month's CDR table and its index.

#include "cdrtables/cdr_run_values.h"
#include "cdrtables/task_runner.h"

#include <string>

namespace tevra {

// Special filter: the exchange of each exact calling number of cdrhome.filter0.
void applySpecialFilter(TaskRunner& runner);
// Level 1, 2 or 3: the exchange of the 8-, 7- or 6-digit prefix.
void identifyByPrefix(TaskRunner& runner, int level);
std::string prefixStatement(int level);
// The name the month's table is built under: never five characters, so no listing
// takes it for a month.
std::string stagingTableName(const MonthTable& table);
// Row 4. False when the month's table already exists: the run then ends. With
// `filterMarked`, the insert also takes each call's bill cycle from cdrhome.filter
// (the work of row 9, in the same pass over raw.raw) when an in-memory copy of the
// filter can be made, and says so there.
bool launchCdrTable(TaskRunner& runner, const CdrRunValues& values, bool* filterMarked = nullptr);
// Row 5, its failure ignored.
void indexCdrTable(TaskRunner& runner, const CdrRunValues& values);

}  // namespace tevra
