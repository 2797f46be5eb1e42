#pragma once
// The CDR Table Maker's run: exchange identification, the month's CDR table and its
// index, CUG marking and the CUG report, bill-cycle marking, the dumps and the
// clean-up of raw.raw, in that order, each after its stop point.

#include "cdrtables/cdr_run_values.h"
#include "cdrtables/task_runner.h"
#include "session/raw_table_lock.h"

#include <optional>
#include <string>
#include <vector>

namespace tevra {

class CdrTablePipeline {
public:
    CdrTablePipeline(DbConnection& connection, RunnerView& view, CdrTableOptions options, Clock clock = systemClock());

    // The whole run, from the start of a run to its end or its failure path.
    RunOutcome run();
    // The Stop button; safe to call from another thread while run() goes on.
    void requestStop() { runner_.requestStop(); }
    const TaskList& tasks() const { return runner_.tasks(); }

    static std::string logPath(const std::string& workDir);
    // The tables the run reads, copies, marks or clears; each must be on a local engine.
    static std::vector<std::string> touchedTables(const CdrRunValues& values);

private:
    // Whether a ticked step writes raw.raw, which the run then holds (RawTableLock).
    bool writesRaw() const;
    void runSteps(const CdrRunValues& values, std::optional<RawTableLock>& rawLock);

    CdrTableOptions options_;
    TaskRunner runner_;
};

// What the window shows after its load: the month before the current one, the area
// codes of cdrhome.exg, the rows ticked as at load and the first dump item. Throws
// DbException when the area-code query fails.
CdrTableOptions loadCdrTableMaker(DbConnection& connection, const ClockReading& now);

}  // namespace tevra
