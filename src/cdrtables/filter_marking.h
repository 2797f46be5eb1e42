#pragma once
// Row 9: the bill cycle of each call's calling number from cdrhome.filter.

#include "cdrtables/cdr_run_values.h"
#include "cdrtables/task_runner.h"

namespace tevra {

void markFilteredCalls(TaskRunner& runner, const CdrRunValues& values);

}  // namespace tevra
