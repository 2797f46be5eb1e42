#pragma once
// What the database explorer reads from the server: the databases, the tables of one
// database with their row counts and kinds, and the statements of its three grids.
// Every name comes from the server's own lists and enters a statement as a quoted
// identifier, so a database named with a back quote, a quote, a blank or a semicolon
// is browsed like any other.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tevra {

class DbConnection;

// The server's own databases, never listed.
bool isHiddenDatabase(std::string_view name);

// "Show databases" without the hidden ones, in the server's order. A failure ends the
// list where it came.
std::vector<std::string> readDatabases(DbConnection& connection);

// Monthly CDR tables carry the comment "CDR"; every other table is General.
enum class TableKind { Cdr, General };
const char* tableKindText(TableKind kind);

struct TableInfo {
    std::string name;
    std::string records;  // the server's row count from the table status
    TableKind kind = TableKind::General;
    std::string created;
    std::string modified;
};

std::string showTableStatusStatement(std::string_view database);
// The table status of the database, in the server's order. A failure ends the list
// where it came.
std::vector<TableInfo> readTables(DbConnection& connection, std::string_view database);

// The rows of the data grid: the first row (counted from 0) and how many.
struct RowWindow {
    unsigned long long start = 0;
    unsigned long long count = 100;
};

// The row window from the texts of the start and count boxes, which take digits only.
// An empty box stands for its default (start 0, count 100); a number too large for
// the server is the largest it takes.
RowWindow readRowWindow(std::string_view startText, std::string_view countText);

std::string selectRowsStatement(std::string_view database, std::string_view table, const RowWindow& window);
std::string describeStatement(std::string_view database, std::string_view table);
std::string showKeysStatement(std::string_view database, std::string_view table);

// The most rows a grid of the explorer shows, and what it says when there are more.
inline constexpr std::size_t kExplorerRowLimit = 1000;
inline constexpr const char* kRowLimitMessage =
    "The Number of Records To Display is restricted to 1000. Please Pass the query with limit";

}  // namespace tevra
