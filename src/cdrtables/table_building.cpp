#include "cdrtables/table_building.h"

#include "cdrtables/server_tuning.h"
#include "session/db.h"

#include <optional>

namespace tevra {

namespace {

constexpr const char* kSpecialFilterCount = "select * from cdrhome.filter0";
constexpr const char* kSpecialFilterUpdate =
    "update raw.raw a,cdrhome.filter0 b set a.exg=b.exg where a.exg is null and a.calling_id=b.dn";
// A table made by selecting takes the server's default engine, InnoDB today. The
// month's table stays MyISAM like the system's own tables: InnoDB reads the CUG
// report's grouping through the (exg,calling_id) index one random row at a time,
// which on a month of two million calls takes minutes instead of a second.
constexpr const char* kCdrTableEngine = " engine=MyISAM";
constexpr const char* kCopiedColumns = "exg,date,time,calling_id,called_id,duration,units";

// Assigning exchanges in place has the server rewrite raw.raw row by row without its
// read cache (the table's rows vary in length) and split every row that grows. One
// copy of the table with the exchanges looked up, put in the old one's place by a
// single rename, takes a fraction of that time and gives the same rows in the same
// order. Where the copy cannot be made the statement of the step runs in place.
constexpr const char* kIdentifiedCopy = "raw.rawexg";
constexpr const char* kReplacedRaw = "raw.rawexgold";

struct ExchangeLookup {
    const char* source;   // the reference table: dn or code, and exg
    const char* probe;    // the name of its in-memory copy
    const char* key;      // its key column
    std::string match;    // what of the raw record a must equal the key
    std::string inPlace;  // the statement that assigns the same in place
};

std::string firstValue(DbConnection& connection, const std::string& query) {
    DbRecordset result;
    result.open(query, &connection);
    return result.eof() ? std::string() : result.field(0).text();
}

// raw.raw's columns in its own order, exg taking the looked-up exchange when it has
// none; empty when the table has no exg.
std::string copiedRawColumns(DbConnection& connection) {
    DbRecordset columns;
    columns.open("show columns from raw.raw", &connection);
    std::string list;
    bool hasExchange = false;
    for (; !columns.eof(); columns.moveNext()) {
        std::string name = columns.field(0).text();
        std::string quoted = DbConnection::quoteName(name);
        bool exchange = name == "exg";
        hasExchange = hasExchange || exchange;
        list += (list.empty() ? "" : ",") +
                (exchange ? "if(a." + quoted + " is null,b." + quoted + ",a." + quoted + ")" : "a." + quoted);
    }
    return hasExchange ? list : std::string();
}

void assignExchanges(TaskRunner& runner, const ExchangeLookup& lookup) {
    DbConnection& connection = runner.connection();
    std::optional<ProbeTable> probe =
        ProbeTable::make(connection, lookup.probe, lookup.source, lookup.key, std::string(lookup.key) + ",exg");
    std::string columns = probe ? copiedRawColumns(connection) : std::string();
    if (columns.empty()) {
        runner.execute(lookup.inPlace);
        return;
    }
    try {
        // A user who may update raw.raw but not create tables beside it still gets
        // the statement in place.
        runner.execute(std::string("drop table if exists ") + kIdentifiedCopy + "," + kReplacedRaw);
        runner.execute(std::string("create table ") + kIdentifiedCopy + " like raw.raw");
    } catch (const DbException&) {
        runner.execute(lookup.inPlace);
        return;
    }
    try {
        runner.execute(std::string("insert into ") + kIdentifiedCopy + " select " + columns +
                       " from raw.raw a left join " + probe->name() + " b on b." + lookup.key + "=" + lookup.match);
        // The lock keeps other writers out; the count makes sure of it before the swap.
        if (firstValue(connection, std::string("select count(*) from ") + kIdentifiedCopy) !=
            firstValue(connection, "select count(*) from raw.raw")) {
            throw DbException(0, "raw.raw changed while its exchanges were assigned; it is left as it was");
        }
    } catch (const DbException&) {
        // raw.raw is untouched; the half copy gives its space back.
        ignoringFailure([&] { runner.execute(std::string("drop table if exists ") + kIdentifiedCopy); });
        throw;
    }
    runner.execute(std::string("rename table raw.raw to ") + kReplacedRaw + "," + kIdentifiedCopy + " to raw.raw");
    runner.execute(std::string("drop table ") + kReplacedRaw);
}

// The existence test: the count fails for a missing table.
bool cdrTableExists(TaskRunner& runner, const std::string& table) {
    return ignoringFailure([&] { runner.execute("select count(*) from " + table); });
}

// The month is built under a staging name and takes its own name only once it is
// complete, so a table named after a month is always a finished one. A staging table
// left by a run that died is dropped first. Every statement here takes the abort
// path: a month table half written must never pass for a built one.
void createCdrTable(TaskRunner& runner, const CdrRunValues& values, const std::string& table) {
    std::string staging = "cdr." + stagingTableName(values.tableName);
    runner.showProgress("4", "Writing CDR Table");
    runner.execute("drop table if exists " + staging);
    runner.writeLogLine("Creating Blank CDR Table");
    runner.execute("create table " + staging + kCdrTableEngine + " select " + kCopiedColumns +
                   " from raw.raw where 0=1");
    runner.writeLogLine("Altering CDR Table");
    runner.execute("alter table " + staging + " add (cug char(2),cugid varchar(20),cyc char(1))");
    try {
        runner.runTask(cdr_rows::kLaunch,
                       "insert into " + staging + "(" + kCopiedColumns + ") select " + kCopiedColumns +
                           " from raw.raw where exg is not null and date like '" + values.monthKey + "%'",
                       "Inserting Records");
        runner.showProgress("4a", "Altering CDR Table");
        runner.execute("alter table " + staging + " comment='CDR'");
        runner.execute("rename table " + staging + " to " + table);
    } catch (const DbException&) {
        // Give the space back while the server still answers; the next launch drops it
        // otherwise.
        ignoringFailure([&] { runner.execute("drop table if exists " + staging); });
        throw;
    }
}

}  // namespace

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

std::string stagingTableName(const std::string& tableName) { return tableName + "_staging"; }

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

bool launchCdrTable(TaskRunner& runner, const CdrRunValues& values) {
    if (!runner.ticked(cdr_rows::kLaunch)) {
        runner.writeLogLine("Level 4 Skipped");
        runner.markSkipped(cdr_rows::kLaunch);
        return true;
    }
    std::string table = "cdr." + values.tableName;
    runner.writeLogLine("Checking For Existance of CDR Table");
    if (cdrTableExists(runner, table)) {
        runner.markSkipped(cdr_rows::kLaunch);
        runner.writeLogLine("CDR Table Already Exists. Exiting.");
        runner.view().showMessage(MessageIcon::Critical, kProgramTitle,
                                  "The Table " + values.tableName + " Already Exists. Can't Proceed");
        return false;
    }
    createCdrTable(runner, values, table);
    return true;
}

void indexCdrTable(TaskRunner& runner, const CdrRunValues& values) {
    ignoringFailure([&] {
        runner.runTask(cdr_rows::kIndex, "create index cdr on cdr." + values.tableName + "(exg,calling_id)",
                       "Indexing CDR Table");
    });
}

}  // namespace tevra
