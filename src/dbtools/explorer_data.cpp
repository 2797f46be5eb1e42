#include "dbtools/explorer_data.h"

#include "session/db.h"

#include <charconv>
#include <limits>

namespace tevra {

namespace {

std::string qualifiedName(std::string_view database, std::string_view table) {
    return DbConnection::quoteName(database) + "." + DbConnection::quoteName(table);
}

// Parses the leading digits and ignores what follows: "12a" gives 12. Text that does not start
// with a digit, such as "-5" or " 7", gives whenEmpty, and a number past 64 bits gives the largest
// value.
unsigned long long boxNumber(std::string_view text, unsigned long long whenEmpty) {
    if (text.empty()) return whenEmpty;
    unsigned long long value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc::result_out_of_range) return std::numeric_limits<unsigned long long>::max();
    if (error != std::errc() || end == text.data()) return whenEmpty;
    return value;
}

}  // namespace

bool isHiddenDatabase(std::string_view name) { return name == "mysql" || name == "information_schema"; }

std::vector<std::string> readDatabases(DbConnection& connection) {
    // Declared outside the try so that names read before a failure are still returned.
    std::vector<std::string> names;
    try {
        DbRecordset list;
        list.open("Show databases", &connection);
        for (; !list.eof(); list.moveNext()) {
            std::string name = list.field(0).text();
            if (!isHiddenDatabase(name)) names.push_back(std::move(name));
        }
    } catch (const DbException&) {
        // The explorer lists what the server gave up to the failure.
    }
    return names;
}

const char* tableKindText(TableKind kind) { return kind == TableKind::Cdr ? "CDR" : "General"; }

std::string showTableStatusStatement(std::string_view database) {
    return "Show table status from " + DbConnection::quoteName(database);
}

std::vector<TableInfo> readTables(DbConnection& connection, std::string_view database) {
    std::vector<TableInfo> tables;
    try {
        DbRecordset status;
        status.open(showTableStatusStatement(database), &connection);
        for (; !status.eof(); status.moveNext()) {
            TableInfo table;
            table.name = status.field(0).text();
            // The match is exact, so a comment of "cdr" or "CDR 2" makes the table General.
            table.kind = status.field("comment").text() == "CDR" ? TableKind::Cdr : TableKind::General;
            table.records = status.field("rows").text();
            table.created = status.field("create_time").text();
            table.modified = status.field("update_time").text();
            // Added only once its fields are read, so a failure partway through a row leaves no
            // half-filled entry.
            tables.push_back(std::move(table));
        }
    } catch (const std::exception&) {
        // The explorer lists what the server gave up to the failure.
    }
    return tables;
}

RowWindow readRowWindow(std::string_view startText, std::string_view countText) {
    RowWindow window;
    // The defaults come from RowWindow's own initialisers: an empty start and "25" give 0 and 25.
    window.start = boxNumber(startText, window.start);
    window.count = boxNumber(countText, window.count);
    return window;
}

// The limit clause takes the offset first: start 200 and count 50 give "limit 200,50", which is
// the 201st to the 250th row.
std::string selectRowsStatement(std::string_view database, std::string_view table, const RowWindow& window) {
    return "Select * from " + qualifiedName(database, table) + " limit " + std::to_string(window.start) + "," +
           std::to_string(window.count);
}

std::string describeStatement(std::string_view database, std::string_view table) {
    return "Desc " + qualifiedName(database, table);
}

std::string showKeysStatement(std::string_view database, std::string_view table) {
    return "Show Keys From " + qualifiedName(database, table);
}

}  // namespace tevra
