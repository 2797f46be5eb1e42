#include "cdrtables/server_tuning.h"

#include "cdrtables/task_runner.h"
#include "session/db.h"
#include "session/try_execute.h"

namespace tevra {

namespace {

// Room for the in-memory reference copies. The index's sort buffer stays the server's
// own: a larger one sorts the month's keys no faster, and at ten million calls more
// slowly (one sort of a buffer far larger than the processor's caches).
const std::pair<const char*, const char*> kRunSettings[] = {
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
            // A server without the variable, or one that refuses it, runs with its own.
        }
    }
}

RunSessionSettings::~RunSessionSettings() {
    // A connection that failed takes its session settings with it.
    for (const auto& [name, before] : saved_) (void)tryExecute(connection_, "set session " + name + "=" + before);
}

std::optional<ProbeTable> ProbeTable::make(DbConnection& connection, std::string_view name, std::string_view source,
                                           std::string_view key, std::string_view columns) {
    std::string table(name);
    try {
        connection.execute("drop temporary table if exists " + table);
        connection.execute("create temporary table " + table + " (primary key(" + std::string(key) +
                           ")) engine=MEMORY select " + std::string(columns) + " from " + std::string(source));
    } catch (const DbException& failure) {
        // Stop's cancel ends the step; any other failure leaves the work to the plain
        // statement.
        if (isCancelledStatement(failure)) throw;
        // A temporary table goes with its connection should this drop fail too.
        (void)tryExecute(connection, "drop temporary table if exists " + table);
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
    // A temporary table goes with its connection should this drop fail.
    (void)tryExecute(*connection_, "drop temporary table if exists " + name_);
}

bool anyRowWhere(DbConnection& connection, const std::string& table, std::string_view condition) {
    DbRecordset found;
    found.open("select 1 from " + table + " where " + std::string(condition) + " limit 1", &connection);
    return !found.eof();
}

}  // namespace tevra
