#pragma once
// Row 8: the CUG report workbook, one sheet per group type totalling the marked calls
// of each calling member.

#include "cdrtables/cdr_run_values.h"
#include "cdrtables/task_runner.h"

#include <string>

namespace tevra {

inline constexpr const char* kCugReportFile = "CUG Report .xlsx";
inline constexpr const char* kCugReportFailedFile = "CUG Report.xlsx";

// The step: skipped, or the report timed inline on row 8.
void runCugReportStep(TaskRunner& runner, const CdrRunValues& values);

// The report writer for the qualified table ("cdr.jan09"). A failure saves what was
// written as WORK/"CUG Report.xlsx" and throws std::runtime_error with its text, which
// ends the run through its failure path (the row stays "Executing").
void writeCugReport(TaskRunner& runner, const CdrRunValues& values, const std::string& table);

}  // namespace tevra
