#include "dbtools/database_objects.h"

#include "core/month.h"
#include "core/text.h"
#include "schema/raw_leftovers.h"
#include "session/db.h"
#include "session/raw_table_lock.h"
#include "session/session.h"

#include <optional>
#include <regex>
#include <stdexcept>

namespace tevra {

namespace {

// Reads by position because the heading of "show tables" contains the database's name and so
// differs from one database to the next. No rows gives an empty vector.
std::vector<std::string> firstColumn(DbConnection& connection, const std::string& statement) {
    DbRecordset rows;
    rows.open(statement, &connection);
    std::vector<std::string> values;
    for (; !rows.eof(); rows.moveNext()) values.push_back(rows.field(0).text());
    rows.close();
    return values;
}

// The two names are quoted separately so that the dot between them stays a separator; quoted as
// one text, it would become part of a single identifier.
std::string qualifiedName(const std::string& database, const std::string& table) {
    return DbConnection::quoteName(database) + "." + DbConnection::quoteName(table);
}

// Whatever is not DropDatabase counts as a table operation, so a new DbOperation value would need
// a table name and count records unless this test changes too.
bool isTableOperation(DbOperation operation) { return operation != DbOperation::DropDatabase; }

}  // namespace

std::vector<std::string> serverDatabases(DbConnection& connection, bool ownToo) {
    std::vector<std::string> names = firstColumn(connection, "show databases");
    if (!ownToo) {
        // Exact, case-sensitive comparison with these two names; other databases stay in the list.
        std::erase_if(names, [](const std::string& name) { return name == "mysql" || name == "information_schema"; });
    }
    return names;
}

std::vector<std::string> databaseTables(DbConnection& connection, const std::string& database) {
    return firstColumn(connection, "show tables from " + DbConnection::quoteName(database));
}

void createDatabase(DbConnection& connection, const std::string& name) {
    connection.execute("Create Database " + DbConnection::quoteName(name));
}

std::string createdDatabaseMessage(const std::string& name) { return "Database  " + name + " Created Successfuly"; }

std::string createTableStatement(const NewTable& table) {
    // The structure goes in unquoted because it is a list of column definitions, not a name:
    // database a, table b and structure "x int" give "Create Table `a`.`b`(x int)".
    return "Create Table " + qualifiedName(table.database, table.table) + "(" + table.structure + ")";
}

void createTable(DbConnection& connection, const NewTable& table) {
    connection.execute(createTableStatement(table));
    // Runs only after the create has succeeded, as a second statement: if it throws, the table
    // already exists. A table named raw in another database keeps the default limit.
    if (table.database == "raw" && table.table == "raw") connection.execute("alter table raw.raw max_rows=200000000");
}

std::string createdTableMessage(const NewTable& table) {
    return "Table " + table.database + "," + table.table + " Created Successfuly";
}

std::string Confirmation::title() const {
    switch (operation) {
    case DbOperation::EmptyTable:
        return "Empty Table";
    case DbOperation::DropDatabase:
        return "Drop Database";
    case DbOperation::DropTable:
        return "Drop Table";
    }
    // Reached only with a value outside the enumerators. Without a default label, compilers can
    // warn when a new operation has no case here.
    return {};
}

std::string Confirmation::caption1() const { return "Are you Sure to"; }

std::string Confirmation::caption2() const { return operation == DbOperation::EmptyTable ? "Empty" : "DROP"; }

std::string Confirmation::caption3() const {
    switch (operation) {
    case DbOperation::EmptyTable:
        return "the Table";
    case DbOperation::DropDatabase:
        return "Database";
    case DbOperation::DropTable:
        return "Table";
    }
    return {};
}

std::string Confirmation::caption4() const { return isTableOperation(operation) ? database + " . " + table : database; }

std::string Confirmation::caption5() const {
    // The same number counts different things: 3 reads "With 3 Records" for a table and "With 3
    // Tables" for a database.
    return "With " + std::to_string(count) + (isTableOperation(operation) ? " Records" : " Tables");
}

Confirmation prepareConfirmation(DbConnection& connection, DbOperation operation, const std::string& database,
                                 const std::string& table) {
    if (database.empty()) throw std::invalid_argument("No Database Selected");
    if (isTableOperation(operation) && table.empty()) throw std::invalid_argument("No Table Selected");
    // The values follow the member order of Confirmation. A table name passed along with a
    // database drop is discarded here, so it cannot show up in the captions.
    Confirmation confirmation{operation, database, isTableOperation(operation) ? table : std::string(), 0};
    DbRecordset count;
    if (isTableOperation(operation)) {
        count.open("select count(*) as cnt from " + qualifiedName(database, table), &connection);
        // count(*) returns one row even for an empty table, so the field is read without an eof
        // test.
        confirmation.count = count.field("cnt").toInt();
    } else {
        count.open("show tables from " + DbConnection::quoteName(database), &connection);
        // "show tables" returns one row per table, so the number of rows is the count.
        confirmation.count = count.recordCount();
    }
    count.close();
    return confirmation;
}

// The blanks around the dot are those of the confirmation's object text; the server
// reads the same table.
std::string confirmedStatement(const Confirmation& confirmation) {
    // Built ahead of the switch for both table operations; the database case leaves it unused.
    std::string table =
        DbConnection::quoteName(confirmation.database) + " . " + DbConnection::quoteName(confirmation.table);
    switch (confirmation.operation) {
    case DbOperation::EmptyTable:
        return "truncate table " + table;
    case DbOperation::DropDatabase:
        return "drop database " + DbConnection::quoteName(confirmation.database);
    case DbOperation::DropTable:
        return "drop table " + table;
    }
    return {};
}

bool holdsCalls(const std::string& database, const std::string& table) {
    if (table.empty()) return sameNameIgnoringCase(database, "raw") || sameNameIgnoringCase(database, "cdr");
    return isRawTable(database, table) || (sameNameIgnoringCase(database, "cdr") && MonthTable::parse(table));
}

namespace {

// A name as the server reads it: back-quoted (a doubled back quote stands for one) or
// bare.
const char* const kName = R"((?:`(?:[^`]|``)+`|[A-Za-z0-9_$]+))";

std::string unquoted(const std::string& name) {
    if (name.size() < 2 || name.front() != '`') return name;
    std::string inner = name.substr(1, name.size() - 2);
    for (std::size_t at = inner.find("``"); at != std::string::npos; at = inner.find("``", at + 1)) inner.erase(at, 1);
    return inner;
}

// Whether one of the comma-separated names [db.]table holds calls.
bool namesCalls(const std::string& names, const std::string& database) {
    static const std::regex one(std::string(R"(\s*(?:()") + kName + R"()\s*\.\s*)?()" + kName + R"()\s*(?:,|$))");
    for (auto it = std::sregex_iterator(names.begin(), names.end(), one); it != std::sregex_iterator(); ++it) {
        std::string db = (*it)[1].matched ? unquoted((*it)[1].str()) : database;
        if (holdsCalls(db, unquoted((*it)[2].str()))) return true;
    }
    return false;
}

}  // namespace

bool emptiesOrDropsCalls(std::string_view statement, const std::string& database) {
    const std::string table = std::string("(?:") + kName + R"(\s*\.\s*)?)" + kName;
    static const std::regex emptied(R"(^\s*(?:truncate(?:\s+table)?|delete\s+from)\s+()" + table + R"()\s*;?\s*$)",
                                    std::regex::icase);
    static const std::regex dropped(
        R"(^\s*drop\s+table\s+(?:if\s+exists\s+)?()" + table + R"((?:\s*,\s*)" + table + R"()*)\s*;?\s*$)",
        std::regex::icase);
    static const std::regex droppedDatabase(
        std::string(R"(^\s*drop\s+(?:database|schema)\s+(?:if\s+exists\s+)?()") + kName + R"()\s*;?\s*$)",
        std::regex::icase);
    const std::string text(statement);
    std::smatch match;
    if (std::regex_match(text, match, emptied) || std::regex_match(text, match, dropped))
        return namesCalls(match[1].str(), database);
    if (std::regex_match(text, match, droppedDatabase)) return holdsCalls(unquoted(match[1].str()), "");
    return false;
}

void runConfirmed(DbConnection& connection, const Confirmation& confirmation) {
    // Emptied or dropped while a run copies raw.raw, the table would come back with the
    // run's copy: raw.raw has one writer at a time. Emptied beside a copy a killed run
    // left, raw.raw would take the copy's rows back at the next run: the leftovers are
    // settled first.
    std::optional<SettledRaw> settled;
    if (holdsCalls(confirmation.database, isTableOperation(confirmation.operation) ? confirmation.table : ""))
        settled.emplace(connection);
    connection.execute(confirmedStatement(confirmation));
}

void forgetDropped(std::string& currentDatabase, std::string& currentTable, const Confirmation& confirmation) {
    if (currentDatabase != confirmation.database) return;
    if (confirmation.operation == DbOperation::DropDatabase) {
        currentDatabase.clear();
        currentTable.clear();
    } else if (confirmation.operation == DbOperation::DropTable && currentTable == confirmation.table) {
        currentTable.clear();
    }
}

}  // namespace tevra
