#pragma once
// Row 11: the month's records leave the staging table raw.raw.

#include "cdrtables/cdr_run_values.h"
#include "cdrtables/task_runner.h"

#include <functional>

namespace tevra {

// The month's table must exist and hold at least as many records as raw.raw holds
// identified records of the month; otherwise throws, naming both counts.
void requireMonthTable(TaskRunner& runner, const CdrRunValues& values);
// The copy of every record of other months, and of every record without a date,
// then, unless the stop point ends the run, those rows in raw.raw's place.
void clearRawMonth(TaskRunner& runner, const CdrRunValues& values, const std::function<bool()>& stopPoint);

}  // namespace tevra
