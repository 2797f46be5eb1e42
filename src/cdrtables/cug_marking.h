#pragma once
// Rows 6 and 7: calls between two members of one closed user group, marked with the
// group's type and id.

#include "cdrtables/cdr_run_values.h"
#include "cdrtables/task_runner.h"

#include <string>
#include <vector>

namespace tevra {

// The reset of the marks (its failure ignored) and the four membership tables.
// `cleared` is set once marks were cleared, also when a later statement throws.
void prepareCugMarking(TaskRunner& runner, const CdrRunValues& values, bool& cleared);
// The statements of the month's four temporary tables (cdrhome.jan09_cug_bg_f, ...),
// in the order they are sent.
std::vector<std::string> cugTemporaryTableStatements(const MonthTable& month);
// What a failure after the reset adds to its text: the marks are gone.
std::string cugMarksClearedNote(const CdrRunValues& values);
// "Business Group Marking A" and "B" on row 6.
void markBusinessGroups(TaskRunner& runner, const CdrRunValues& values);
// "Centrex Group Marking A" and "B" on row 7.
void markCentrexGroups(TaskRunner& runner, const CdrRunValues& values);

}  // namespace tevra
