#pragma once
// New database, new table, empty table, drop database and drop table: the statements,
// the lists the windows choose from, and the confirmation shown before an empty or a
// drop. Every name goes into a statement as a quoted identifier.

#include <string>
#include <string_view>
#include <vector>

namespace tevra {

class DbConnection;

// The server's databases in the server's order; with `ownToo` false, without mysql and
// information_schema (the import and export windows). Throws DbException.
std::vector<std::string> serverDatabases(DbConnection& connection, bool ownToo);
// The tables of a database in the server's order. Throws DbException.
std::vector<std::string> databaseTables(DbConnection& connection, const std::string& database);

// "Create Database `name`". Throws DbException.
void createDatabase(DbConnection& connection, const std::string& name);
// "Database  NAME Created Successfuly".
std::string createdDatabaseMessage(const std::string& name);

// The columns of raw.raw, with exg 5 characters wide.
inline constexpr std::string_view kStandardStructure =
    " date date, time time, calling_id varchar(10), called_id varchar(15), duration int(6) default 0, "
    "units int(6) default 0, exg varchar(5)";

struct NewTable {
    std::string database;
    std::string table;
    // The column definitions between the parentheses: the standard structure, or what
    // the user typed (running that is the window's job).
    std::string structure{kStandardStructure};
};

// "Create Table `db`.`table`(structure)".
std::string createTableStatement(const NewTable& table);
// Creates the table; raw.raw is then allowed to grow past the server's default size
// limit. Throws DbException.
void createTable(DbConnection& connection, const NewTable& table);
// "Table DB,TABLE Created Successfuly".
std::string createdTableMessage(const NewTable& table);

enum class DbOperation { EmptyTable = 1, DropDatabase = 2, DropTable = 3 };

// What frmDBOP shows, and the object the confirmed statement acts on: the names are
// taken when the confirmation is prepared, so a later change of the current table
// cannot redirect it.
struct Confirmation {
    DbOperation operation = DbOperation::EmptyTable;
    std::string database;
    std::string table;    // empty for a database
    long long count = 0;  // records of the table, tables of the database

    std::string title() const;     // "Empty Table", "Drop Database", "Drop Table"
    std::string caption1() const;  // "Are you Sure to"
    std::string caption2() const;  // "Empty" or "DROP"
    std::string caption3() const;  // "the Table", "Database", "Table"
    std::string caption4() const;  // the object: "db . table" or "db"
    std::string caption5() const;  // "With N Records", "With N Tables"
};

// Reads the count for the confirmation of the operation on the given database and
// table. Throws std::invalid_argument when the object is not chosen ("No Table
// Selected"), DbException when the count cannot be read.
Confirmation prepareConfirmation(DbConnection& connection, DbOperation operation, const std::string& database,
                                 const std::string& table);
// "truncate table `db` . `t`", "drop database `db`", "drop table `db` . `t`".
std::string confirmedStatement(const Confirmation& confirmation);
// Whether database.table holds the calls: raw.raw or a month table of cdr ("jan09").
// An empty table names the database itself (raw or cdr).
bool holdsCalls(const std::string& database, const std::string& table);
// Whether a statement typed by the user empties or drops raw.raw or a month table, or
// drops raw or cdr: "truncate [table] T", "delete from T" with nothing after the name,
// "drop table [if exists] T[, T...]" and "drop database|schema [if exists] D", in any
// letter case and spacing, with back-quoted names and a final ";", an unqualified T
// taken in `database`. Every other statement is the user's own and runs as typed.
bool emptiesOrDropsCalls(std::string_view statement, const std::string& database);
// Runs the confirmed statement. Emptying or dropping raw.raw, a month table or their
// database holds raw.raw and first settles what a killed run left beside it. Throws
// DbException, RawTableBusy when another writer holds raw.raw, RawLeftoverBlocks
// naming a leftover that needs a person's decision.
void runConfirmed(DbConnection& connection, const Confirmation& confirmation);
// After a drop, the windows' current database and table forget the one that is gone, so
// that no command acts on a name that no longer exists.
void forgetDropped(std::string& currentDatabase, std::string& currentTable, const Confirmation& confirmation);

}  // namespace tevra
