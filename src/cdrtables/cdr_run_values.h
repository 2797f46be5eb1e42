#pragma once
// What one run of the CDR Table Maker works with: the choices of the window and the
// names computed from them at the start of the run.

#include "cdrtables/dump_choice.h"
#include "cdrtables/period_selection.h"
#include "cdrtables/task_list.h"

#include <string>

namespace tevra {

struct CdrTableOptions {
    PeriodSelection period;
    std::string areaCodes = kDefaultAreaCodes;  // the "3 Digit Area Codes" text
    TaskList tasks = cdrTableTasks();           // only the ticks are read
    DumpChoice dump = DumpChoice::StdCallsOnly;
    bool dumpFilteredOnly = false;
    std::string workDir;  // stands for drive C: the run log and the CUG report
    // The server's dump folder, as the server names it; empty: the server's own
    // folder (secure_file_priv) where it names one, else /dump.
    std::string dumpDir;
    bool openWorkbook = true;  // show the CUG report when it is written
};

// Values computed once at the start of a run.
struct CdrRunValues {
    MonthTable table;          // jan09
    std::string monthKey;      // 2009-01
    std::string areaCodeList;  // ('452','451')
    CdrTableOptions options;
};

}  // namespace tevra
