#pragma once
// Row 11: the month's records leave the staging table raw.raw.

#include "cdrtables/cdr_run_values.h"
#include "cdrtables/task_runner.h"

#include <functional>

namespace tevra {

// The month's table must exist and hold at least as many records as raw.raw holds
// identified records of the month; otherwise throws, naming both counts.
void requireMonthTable(TaskRunner& runner, const CdrRunValues& values);
// The copy of every record of other months, of every record without a date and of
// every record of the month that the month's table does not hold, then, unless the
// stop point ends the run, those rows in raw.raw's place. The month's records kept are
// logged and shown with their count.
// "N records of YYYY-MM stay in raw.raw: cdr.MONTH does not hold them (...)".
std::string keptRecordsMessage(const std::string& table, const std::string& monthKey, long long kept,
                               long long unidentified);
void clearRawMonth(TaskRunner& runner, const CdrRunValues& values, const std::function<bool()>& stopPoint);

}  // namespace tevra
