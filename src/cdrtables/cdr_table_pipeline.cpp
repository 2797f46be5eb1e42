#include "cdrtables/cdr_table_pipeline.h"

#include "cdrtables/cug_marking.h"
#include "cdrtables/cug_report.h"
#include "cdrtables/data_dumps.h"
#include "cdrtables/filter_marking.h"
#include "cdrtables/raw_cleanup.h"
#include "cdrtables/server_tuning.h"
#include "cdrtables/table_building.h"
#include "schema/raw_leftovers.h"
#include "schema/table_engines.h"
#include "session/db.h"
#include "session/raw_table_lock.h"
#include "session/statement_mode.h"

#include <filesystem>
#include <optional>
#include <stdexcept>

namespace tevra {

namespace {

CdrRunValues computeRunValues(const CdrTableOptions& options, DbConnection& connection) {
    CdrRunValues values{options.period.table(), options.period.monthKey(), areaCodeList(options.areaCodes, connection),
                        options};
    if (values.options.dumpDir.empty() && values.options.tasks.row(cdr_rows::kDump).ticked) {
        values.options.dumpDir = serverDumpFolder(connection);
    }
    return values;
}

}  // namespace

CdrTableOptions loadCdrTableMaker(DbConnection& connection, const ClockReading& now) {
    CdrTableOptions options;
    options.period = defaultPeriod(now);
    options.areaCodes = loadAreaCodes(connection);
    return options;
}

CdrTablePipeline::CdrTablePipeline(DbConnection& connection, RunnerView& view, CdrTableOptions options, Clock clock)
    : options_(std::move(options)),
      runner_(connection, view, options_.tasks, logPath(options_.workDir), std::move(clock)) {}

std::string CdrTablePipeline::logPath(const std::string& workDir) {
    return (std::filesystem::path(workDir) / "tevra.log").string();
}

RunOutcome CdrTablePipeline::run() {
    std::optional<CdrRunValues> values;
    try {
        values = computeRunValues(options_, runner_.connection());
    } catch (const std::invalid_argument& bad) {
        return runner_.failRun(bad.what());
    }
    // raw.raw is held from the first step that writes it to the last that reads or
    // writes it: records imported between the month's copy and the clean-up would be
    // cleared without ever reaching the month's table. The lock is taken before the
    // run log is started, so that a run refused by it leaves the log of the run that
    // holds it alone.
    std::optional<RawTableLock> rawLock;
    try {
        if (writesRaw()) rawLock.emplace(runner_.connection());
    } catch (const std::exception& refusal) {
        return runner_.failRun(refusal.what());
    }
    runner_.startRun();
    try {
        runSteps(*values, rawLock);
    } catch (const std::exception& failure) {
        return runner_.endAfterFailure(failure);
    }
    return runner_.endRun();
}

// Every table the run reads, copies, marks or clears.
std::vector<std::string> CdrTablePipeline::touchedTables(const CdrRunValues& values) {
    return {"raw.raw",        "cdr." + values.table.name(),
            "cdrhome.exg",    "cdrhome.levels",
            "cdrhome.filter", "cdrhome.filter0",
            "cdrhome.cug"};
}

bool CdrTablePipeline::writesRaw() const {
    return runner_.ticked(cdr_rows::kRawClear) || runner_.ticked(cdr_rows::kLevel1) ||
           runner_.ticked(cdr_rows::kLevel2) || runner_.ticked(cdr_rows::kLevel3);
}

// The steps in their order; a stop point ends the run when Stop was pressed.
void CdrTablePipeline::runSteps(const CdrRunValues& values, std::optional<RawTableLock>& rawLock) {
    TaskRunner& runner = runner_;
    auto stopPoint = [&runner] { return runner.stopRequested(); };
    StatementSqlMode sqlMode(runner.connection());
    requireLocalEngines(runner.connection(), touchedTables(values));
    RunSessionSettings settings(runner.connection());
    bool clearsRaw = runner.ticked(cdr_rows::kRawClear);
    if (rawLock) {
        // What an interrupted run left beside raw.raw is settled before anything reads it.
        settleRawLeftovers(runner.connection());
    } else if (runner.ticked(cdr_rows::kLaunch)) {
        // The launch alone reads raw.raw: a raw.raw an interrupted run left empty is put
        // back first, unless another writer holds it, who then does the same.
        try {
            RawTableLock settling(runner.connection());
            settleRawLeftovers(runner.connection());
        } catch (const RawTableBusy&) {
            // The holder settles the leftovers itself.
        }
    }
    // With every row up to the filter ticked, the rows that go over the same records
    // share a pass: the special filter and levels 1 to 3 one copy of raw.raw, the launch
    // and the bill cycles one insert. A row ticked without all of them does its own
    // statements.
    bool sharedPasses = true;
    for (int row = cdr_rows::kLevel1; row <= cdr_rows::kFilter; ++row)
        sharedPasses = sharedPasses && runner.ticked(row);
    bool identified = false;
    if (!runner.ticked(cdr_rows::kLevel1)) {
        runner.writeLogLine("Special Filter Work Skipped");
    } else {
        if (stopPoint()) return;
        identified = sharedPasses && identifyInOnePass(runner);
        if (!identified) applySpecialFilter(runner);
    }
    for (int level : {1, 2, 3}) {
        if (identified) break;
        if (stopPoint()) return;
        identifyByPrefix(runner, level);
    }
    bool filterMarked = false;
    if (stopPoint() || !launchCdrTable(runner, values, sharedPasses ? &filterMarked : nullptr)) return;
    if (!clearsRaw) rawLock.reset();
    if (stopPoint()) return;
    indexCdrTable(runner, values);
    if (stopPoint()) return;
    if (runner.ticked(cdr_rows::kBusinessGroup) || runner.ticked(cdr_rows::kCentrex)) prepareCugMarking(runner, values);
    markBusinessGroups(runner, values);
    if (stopPoint()) return;
    markCentrexGroups(runner, values);
    if (stopPoint()) return;
    runCugReportStep(runner, values);
    if (stopPoint()) return;
    markFilteredCalls(runner, values, filterMarked);
    if (stopPoint()) return;
    dumpCalls(runner, values);
    if (stopPoint()) return;
    clearRawMonth(runner, values, stopPoint);
}

}  // namespace tevra
