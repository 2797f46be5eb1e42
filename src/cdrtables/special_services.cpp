/*
 * Runs three ticked steps against a month's call table: marking the calls made by listed service
 * numbers, totalling those numbers' calls to 00 destinations, and charging the calls to 1551.
 * run() checks the period, leftovers and the table, then runSteps() takes the steps in that order,
 * since the second reads the marks the first sets. Each report is built in work tables under
 * cdrhome, written to a text file and followed by dropping those tables. Failures inside the steps
 * travel as exceptions to run(), which does the clean-up and chooses the outcome.
 */
#include "cdrtables/special_services.h"

#include "cdrtables/report_file.h"
#include "schema/raw_leftovers.h"
#include "schema/table_engines.h"
#include "session/db.h"
#include "session/statement_mode.h"

#include <filesystem>
#include <optional>
#include <stdexcept>

namespace tevra {

namespace {

constexpr const char* kServiceCount = "select * from cdrhome.service";
constexpr const char* kIsdReportRows = "select * from cdrhome._service order by exg,dn";
constexpr const char* kCopyServiceNumbers = "create table cdrhome._service select * from cdrhome.service";
// The defaults are what the report shows for a number that the two updates below do not match: 0
// units and id 0.
constexpr const char* kAddServiceColumns =
    "alter table cdrhome._service add (units bigint(10) default '0',id varchar(32) default '0')";
// Besides giving the updates an index to join on, the key proves that each number is listed once;
// a repeated dn makes this statement fail.
constexpr const char* kServiceKey = "alter table cdrhome._service add primary key(dn)";
constexpr const char* kIsdKey = "alter table cdrhome._isd add primary key(dn)";
constexpr const char* kIsdUnits = "update cdrhome._service a, cdrhome._isd b set a.units=b.units where a.dn=b.dn";
constexpr const char* kUniqueIds = "update cdrhome._service a, cdrhome.uniqueid b set a.id=b.id where a.dn=b.dn";
// The rows come from raw.raw with no condition on the date, so the month table plays no part in
// this report.
constexpr const char* kCollect1551 =
    "create table cdrhome._1551 select calling_id,duration from raw.raw where called_id='1551'";
// Rows that the three-minute statement does not match keep slab 2 from this default.
constexpr const char* kAdd1551Columns =
    "alter table cdrhome._1551 add (slab char(1) default '2',units bigint(10) default '0')";
// Calls to 1551 are charged by 2-minute steps, those of the numbers below by 3-minute
// steps.
constexpr const char* kTwoMinuteSlab = "update cdrhome._1551 set units=ceil(duration/120)";
// Must run after the two-minute statement, which charges every row: this one overwrites slab and
// units for the matching callers. A 300-second call is first charged ceil(300/120) = 3 units, and
// a caller beginning with 4253 then goes down to ceil(300/180) = 2.
constexpr const char* kThreeMinuteSlab =
    "update cdrhome._1551 set slab=1,units=ceil(duration/180) where left(calling_id,4) in "
    "('4253','4296','4254','4255','4259') or left(calling_id,3) in ('422','421') or calling_id like '94%'";
constexpr const char* k1551ReportRows = "select * from cdrhome._1551";
// The tables that run() drops after a failure. A work table added to a step belongs here too, or a
// failed run leaves it behind.
constexpr const char* kWorkTables[] = {"cdrhome._service", "cdrhome._isd", "cdrhome._1551"};
// The server's "Duplicate entry" error, raised here when a primary key is added over repeated
// values.
constexpr int kDuplicateEntry = 1062;

// Grouping by calling_id gives one row per number, which the primary key added on dn later depends
// on. The exg column is carried along ungrouped; the update that reads this table joins on dn
// alone.
std::string isdStatement(const std::string& table) {
    return "create table cdrhome._isd select exg, calling_id as dn, sum(units) as units from " + table +
           " where service='Y' and called_id like '00%' group by calling_id";
}

// Dropping a table that is not there fails on the server and is passed over, so the steps can call
// this before creating their tables. A statement cancelled by Stop still comes out as a
// DbException.
void dropTable(TaskRunner& runner, const std::string& table) {
    ignoringFailure([&] { runner.execute("drop table " + table); });
}

// The fields joined by "," without quoting; NULL is written as nothing.
std::string joinFields(const DbRecordset& rows, std::initializer_list<const char*> names) {
    std::string line;
    bool first = true;
    for (const char* name : names) {
        if (!first) line += ',';
        line += rows.field(name).text();
        first = false;
    }
    return line;
}

}  // namespace

// The order of the captions has to match the row numbers in spl_rows (1, 2, 3), by which the steps
// look up their ticks and timings.
TaskList specialServicesTasks() {
    std::vector<TaskRow> rows;
    for (const char* caption :
         {"Mark Service Records", "Prepare ISD Call Report for Service Numbers", "Prepare 1551 Call Report"}) {
        rows.push_back(TaskRow{true, caption, kStatusPending, {}, {}});
    }
    return TaskList(std::move(rows));
}

// The runner is built from options_, not from the parameter, which has been moved from by then.
// This relies on options_ being declared before runner_ in the class.
SpecialServicesPipeline::SpecialServicesPipeline(DbConnection& connection, RunnerView& view,
                                                 SpecialServicesOptions options, Clock clock)
    : options_(std::move(options)),
      runner_(connection, view, options_.tasks, logPath(options_.workDir), std::move(clock)) {}

std::string SpecialServicesPipeline::logPath(const std::string& workDir) {
    return (std::filesystem::path(workDir) / kSpecialServicesLogFile).string();
}

std::string SpecialServicesPipeline::isdReportPath(const std::string& workDir, const MonthTable& month) {
    return (std::filesystem::path(workDir) / (month.name() + "_service_isd.txt")).string();
}

std::string SpecialServicesPipeline::report1551Path(const std::string& workDir, const MonthTable& month) {
    return (std::filesystem::path(workDir) / (month.name() + "_1551.txt")).string();
}

// Every way out goes through the runner: failRun() for a bad period or unsettled leftovers,
// endAfterFailure() for an exception, endRun() for a missing table, a finished run or a Stop seen
// between steps.
RunOutcome SpecialServicesPipeline::run() {
    StatementSqlMode sqlMode(runner_.connection());
    std::optional<MonthTable> month;
    try {
        month = options_.period.table();
    } catch (const std::invalid_argument& bad) {
        return runner_.failRun(bad.what());
    }
    // The run marks the month's table and its 1551 report reads raw.raw: what a killed
    // run left beside raw.raw is settled first, or named.
    try {
        settleRawLeftoversIfFree(runner_.connection());
    } catch (const std::exception& refusal) {
        return runner_.failRun(refusal.what());
    }
    // The table check comes before the button reads "Stop": a month without its CDR
    // table ends the run with the check's own message.
    bool readable = false;
    try {
        // Only success or failure of the count matters, not its value: an empty month table still
        // passes.
        readable = ignoringFailure([&] { runner_.execute("select count(*) from cdr." + month->name()); });
    } catch (const DbException& cancelled) {
        // Stop's cancel ended the check (the table was held by another connection).
        runner_.openLog();
        return runner_.endAfterFailure(cancelled);
    }
    if (!readable) {
        runner_.openLog();
        runner_.view().showMessage(MessageIcon::Critical, kProgramTitle,
                                   "Table " + month->name() + " Does not Exist. Please Make CDR Table First");
        return runner_.endRun();
    }
    runner_.startRun();
    try {
        runSteps(*month);
    } catch (const std::exception& failure) {
        // The work tables of a failed report are not left behind half-built. After
        // Stop's cancel the runner sends nothing more: they then stay until the next run.
        for (const char* table : kWorkTables) {
            try {
                dropTable(runner_, table);
            } catch (const DbException&) {
                // The failure that ended the run is the one reported; the next run
                // drops what is left.
            }
        }
        return runner_.endAfterFailure(failure);
    }
    // A Stop pressed after the only stop point still changes the closing message.
    runner_.letInputThrough();
    return runner_.endRun();
}

// The alteration comes first and is done whatever is ticked, because both the marking and the ISD
// report name the service column.
void SpecialServicesPipeline::runSteps(const MonthTable& month) {
    std::string table = "cdr." + month.name();
    // The month's table is altered and marked, the reference tables copied.
    requireLocalEngines(runner_.connection(), {table, "raw.raw", "cdrhome.service", "cdrhome.uniqueid"});
    runner_.showProgress("0", "CDR Table Alteration - Running");
    // On a second run the columns are there and the alteration fails harmlessly.
    ignoringFailure([&] { runner_.execute("Alter table " + table + " add (service char(1),ff char(1),oi char(1))"); });
    runner_.writeLogLine("CDR Table Altered");

    // With the marking skipped, the ISD report counts the marks already in the table. If the
    // column has only just been added it is null throughout, nothing equals 'Y', and each service
    // number is reported with 0 units.
    if (!runner_.ticked(spl_rows::kMarkService)) {
        runner_.markSkippedUntimed(spl_rows::kMarkService);
        runner_.writeLogLine("Service Number Records Marking - Skipped");
    } else {
        // Returning here passes over both reports as well; run() then closes the run in the
        // ordinary way. A later Stop can still cut a step short by cancelling its statement, which
        // arrives as an exception.
        if (runner_.stopRequested()) return;
        markServiceRecords(table);
    }

    if (!runner_.ticked(spl_rows::kIsdReport)) {
        runner_.markSkippedUntimed(spl_rows::kIsdReport);
        runner_.writeLogLine("ISD Units Report Writing for Service Numbers - Skipped");
    } else {
        writeIsdReport(table, month);
    }

    if (!runner_.ticked(spl_rows::k1551Report)) {
        runner_.markSkippedUntimed(spl_rows::k1551Report);
        runner_.writeLogLine("Report for 1551 Calls - Skipped");
        return;
    }
    write1551Report(month);
}

void SpecialServicesPipeline::markServiceRecords(const std::string& table) {
    runner_.writeLogLine("Checking Service Number Table for Data");
    // This return comes before the reset, so with no service numbers the marks in the table stay
    // as they were and the row's timing is not begun.
    if (rowCountIgnoringFailure(runner_, kServiceCount) == 0) {
        runner_.writeLogLine("Service Number Table is Empty");
        return;
    }
    runner_.letInputThrough();
    runner_.beginTimedTask(spl_rows::kMarkService);
    runner_.writeLogLine("Flag Rest for Service Records - Started");
    runner_.showProgress("0", "Resetting Service Records - Running");
    // The next update only ever sets 'Y'. Without this reset, a number taken off the service list
    // since an earlier run would keep its old marks.
    runner_.execute("update " + table + " set service='N'");
    runner_.writeLogLine("Flag Rest for Service Records - Over");
    runner_.writeLogLine("Service Number Records Marking - Started");
    runner_.showProgress("0", "Service Number Records Marking- Running");
    // Exchange and number must both agree, so a record whose exg is null or differs from the
    // listed one stays 'N'.
    runner_.execute("update " + table +
                    " a,cdrhome.service b set a.service='Y' where a.exg=b.exg and a.calling_id=b.dn");
    runner_.writeLogLine("Service Number Records Marking - Over");
    runner_.endTimedTask(spl_rows::kMarkService);
}

void SpecialServicesPipeline::writeIsdReport(const std::string& table, const MonthTable& month) {
    runner_.beginTimedTask(spl_rows::kIsdReport);
    // A run that was killed or stopped may have left these tables, and the create statements below
    // would fail on them.
    dropTable(runner_, "cdrhome._service");
    dropTable(runner_, "cdrhome._isd");
    runner_.execute(isdStatement(table));
    // The extra columns and the key go on a copy, which leaves cdrhome.service itself unaltered.
    runner_.execute(kCopyServiceNumbers);
    runner_.execute(kAddServiceColumns);
    try {
        runner_.execute(kServiceKey);
    } catch (const DbException& failure) {
        // Only the repeated number gets a clearer text, naming the table to correct; the error
        // number is kept. Any other failure passes on unchanged to run().
        if (failure.number() != kDuplicateEntry) throw;
        throw DbException(failure.number(), "The service number table cdrhome.service holds a number more than once (" +
                                                std::string(failure.what()) + ")");
    }
    runner_.execute(kIsdKey);

    runner_.writeLogLine("ISD units calculation - Started");
    runner_.showProgress("0", "ISD units calculation - Running");
    // Both updates need the columns added above, and the report below needs both done. They fill
    // different columns, so their order between themselves does not matter.
    runner_.execute(kIsdUnits);
    runner_.execute(kUniqueIds);
    runner_.writeLogLine("ISD Units calculation - Over");

    runner_.writeLogLine("ISD Units Report Writing for Service Numbers- Started");
    runner_.showProgress("0", "ISD Units Report Writing for Service Numbers - Running");
    DbRecordset rows;
    rows.open(kIsdReportRows, &runner_.connection());
    const std::string path = isdReportPath(options_.workDir, month);
    ReportFile report(path);
    for (; !rows.eof(); rows.moveNext()) report.writeLine(joinFields(rows, {"id", "exg", "dn", "units"}));
    // The view is told of the report only after commit() has returned, so a failure while reading
    // or writing rows announces no file.
    report.commit();
    runner_.view().reportWritten(path);
    rows.close();
    runner_.writeLogLine("ISD Units Report Writing for Service Numbers- Over");

    dropTable(runner_, "cdrhome._service");
    dropTable(runner_, "cdrhome._isd");
    runner_.endTimedTask(spl_rows::kIsdReport);
}

// The month only names the output file. The units are worked out on the server, and the total is
// added up here while the rows are written, so the table is read once.
void SpecialServicesPipeline::write1551Report(const MonthTable& month) {
    runner_.beginTimedTask(spl_rows::k1551Report);
    dropTable(runner_, "cdrhome._1551");
    runner_.execute(kCollect1551);
    runner_.execute(kAdd1551Columns);

    runner_.writeLogLine("1551 calls code analysis - Started");
    runner_.showProgress("0", "Code Analysis For 1551 Calls - Running");
    runner_.execute(kTwoMinuteSlab);
    runner_.execute(kThreeMinuteSlab);

    runner_.showProgress("0", "Writing 1551 calls Report");
    // A month of many calls to 1551 passes any 32-bit total.
    long long total = 0;
    // Every call to 1551 still staged: read as the rows arrive, in constant memory.
    DbRecordset rows;
    rows.open(k1551ReportRows, &runner_.connection(), DbFetch::Stream);
    const std::string path = report1551Path(options_.workDir, month);
    ReportFile report(path);
    for (; !rows.eof(); rows.moveNext()) {
        // For example, calls of 100 and 300 seconds from a caller on two-minute steps add 1 and 3
        // units, giving "Total Units = 4".
        total += rows.field("units").toInt();
        report.writeLine(joinFields(rows, {"calling_id", "duration", "slab", "units"}));
    }
    // The total follows two blank lines. With no calls to 1551 the file holds just these lines,
    // with a total of 0.
    report.writeLine("");
    report.writeLine("");
    report.writeLine("Total Units = " + std::to_string(total));
    report.commit();
    runner_.view().reportWritten(path);
    // The rows are streamed over the same connection that the drop below uses, so the result is
    // closed first.
    rows.close();
    runner_.writeLogLine("Report for 1551 Calls - Over");

    dropTable(runner_, "cdrhome._1551");
    runner_.endTimedTask(spl_rows::k1551Report);
}

}  // namespace tevra
