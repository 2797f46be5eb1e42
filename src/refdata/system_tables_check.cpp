#include "refdata/system_tables_check.h"

#include "schema/digit_columns.h"
#include "schema/raw_leftovers.h"
#include "schema/system_tables.h"
#include "schema/unfinished_months.h"
#include "session/raw_table_lock.h"
#include "session/statement_mode.h"

#include <algorithm>
#include <iterator>
#include <sstream>
#include <utility>

namespace tevra {
namespace {

struct CheckedTable {
    const char* database;
    const char* table;
    const char* fields;
};

// Only the named columns are tested, so a table with extra columns passes: the full
// layout of cug, and levels with its columns in either order.
constexpr CheckedTable kCheckedTables[] = {
    {"raw", "raw", "date,time,calling_id,called_id,duration,units,exg"},
    {"cdrhome", "cdrusers", "user,pwd,host,session,cat,lac"},
    {"cdrhome", "exg", "exg,lac"},
    {"cdrhome", "levels", "exg,code,cdrc"},
    {"cdrhome", "cug", "type,exg,id,member,cat,len"},
    {"cdrhome", "filter", "exg,dn,cyc"},
    {"cdrhome", "filter0", "exg,dn"},
    {"cdrhome", "service", "exg,dn"},
    {"cdrhome", "uniqueid", "id,exg,dn"},
    {"cdrhome", "wlloi", "exg,dn"},
    {"cdrhome", "ff", "exg,dn,opt1,opt2"},
    {"cdrhome", "cdrlog", "host,user,date,time,exg,number,months,records"},
    {"cdrhome", "settings", "name,value"},
};

constexpr std::size_t kMostFieldsChecked = 25;

std::vector<std::string> splitFields(const std::string& fields) {
    std::vector<std::string> names;
    std::istringstream in(fields);
    std::string name;
    while (names.size() < kMostFieldsChecked && std::getline(in, name, ',')) names.push_back(name);
    return names;
}

// The statements that create a table afresh for its rebuild.
std::vector<std::string> rebuildStatements(const std::string& table) {
    using namespace schema;
    if (table == "raw.raw") return {std::string(kCreateRawTable), std::string(kRawMaxRows)};
    if (table == "cdrhome.settings") {
        return {std::string(kCreateSettings), std::string(kInsertStatusSetting), std::string(kInsertMessageSetting)};
    }
    if (table == "cdrhome.cdrlog") return {std::string(kCreateCdrlog)};
    if (table == "cdrhome.cdrusers") return {std::string(kCreateCdrusersRebuild)};
    if (table == "cdrhome.exg") return {std::string(kCreateExg)};
    if (table == "cdrhome.levels") return {std::string(kCreateLevelsRepair)};
    if (table == "cdrhome.cug") return {std::string(kCreateCugBasic), std::string(kCreateCugIndex)};
    const std::pair<const char*, std::string_view> keyedOnDn[] = {
        {"filter", kCreateFilter},     {"filter0", kCreateFilter0}, {"service", kCreateService},
        {"uniqueid", kCreateUniqueid}, {"wlloi", kCreateWlloi},     {"ff", kCreateFf},
    };
    for (const auto& [name, create] : keyedOnDn) {
        if (table == std::string("cdrhome.") + name) return {std::string(create), addPrimaryKeyOnDn(name)};
    }
    return {};
}

std::vector<std::string> repairAllStatements() {
    using namespace schema;
    std::vector<std::string> statements;
    for (std::string_view s : {kCreateCdrhome, kCreateCdr, kCreateRaw, kCreateSettings, kCreateCdrlog, kCreateCdrusers,
                               kCreateExg, kCreateLevelsRepair, kCreateCugBasic, kCreateFilter, kCreateFilter0,
                               kCreateService, kCreateUniqueid, kCreateWlloi, kCreateFf}) {
        statements.emplace_back(s);
    }
    for (std::string_view table : kTablesKeyedOnDn) statements.push_back(addPrimaryKeyOnDn(table));
    for (std::string_view s : {kCreateRawTable, kRawMaxRows, kCreateCugIndex}) statements.emplace_back(s);
    return statements;
}

}  // namespace

bool SystemTablesCheck::exists(const std::string& statement) {
    DbRecordset rs;
    bool found = true;
    try {
        rs.open(statement, connection_);
    } catch (const DbException&) {
        found = false;
        allOk_ = false;
    }
    rs.close();
    return found;
}

bool SystemTablesCheck::checkRow(const std::string& statement, CheckRow row, const char* failure) {
    bool found = exists(statement);
    row.number = static_cast<int>(rows_.size()) + 1;
    row.failed = !found;
    row.message = found ? kCheckOk : failure;
    rows_.push_back(row);
    view_.addRow(row);
    return found;
}

bool SystemTablesCheck::checkDatabase(const std::string& database) {
    return checkRow("show tables from " + database, {0, database, "", "", "", false}, kDatabaseMissing);
}

bool SystemTablesCheck::checkTable(const std::string& database, const std::string& table) {
    return checkRow("desc " + database + "." + table, {0, database, table, "", "", false}, kTableMissing);
}

bool SystemTablesCheck::checkFields(const std::string& database, const std::string& table, const std::string& fields) {
    bool all = true;
    for (const std::string& field : splitFields(fields)) {
        all &= checkRow("select " + field + " from " + database + "." + table + " limit 0,1",
                        {0, database, table, field, "", false}, kFieldMissing);
    }
    return all;
}

bool SystemTablesCheck::check(DbConnection& connection) {
    connection_ = &connection;
    StatementSqlMode sqlMode(connection);
    rows_.clear();
    view_.clearRows();
    view_.setRepairEnabled(false);
    allOk_ = true;
    for (const char* database : {"cdr", "raw", "cdrhome"}) checkDatabase(database);
    bool rawPresent = exists("show tables from raw");
    if (rawPresent) checkTable("raw", "raw");
    bool homePresent = exists("show tables from cdrhome");
    const auto homeTables = std::vector<CheckedTable>(std::begin(kCheckedTables) + 1, std::end(kCheckedTables));
    if (homePresent) {
        for (const CheckedTable& t : homeTables) checkTable(t.database, t.table);
    }
    if (exists("show tables from raw") && exists("desc raw.raw")) checkFields("raw", "raw", kCheckedTables[0].fields);
    if (exists("show tables from cdrhome")) {
        for (const CheckedTable& t : homeTables) {
            if (exists(std::string("desc cdrhome.") + t.table)) checkFields(t.database, t.table, t.fields);
        }
    }
    bool settingsFields = checkFields("cdrhome", "settings", "name,value");
    fillSettings(settingsFields && exists("show tables from cdrhome") && exists("desc cdrhome.settings"));
    bool rowsStranded = listKeptCopies();
    rowsStranded |= listLeftovers();
    listOldLayout();
    checkBigTables();
    view_.setRepairEnabled(!allOk_);
    // Rows left in a copy are not all OK, though Repair cannot bring them back.
    return allOk_ && !rowsStranded;
}

// The copy of a table whose rows a rebuild could not carry over stays under the
// table's name with "_old"; it is listed in red so that nobody loses sight of it.
// Repair cannot mend it, so it does not enable Repair. True when one is listed.
bool SystemTablesCheck::listKeptCopies() {
    bool listed = false;
    for (const CheckedTable& t : kCheckedTables) {
        const std::string oldTable = std::string(t.table) + "_old";
        DbRecordset rs;
        bool present = true;
        try {
            rs.open(std::string("desc ") + t.database + "." + oldTable, connection_);
        } catch (const DbException&) {
            present = false;
        }
        rs.close();
        if (!present) continue;
        CheckRow row{static_cast<int>(rows_.size()) + 1,   t.database, oldTable, "",
                     std::string(kRowsKeptFrom) + t.table, true};
        rows_.push_back(row);
        view_.addRow(row);
        listed = true;
    }
    return listed;
}

void SystemTablesCheck::addFinding(const std::string& database, const std::string& table, const std::string& text) {
    CheckRow row{static_cast<int>(rows_.size()) + 1, database, table, "", text, true};
    rows_.push_back(row);
    view_.addRow(row);
}

// A check that could not be made has found nothing either way: it is listed in red
// and the check does not pass, rather than its silence reading as "nothing found".
void SystemTablesCheck::checkFailed(const std::string& what, const DbException& failure) {
    addFinding("", "", std::string(kCheckFailed) + what + ": " + failure.what());
    allOk_ = false;
}

bool SystemTablesCheck::lockFree(const char* name) {
    try {
        DbRecordset free;
        free.open(std::string("select is_free_lock('") + name + "')", connection_);
        return free.field(0).text() == "1";
    } catch (const DbException&) {
        return true;
    }
}

// Work tables of a step that was interrupted, each with what becomes of it. While the
// step's lock is held the tables are the running step's and are not listed.
bool SystemTablesCheck::listLeftovers() {
    struct WorkTable {
        const char* lock;
        const char* query;  // database and table of each work table there is
        const char* message;
    };
    const WorkTable workTables[] = {
        {kRawLockName,
         "select table_schema,table_name from information_schema.tables where table_schema='cdr' and "
         "table_name like '%\\_staging'",
         "Month table left half built by an interrupted make-cdr: the next make-cdr of the month drops it"},
        {kFilterLockName,
         "select table_schema,table_name from information_schema.tables where table_schema='cdrhome' and "
         "table_name in ('filter_new','filterx','filter_replaced')",
         "Left by an interrupted filter update: the next update-filter drops it"},
        {kCugLockName,
         "select table_schema,table_name from information_schema.tables where table_schema='cdrhome' and "
         "table_name in ('cug_new','cug_replaced')",
         "Left by an interrupted CUG update: the next update-cug drops it"},
    };
    bool blocking = false;
    if (lockFree(kRawLockName)) {
        try {
            for (const RawLeftover& leftover : findRawLeftovers(*connection_)) {
                std::size_t dot = leftover.table.find('.');
                addFinding(leftover.table.substr(0, dot), leftover.table.substr(dot + 1), leftover.message);
                blocking |= !leftover.settles;
            }
        } catch (const DbException& failure) {
            checkFailed("the tables left beside raw.raw could not be listed", failure);
        }
    }
    if (lockFree(kRawLockName)) {
        try {
            for (const MonthTableGaps& gaps : findMonthTableGaps(*connection_))
                addFinding("cdr", gaps.month, "Month table with " + monthTableGapsText(gaps));
        } catch (const DbException&) {
        }
    }
    for (const WorkTable& work : workTables) {
        if (!lockFree(work.lock)) continue;
        try {
            DbRecordset found;
            found.open(work.query, connection_);
            for (; !found.eof(); found.moveNext())
                addFinding(found.field(0).text(), found.field(1).text(), work.message);
        } catch (const DbException& failure) {
            checkFailed("the work tables of interrupted updates could not be listed", failure);
        }
    }
    return blocking;
}

// The server's own check of the tables that hold the calls: a table damaged by a
// server that stopped while writing it reads as fewer rows or none, without error.
void SystemTablesCheck::checkBigTables() {
    damaged_.clear();
    std::vector<std::string> tables;
    try {
        DbRecordset found;
        found.open(
            "select concat(table_schema,'.',table_name) from information_schema.tables where "
            "table_type='BASE TABLE' and ((table_schema='raw' and table_name='raw') or table_schema='cdr') "
            "order by table_schema desc,table_name",
            connection_);
        for (; !found.eof(); found.moveNext()) tables.push_back(found.field(0).text());
    } catch (const DbException& failure) {
        checkFailed("the tables of raw and cdr could not be listed for the server's check", failure);
        return;
    }
    for (const std::string& table : tables) {
        std::string problem;
        try {
            DbRecordset result;
            result.open("check table " + table, connection_);
            for (; !result.eof(); result.moveNext()) {
                std::string type = result.field("Msg_type").text(), text = result.field("Msg_text").text();
                bool bad = type == "error" || (type == "status" && text != "OK");
                if (bad && problem.empty()) problem = text;
            }
        } catch (const DbException& e) {
            problem = e.what();
        }
        if (problem.empty()) continue;
        std::size_t dot = table.find('.');
        addFinding(
            table.substr(0, dot), table.substr(dot + 1),
            "Table Damaged: " + problem + ". Repair it: tevra check-tables --repair (REPAIR TABLE " + table + ")");
        damaged_.push_back(table);
        allOk_ = false;
    }
}

// A table of digits still in the character set of an earlier setup works as before,
// but slower, and a statement joining it with a converted one mixes two character
// sets; the repair (as the setup) converts it. A table listed with a missing field is
// rebuilt by the repair in the new layout anyway.
void SystemTablesCheck::listOldLayout() {
    try {
        for (const schema::OldLayoutTable& old : schema::findOldLayoutTables(*connection_)) {
            std::size_t dot = old.table.find('.');
            const bool rebuilt = std::any_of(rows_.begin(), rows_.end(), [&](const CheckRow& row) {
                return row.failed && !row.field.empty() && row.database + "." + row.table == old.table;
            });
            if (rebuilt) continue;
            addFinding(old.table.substr(0, dot), old.table.substr(dot + 1), schema::oldLayoutText(old));
            allOk_ = false;
        }
    } catch (const DbException& failure) {
        checkFailed("the character sets of the tables could not be read", failure);
    }
}

// What REPAIR TABLE found and did, one line per table.
std::string SystemTablesCheck::repairDamaged() {
    std::string report;
    for (const std::string& table : damaged_) {
        std::string texts;
        try {
            DbRecordset result;
            result.open("repair table " + table, connection_);
            for (; !result.eof(); result.moveNext()) {
                texts += (texts.empty() ? "" : "; ") + result.field("Msg_type").text() + ": " +
                         result.field("Msg_text").text();
            }
        } catch (const DbException& e) {
            texts = e.what();
        }
        report += "\nREPAIR TABLE " + table + ": " + texts;
    }
    return report;
}

// A settings table without its two rows gets them.
void SystemTablesCheck::fillSettings(bool settingsUsable) {
    if (!settingsUsable) return;
    DbRecordset rs;
    try {
        rs.open("select * from cdrhome.settings", connection_);
        if (rs.recordCount() < 2) {
            execute("truncate table cdrhome.settings");
            execute(schema::kInsertStatusSetting);
            execute(schema::kInsertMessageSetting);
        }
    } catch (const DbException&) {
        allOk_ = false;
    }
    rs.close();
}

void SystemTablesCheck::execute(std::string_view statement) {
    try {
        connection_->execute(statement);
    } catch (const DbException& e) {
        // Not the reason for anything left undone: a database, table, key or index there
        // already, or a table to drop that is gone already.
        const int expected[] = {1007, 1050, 1051, 1061, 1068, 1091};
        const bool harmless = std::find(std::begin(expected), std::end(expected), e.number()) != std::end(expected);
        if (firstFailure_.empty() && !harmless) firstFailure_ = e.what();
        // Repair steps fail harmlessly when their object is there already; what is
        // still missing shows in the check that follows.
    }
}

bool SystemTablesCheck::repair(DbConnection& connection) {
    connection_ = &connection;
    StatementSqlMode sqlMode(connection);
    keptCopies_.clear();
    firstFailure_.clear();
    std::string repaired = repairDamaged();
    for (const std::string& statement : repairAllStatements()) execute(statement);
    std::vector<std::string> unconverted;
    try {
        schema::LayoutConversion conversion = schema::convertOldLayoutTables(connection);
        unconverted = std::move(conversion.refused);
        unconverted.insert(unconverted.end(), conversion.failed.begin(), conversion.failed.end());
    } catch (const DbException& e) {
        unconverted.push_back(std::string("the tables could not be read: ") + e.what());
    }
    std::string lastRebuilt;
    for (const CheckRow& row : std::vector<CheckRow>(rows_)) {
        std::string name = row.database + "." + row.table;
        if (row.field.empty() || !row.failed || name == lastRebuilt) continue;
        rebuild(row.database, row.table);
        lastRebuilt = name;
    }
    bool allOk = check(connection);
    // A repair that left something missing or damaged is no success.
    std::string message = allOk ? std::string(kRepairSuccess)
                                : std::string(kRepairIncomplete) +
                                      (firstFailure_.empty() ? std::string() : " The server said: " + firstFailure_);
    message += repaired;
    for (const std::string& kept : keptCopies_) message += "\n" + kept;
    if (!unconverted.empty()) {
        message += std::string("\n") + schema::kLeftInOldLayout;
        for (std::size_t i = 0; i < unconverted.size(); ++i) message += (i ? "; " : "") + unconverted[i];
    }
    view_.showMessage(allOk ? MessageIcon::None : MessageIcon::Critical, "", message);
    return allOk;
}

// A copy left by an earlier rebuild whose rows could not be copied back still holds
// the only copy of those rows: it is kept, and the table is not rebuilt over it.
bool SystemTablesCheck::keepsEarlierCopy(const std::string& name, const std::string& oldName) {
    DbRecordset rs;
    bool holdsRows = false;
    try {
        rs.open("select count(*) from " + oldName, connection_);
        holdsRows = rs.field(0).toInt() > 0;
    } catch (const DbException&) {
        // No earlier copy: the usual case. Should the count fail on one that is there,
        // the rename aside below fails on it too and nothing is rebuilt.
    }
    rs.close();
    if (holdsRows) {
        keptCopies_.push_back("The table " + oldName + " from an earlier repair still holds rows; it is kept and " +
                              name + " is not rebuilt. Move its rows and drop it, then repair again.");
    }
    return holdsRows;
}

std::string SystemTablesCheck::columnList(const std::string& oldName) {
    DbRecordset rs;
    std::string columns;
    try {
        rs.open("desc " + oldName, connection_);
        for (; !rs.eof(); rs.moveNext()) {
            columns += (columns.empty() ? "" : ",") + DbConnection::quoteName(rs.field("Field").text());
        }
    } catch (const DbException&) {
        // The copy back then fails, and keeps the rows in the old table with its reason.
    }
    rs.close();
    return columns;
}

// Renames the table aside, creates it afresh and copies its rows back under their
// column names; columns the old table lacks get their defaults. A kill after the
// rename leaves TABLE_old with every row, and the new table empty or partly filled;
// the next check lists TABLE_old in red and the next repair keeps it and does not
// rebuild over it, so no row is dropped unseen.
void SystemTablesCheck::rebuild(const std::string& database, const std::string& table) {
    const std::string name = database + "." + table;
    const std::string oldName = name + "_old";
    if (keepsEarlierCopy(name, oldName)) return;
    execute("drop table " + oldName);
    try {
        connection_->execute("rename table " + name + " to " + oldName);
    } catch (const DbException&) {
        return;  // nothing was moved aside; the check that follows shows the table
    }
    for (const std::string& statement : rebuildStatements(name)) execute(statement);
    // The new table keeps its digits in ascii: a value outside it would come back as
    // '?', so such rows stay where they are.
    std::string outside;
    try {
        if (schema::isDigitTable(name)) outside = schema::valueOutsideAscii(*connection_, database, table + "_old");
    } catch (const DbException& e) {
        outside = e.what();
    }
    if (!outside.empty()) {
        keptCopies_.push_back("The rows of " + name + " could not be copied into its new layout (" + outside +
                              "); they are kept in " + oldName + ".");
        return;
    }
    std::string columns = columnList(oldName);
    try {
        connection_->execute("insert into " + name + "(" + columns + ") select * From " + oldName);
    } catch (const DbException& e) {
        // The old rows are the only copy: the old table stays, and the user is told.
        keptCopies_.push_back("The rows of " + name + " could not be copied into its new layout (" + e.what() +
                              "); they are kept in " + oldName + ".");
        return;
    }
    execute("drop table " + oldName);
}

}  // namespace tevra
