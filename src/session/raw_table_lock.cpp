#include "session/raw_table_lock.h"

#include "core/text.h"
#include "session/db.h"
#include "session/try_execute.h"

namespace tevra {

namespace {

std::string firstValue(DbConnection& connection, const std::string& query) {
    DbRecordset result;
    result.open(query, &connection);
    return result.eof() ? std::string() : result.field(0).text();
}

}  // namespace

NamedLock::NamedLock(DbConnection& connection, const char* name) : connection_(connection), name_(name) {
    // The timeout of 0 makes get_lock answer at once: 1 when taken, 0 when another connection has
    // it. NULL, its answer to an error, becomes empty text in firstValue and so counts as not
    // held.
    held_ = firstValue(connection, std::string("select get_lock('") + name_ + "',0)") == "1";
}

NamedLock::NamedLock(DbConnection& connection, const char* name, const std::string& busyText)
    : NamedLock(connection, name) {
    // The delegated constructor has finished, so this throw runs the destructor; with held_ false
    // it releases nothing.
    if (!held_) throw TableBusy(refusal(busyText));
}

NamedLock::~NamedLock() {
    if (!held_) return;
    // A connection that failed has let the lock go with it.
    (void)tryExecute(connection_, std::string("do release_lock('") + name_ + "')");
}

// "user@host (connection N)", or only the connection when the server does not show
// the other session to this user.
std::string NamedLock::holder() const {
    std::string id = firstValue(connection_, std::string("select is_used_lock('") + name_ + "')");
    // The holder may have let go since the refusal; is_used_lock then gives NULL.
    if (id.empty()) return "another run";
    std::string who;
    try {
        who =
            firstValue(connection_, "select concat(user,'@',host) from information_schema.processlist where id=" + id);
    } catch (const DbException&) {
        // The holder is then named by its connection alone.
    }
    return (who.empty() ? std::string() : who + " ") + "(server connection " + id + ")";
}

std::string NamedLock::refusal(const std::string& busyText) const {
    return busyText + " by " + holder() + ". Nothing was changed: try again when that work has finished.";
}

RawTableLock::RawTableLock(DbConnection& connection) : NamedLock(connection, kRawLockName) {
    if (!held()) throw RawTableBusy(refusal("raw.raw is being written"));
}

bool isRawTable(const std::string& database, const std::string& table) {
    return sameNameIgnoringCase(database, "raw") && sameNameIgnoringCase(table, "raw");
}

}  // namespace tevra
