#pragma once
// Row 9: the bill cycle of each call's calling number from cdrhome.filter.

#include "cdrtables/cdr_run_values.h"
#include "cdrtables/task_runner.h"

namespace tevra {

// `markedAtLaunch`: the launch's insert already took the cycles; the row keeps its
// log lines and status, with no time of its own.
void markFilteredCalls(TaskRunner& runner, const CdrRunValues& values, bool markedAtLaunch = false);

}  // namespace tevra
