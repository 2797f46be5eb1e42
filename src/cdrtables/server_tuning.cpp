/*
 * Trades server memory for speed during a run and takes it back through destructors: session
 * settings return to the values read beforehand, and temporary copies are dropped. Callers have to
 * manage without either, since a refused setting is passed over and a copy that cannot be made
 * comes back as an empty optional. While a copy is being made, a cancelled statement is the one
 * database failure passed on to the caller.
 */
#include "cdrtables/server_tuning.h"

#include "cdrtables/task_runner.h"
#include "session/db.h"

namespace tevra {

namespace {

// A sort buffer that holds the month's (exg,calling_id) keys lets the server build the
// index in one pass; room for the in-memory reference copies.
const std::pair<const char*, const char*> kRunSettings[] = {
    {"myisam_sort_buffer_size", "536870912"},
    {"max_heap_table_size", "536870912"},
};

}  // namespace

RunSessionSettings::RunSessionSettings(DbConnection& connection) : connection_(connection) {
    for (const auto& [name, value] : kRunSettings) {
        try {
            DbRecordset current;
            current.open(std::string("select @@session.") + name, &connection);
            std::string before = current.field(0).text();
            current.close();
            connection.execute(std::string("set session ") + name + "=" + value);
            // Reached only once the set has succeeded, so the destructor touches just the settings
            // this object changed.
            saved_.emplace_back(name, before);
        } catch (const DbException&) {
        }
    }
}

RunSessionSettings::~RunSessionSettings() {
    for (const auto& [name, before] : saved_) {
        try {
            connection_.execute("set session " + name + "=" + before);
        } catch (const DbException&) {
        }
    }
}

std::optional<ProbeTable> ProbeTable::make(DbConnection& connection, std::string_view name, std::string_view source,
                                           std::string_view key, std::string_view columns) {
    std::string table(name);
    try {
        // A table left in the session under this name would make the create below fail.
        connection.execute("drop temporary table if exists " + table);
        connection.execute("create temporary table " + table + " (primary key(" + std::string(key) +
                           ")) engine=MEMORY select " + std::string(columns) + " from " + std::string(source));
    } catch (const DbException& failure) {
        // Stop's cancel ends the step; any other failure leaves the work to the plain
        // statement.
        if (isCancelledStatement(failure)) throw;
        try {
            connection.execute("drop temporary table if exists " + table);
        } catch (const DbException&) {
        }
        return std::nullopt;
    }
    return ProbeTable(connection, table);
}

ProbeTable::ProbeTable(ProbeTable&& other) noexcept : connection_(other.connection_), name_(std::move(other.name_)) {
    // A moved-from string need not be empty, and an empty name is what tells the destructor that
    // the table now belongs to the other object.
    other.name_.clear();
}

ProbeTable::~ProbeTable() {
    if (name_.empty()) return;
    try {
        connection_->execute("drop temporary table if exists " + name_);
    } catch (const DbException&) {
    }
}

bool anyRowWhere(DbConnection& connection, const std::string& table, std::string_view condition) {
    DbRecordset found;
    found.open("select 1 from " + table + " where " + std::string(condition) + " limit 1", &connection);
    return !found.eof();
}

}  // namespace tevra
