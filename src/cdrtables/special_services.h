#pragma once
// The Special Services Reporter's run: marks the calls of the service numbers in the
// month's CDR table, then writes the international units of each service number and
// the charged units of the calls to 1551 into two text reports in the work folder.

#include "cdrtables/period_selection.h"
#include "cdrtables/task_runner.h"

#include <string>

namespace tevra {

inline constexpr const char* kSpecialServicesLogFile = "tevra_ss.log";

// The three rows of the Special Services Reporter, all ticked.
TaskList specialServicesTasks();

namespace spl_rows {
inline constexpr int kMarkService = 1, kIsdReport = 2, k1551Report = 3;
}

struct SpecialServicesOptions {
    PeriodSelection period;
    TaskList tasks = specialServicesTasks();  // only the ticks are read
    std::string workDir;                      // stands for drive C: the run log and both reports
};

class SpecialServicesPipeline {
public:
    SpecialServicesPipeline(DbConnection& connection, RunnerView& view, SpecialServicesOptions options,
                            Clock clock = systemClock());

    // The whole run, from the table check to the end of run or the failure path.
    RunOutcome run();
    // The Stop button; safe to call from another thread while run() goes on.
    void requestStop() { runner_.requestStop(); }
    const TaskList& tasks() const { return runner_.tasks(); }

    static std::string logPath(const std::string& workDir);
    // WORK/jan09_service_isd.txt and WORK/jan09_1551.txt.
    static std::string isdReportPath(const std::string& workDir, const MonthTable& month);
    static std::string report1551Path(const std::string& workDir, const MonthTable& month);

private:
    void runSteps(const MonthTable& month);
    void markServiceRecords(const std::string& table);
    void writeIsdReport(const std::string& table, const MonthTable& month);
    void write1551Report(const MonthTable& month);

    SpecialServicesOptions options_;
    TaskRunner runner_;
};

}  // namespace tevra
