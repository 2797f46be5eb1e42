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
#include "schema/unfinished_months.h"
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
    // Every statement of the run, the first included, under the mode they are written for.
    StatementSqlMode sqlMode(runner_.connection());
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
    // A record of the month that an earlier run left stays until the month is marked;
    // one this run makes goes at its end, whatever the end: only a kill leaves it.
    const std::string month = values->table.name();
    const bool unfinishedBefore = unfinishedMonthRecorded(runner_.connection(), month);
    auto forgetOwnRecord = [&] {
        if (unfinishedBefore) return;
        try {
            forgetUnfinishedMonth(runner_.connection(), month);
        } catch (const DbException&) {
            // Stop's cancel came first: the record names the run as cut short.
        }
    };
    try {
        runSteps(*values, rawLock);
    } catch (const std::exception& failure) {
        forgetOwnRecord();
        return runner_.endAfterFailure(failure);
    }
    forgetOwnRecord();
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
    requireLocalEngines(runner.connection(), touchedTables(values));
    RunSessionSettings settings(runner.connection());
    bool clearsRaw = runner.ticked(cdr_rows::kRawClear);
    if (rawLock) {
        // What an interrupted run left beside raw.raw is settled before anything reads it.
        settleRawLeftovers(runner.connection());
    } else if (runner.ticked(cdr_rows::kLaunch)) {
        // The launch alone reads raw.raw: a raw.raw an interrupted run left empty is put
        // back first, unless another writer holds it, who then does the same.
        settleRawLeftoversIfFree(runner.connection());
    }
    // Rows that go over the same records share a pass when they are all ticked, whatever
    // else is: the special filter and levels 1 to 3 (rows 1 to 3) one copy of raw.raw,
    // the launch and the bill cycles (rows 4 and 9) one insert. A row ticked without the
    // others of its pass does its own statements.
    const bool identifyShared =
        runner.ticked(cdr_rows::kLevel1) && runner.ticked(cdr_rows::kLevel2) && runner.ticked(cdr_rows::kLevel3);
    const bool launchShared = runner.ticked(cdr_rows::kLaunch) && runner.ticked(cdr_rows::kFilter);
    bool identified = false;
    if (!runner.ticked(cdr_rows::kLevel1)) {
        runner.writeLogLine("Special Filter Work Skipped");
    } else {
        if (stopPoint()) return;
        // The pass's checks read raw.raw and wait, as its statement would, for a lock
        // another client holds on it: row 1 shows as running while they do.
        if (identifyShared) {
            runner.showProgress("1", "Level 1 Analysis - Running");
            runner.beginTimedTask(cdr_rows::kLevel1);
        }
        identified = identifyShared && identifyInOnePass(runner);
        if (!identified) applySpecialFilter(runner);
    }
    for (int level : {1, 2, 3}) {
        if (identified) break;
        if (stopPoint()) return;
        identifyByPrefix(runner, level);
    }
    bool filterMarked = false;
    if (stopPoint() || !launchCdrTable(runner, values, launchShared ? &filterMarked : nullptr)) return;
    if (!clearsRaw) rawLock.reset();
    if (stopPoint()) return;
    indexCdrTable(runner, values);
    if (stopPoint()) return;
    bool cugCleared = false;
    try {
        if (runner.ticked(cdr_rows::kBusinessGroup) || runner.ticked(cdr_rows::kCentrex))
            prepareCugMarking(runner, values, cugCleared);
        markBusinessGroups(runner, values);
        if (stopPoint()) return;
        markCentrexGroups(runner, values);
        if (runner.ticked(cdr_rows::kBusinessGroup) && runner.ticked(cdr_rows::kCentrex))
            forgetUnfinishedMonth(runner.connection(), values.table.name());
    } catch (const DbException& failure) {
        if (!cugCleared || isCancelledStatement(failure)) throw;
        throw DbException(failure.number(), std::string(failure.what()) + " " + cugMarksClearedNote(values));
    }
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
