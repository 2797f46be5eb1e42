#include "cdrtables/table_building.h"

#include "cdrtables/raw_rewrite.h"
#include "cdrtables/server_tuning.h"
#include "schema/raw_leftovers.h"
#include "schema/unfinished_months.h"
#include "session/db.h"

#include <optional>
#include <stdexcept>
#include <vector>

namespace tevra {

namespace {

// The server's "Duplicate key name": the index is there.
constexpr int kErrorDuplicateKeyName = 1061;

constexpr const char* kSpecialFilterCount = "select * from cdrhome.filter0";
constexpr const char* kSpecialFilterUpdate =
    "update raw.raw a,cdrhome.filter0 b set a.exg=b.exg where a.exg is null and a.calling_id=b.dn";
// A table made by selecting takes the server's default engine, InnoDB today. The
// month's table stays MyISAM like the system's own tables: InnoDB reads the CUG
// report's grouping through the (exg,calling_id) index one random row at a time,
// which on a month of two million calls takes minutes instead of a second. The columns
// copied keep raw.raw's character set; those added after (the CUG mark, its id, the
// cycle) take the table's, ascii like every digit column (schema/digit_columns.h).
constexpr const char* kCdrTableEngine = " engine=MyISAM default charset=ascii";
constexpr const char* kCopiedColumns = "exg,date,time,calling_id,called_id,duration,units";
constexpr const char* kQualifiedCopiedColumns = "a.exg,a.date,a.time,a.calling_id,a.called_id,a.duration,a.units";

// Assigning exchanges in place has the server rewrite raw.raw row by row without its
// read cache (the table's rows vary in length) and split every row that grows. One
// copy of the table with the exchanges looked up, put back in its place, takes a
// fraction of that time and gives the same rows in the same order. Where the copy
// cannot be made the statement of the step runs in place.
//
// Kill at each statement (raw.raw is locked against other clients from the lock to
// the unlock; settled by the next make-cdr or import, see schema/raw_leftovers.h):
//   create raw.rawexg, lock, insert into raw.rawexg: raw.raw as it was, a partial
//     raw.rawexg that the next run drops;
//   truncate raw.raw: raw.raw empty, raw.rawexg whole: the next run puts it back;
//   insert into raw.raw, unlock, drop: raw.raw identified, raw.rawexg dropped next.
struct ExchangeLookup {
    const char* source;   // the reference table: dn or code, and exg
    const char* probe;    // the name of its in-memory copy
    const char* key;      // its key column
    std::string match;    // what of the raw record a must equal the key
    std::string inPlace;  // the statement that assigns the same in place
};

// The exchange a copied record takes: its own, else the first that the look-ups
// `found` (aliases of in-memory copies, in their order) give.
std::string exchangeExpression(const std::vector<std::string>& found, const std::string& quoted) {
    if (found.size() == 1) return "if(a." + quoted + " is null," + found[0] + "." + quoted + ",a." + quoted + ")";
    std::string expression = "coalesce(a." + quoted;
    for (const std::string& alias : found) expression += "," + alias + "." + quoted;
    return expression + ")";
}

// raw.raw's columns in its own order, exg taking the looked-up exchange when it has
// none; empty when the table has no exg.
std::string copiedRawColumns(DbConnection& connection, const std::vector<std::string>& found) {
    DbRecordset columns;
    columns.open("show columns from raw.raw", &connection);
    std::string list;
    bool hasExchange = false;
    for (; !columns.eof(); columns.moveNext()) {
        std::string name = columns.field(0).text();
        std::string quoted = DbConnection::quoteName(name);
        bool exchange = name == "exg";
        hasExchange = hasExchange || exchange;
        list += (list.empty() ? "" : ",") + (exchange ? exchangeExpression(found, quoted) : "a." + quoted);
    }
    return hasExchange ? list : std::string();
}

// The copy holds a row for every row of raw.raw, or raw.raw is left as it was; then
// the copy's rows take raw.raw's place.
void putBackWhole(RawRewrite& rewrite) {
    // The lock keeps other writers out; the count makes sure of it before raw.raw is
    // emptied.
    if (rewrite.copyRows() != rewrite.rawRows()) {
        throw DbException(0, "raw.raw changed while its exchanges were assigned; it is left as it was");
    }
    rewrite.putBack();
}

void assignExchanges(TaskRunner& runner, const ExchangeLookup& lookup) {
    DbConnection& connection = runner.connection();
    std::optional<ProbeTable> probe =
        ProbeTable::make(connection, lookup.probe, lookup.source, lookup.key, std::string(lookup.key) + ",exg");
    std::string columns = probe ? copiedRawColumns(connection, {"b"}) : std::string();
    if (columns.empty()) {
        runner.execute(lookup.inPlace);
        return;
    }
    std::optional<RawRewrite> rewrite;
    try {
        // A user who may update raw.raw but not create tables beside it still gets
        // the statement in place.
        rewrite.emplace(runner, kIdentifiedCopy);
    } catch (const DbException& failure) {
        if (isCancelledStatement(failure)) throw;
        runner.execute(lookup.inPlace);
        return;
    }
    if (!rewrite->fill(std::string("insert into ") + kIdentifiedCopy + " select " + columns +
                       " from raw.raw a left join " + probe->name() + " b on b." + lookup.key + "=" + lookup.match)) {
        runner.execute(lookup.inPlace);
        return;
    }
    putBackWhole(*rewrite);
}

// The existence test: the count fails for a missing table.
bool cdrTableExists(TaskRunner& runner, const std::string& table) {
    return ignoringFailure([&] { runner.execute("select count(*) from " + table); });
}

// The launch's insert, taking each call's cycle from `filter` (an in-memory copy of
// cdrhome.filter keyed on dn) when there is one: the same marks as row 9's update, in
// the pass that writes the month, so that no row grows and is rewritten afterwards.
std::string launchInsert(const CdrRunValues& values, const std::string& staging, const ProbeTable* filter) {
    if (!filter) {
        return "insert into " + staging + "(" + kCopiedColumns + ") select " + kCopiedColumns +
               " from raw.raw where exg is not null and date like '" + values.monthKey + "%'";
    }
    return "insert into " + staging + "(" + kCopiedColumns + ",cyc) select " + kQualifiedCopiedColumns +
           ",b.cyc from raw.raw a left join " + filter->name() + " b on b.dn=a.calling_id" +
           " where a.exg is not null and a.date like '" + values.monthKey + "%'";
}

// The month is built under a staging name and takes its own name only once it is
// complete, so a table named after a month is always a finished one. A kill before
// the rename leaves cdr.<month>_staging and no month table; the next launch of that
// month drops the staging table first and builds it again. A kill after the rename
// leaves the finished table, which the next launch finds and keeps. Every statement here takes the abort
// path: a month table half written must never pass for a built one.
void createCdrTable(TaskRunner& runner, const CdrRunValues& values, const std::string& table, bool* filterMarked) {
    std::string staging = "cdr." + stagingTableName(values.table);
    runner.showProgress("4", "Writing CDR Table");
    runner.execute("drop table if exists " + staging);
    runner.writeLogLine("Creating Blank CDR Table");
    runner.execute("create table " + staging + kCdrTableEngine + " select " + kCopiedColumns +
                   " from raw.raw where 0=1");
    runner.writeLogLine("Altering CDR Table");
    runner.execute("alter table " + staging + " add (cug char(2),cugid varchar(20),cyc char(1))");
    try {
        std::optional<ProbeTable> filter =
            filterMarked ? ProbeTable::make(runner.connection(), "raw.probe_filter", "cdrhome.filter", "dn", "dn,cyc")
                         : std::nullopt;
        if (filter) runner.writeLogLine("Level 4 and Filtering Run as One Pass");
        runner.runTask(cdr_rows::kLaunch, launchInsert(values, staging, filter ? &*filter : nullptr),
                       "Inserting Records");
        if (filterMarked) *filterMarked = filter.has_value();
        runner.showProgress("4a", "Altering CDR Table");
        runner.execute("alter table " + staging + " comment='CDR'");
        // Until its run ends or its marks are set, the table is not yet the whole month.
        recordUnfinishedMonth(runner.connection(), values.table.name());
        runner.execute("rename table " + staging + " to " + table);
    } catch (const DbException&) {
        // Give the space back while the server still answers; the next launch drops it
        // otherwise.
        ignoringFailure([&] { runner.execute("drop table if exists " + staging); });
        throw;
    }
}

}  // namespace

// The special filter and levels 1 to 3 in one copy of raw.raw: a record without an
// exchange takes that of its number in filter0, else of its 8-, 7- or 6-digit prefix,
// the first that is known; the four copies one after the other give the same. The
// statement's parts are checked before anything is logged or locked, so that where the
// pass cannot be made the rows run one by one exactly as they would have.
bool identifyInOnePass(TaskRunner& runner) {
    DbConnection& connection = runner.connection();
    const bool specialFilter = rowCountIgnoringFailure(runner, kSpecialFilterCount) > 0;
    std::optional<ProbeTable> filter0 =
        specialFilter ? ProbeTable::make(connection, "raw.probe_filter0", "cdrhome.filter0", "dn", "dn,exg")
                      : std::nullopt;
    if (specialFilter && !filter0) return false;
    std::optional<ProbeTable> levels =
        ProbeTable::make(connection, "raw.probe_levels", "cdrhome.levels", "code", "code,exg");
    if (!levels) return false;
    std::vector<std::string> found;
    std::string joins;
    if (filter0) {
        found.emplace_back("f");
        joins += " left join " + filter0->name() + " f on f.dn=a.calling_id";
    }
    for (int level : {1, 2, 3}) {
        std::string alias = "l" + std::to_string(level);
        found.push_back(alias);
        joins += " left join " + levels->name() + " " + alias + " on " + alias + ".code=left(a.calling_id," +
                 std::to_string(9 - level) + ")";
    }
    std::string select;
    // What the server would refuse (no exg in raw.raw, collations that do not mix)
    // shows in a statement that reads no row.
    bool prepared = ignoringFailure([&] {
        std::string columns = copiedRawColumns(connection, found);
        if (columns.empty()) return;
        DbRecordset none;
        none.open("select " + columns + " from raw.raw a" + joins + " limit 0", &connection);
        select = "select " + columns + " from raw.raw a" + joins;
    });
    if (!prepared || select.empty()) return false;
    std::optional<RawRewrite> rewrite;
    try {
        rewrite.emplace(runner, kIdentifiedCopy);
    } catch (const DbException& failure) {
        if (isCancelledStatement(failure)) throw;
        return false;
    }
    if (!rewrite->lock()) return false;

    runner.writeLogLine("Checking Special Filter for Data");
    if (specialFilter) {
        runner.writeLogLine("Special Filter Work - Started");
        runner.showProgress("0", "Working with Special Filter From " + runner.currentTimeText());
        runner.writeLogLine("Special Filter and Levels 1 to 3 Run as One Pass");
    } else {
        runner.writeLogLine("Special Filter has No Records");
        runner.writeLogLine("Levels 1 to 3 Run as One Pass");
    }
    runner.runTask(
        cdr_rows::kLevel1,
        [&] {
            rewrite->fill(std::string("insert into ") + kIdentifiedCopy + " " + select);
            putBackWhole(*rewrite);
        },
        "Level 1 Analysis");
    if (specialFilter) runner.writeLogLine("Special Filter Work Over");
    // Their work is done: a Stop from here on takes effect after them.
    for (int level : {2, 3}) {
        std::string caption = "Level " + std::to_string(level) + " Analysis";
        runner.writeLogLine(caption + " Done in One Pass with Level 1");
        runner.runTask(
            level, [] {}, caption);
    }
    return true;
}

void applySpecialFilter(TaskRunner& runner) {
    runner.writeLogLine("Checking Special Filter for Data");
    if (rowCountIgnoringFailure(runner, kSpecialFilterCount) == 0) {
        runner.writeLogLine("Special Filter has No Records");
        return;
    }
    runner.writeLogLine("Special Filter Work - Started");
    runner.showProgress("0", "Working with Special Filter From " + runner.currentTimeText());
    assignExchanges(runner, {"cdrhome.filter0", "raw.probe_filter0", "dn", "a.calling_id", kSpecialFilterUpdate});
    runner.writeLogLine("Special Filter Work Over");
}

std::string stagingTableName(const MonthTable& table) { return table.name() + "_staging"; }

std::string prefixStatement(int level) {
    // Level 1 matches 8 digits, level 2 seven, level 3 six.
    return "update raw.raw a,cdrhome.levels b set a.exg=b.exg where a.exg is null and left(a.calling_id," +
           std::to_string(9 - level) + ")=b.code";
}

void identifyByPrefix(TaskRunner& runner, int level) {
    ExchangeLookup lookup{"cdrhome.levels", "raw.probe_levels", "code",
                          "left(a.calling_id," + std::to_string(9 - level) + ")", prefixStatement(level)};
    runner.runTask(
        level, [&] { assignExchanges(runner, lookup); }, "Level " + std::to_string(level) + " Analysis");
}

bool launchCdrTable(TaskRunner& runner, const CdrRunValues& values, bool* filterMarked) {
    if (!runner.ticked(cdr_rows::kLaunch)) {
        runner.writeLogLine("Level 4 Skipped");
        runner.markSkipped(cdr_rows::kLaunch);
        return true;
    }
    std::string table = "cdr." + values.table.name();
    runner.writeLogLine("Checking For Existance of CDR Table");
    if (cdrTableExists(runner, table)) {
        runner.markSkipped(cdr_rows::kLaunch);
        // A run cut short after the rename left the month without what came after it.
        if (unfinishedMonthRecorded(runner.connection(), values.table.name())) {
            MonthTableGaps gaps{values.table.name(), !monthTableIndexed(runner.connection(), values.table.name()),
                                true};
            throw std::runtime_error("The Table " + values.table.name() +
                                     " Already Exists. Can't Proceed: a run that built it was cut short, and it has " +
                                     monthTableGapsText(gaps) + ".");
        }
        runner.writeLogLine("CDR Table Already Exists. Exiting.");
        runner.view().showMessage(MessageIcon::Critical, kProgramTitle,
                                  "The Table " + values.table.name() + " Already Exists. Can't Proceed");
        return false;
    }
    createCdrTable(runner, values, table, filterMarked);
    return true;
}

void indexCdrTable(TaskRunner& runner, const CdrRunValues& values) {
    // The index of a table that is not there is no failure to pass over: the run
    // would end "Completed" with nothing built.
    if (runner.ticked(cdr_rows::kIndex) && !cdrTableExists(runner, "cdr." + values.table.name())) {
        throw std::runtime_error("The Table " + values.table.name() +
                                 " does not exist, so it cannot be indexed: build it with row 4 (Launching CDR Table)");
    }
    // The index a second run finds there already is passed over; any other failure (a
    // full disk, a table without the columns) leaves the month without its index and
    // ends the run through its failure path.
    try {
        runner.runTask(cdr_rows::kIndex, "create index cdr on cdr." + values.table.name() + "(exg,calling_id)",
                       "Indexing CDR Table");
    } catch (const DbException& failure) {
        if (isCancelledStatement(failure) || failure.number() != kErrorDuplicateKeyName) throw;
    }
}

}  // namespace tevra
