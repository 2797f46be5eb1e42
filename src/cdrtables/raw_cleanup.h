#pragma once
// Row 11: the month's records leave the staging table raw.raw.

#include "cdrtables/cdr_run_values.h"
#include "cdrtables/task_runner.h"

namespace tevra {

// The copy of every record of other months, and of every record without a date,
// into raw.rawnew.
void copyOtherMonths(TaskRunner& runner, const CdrRunValues& values);
// raw.rawnew becomes raw.raw in one rename, so that no moment is without either
// table; the old staging table is dropped after it.
void swapRawTables(TaskRunner& runner);

}  // namespace tevra
