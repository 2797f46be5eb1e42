#include "session/raw_table_lock.h"

#include "core/text.h"
#include "session/db.h"

namespace tevra {

namespace {

std::string firstValue(DbConnection& connection, const std::string& query) {
    DbRecordset result;
    result.open(query, &connection);
    return result.eof() ? std::string() : result.field(0).text();
}

// "user@host (connection N)", or only the connection when the server does not show
// the other session to this user.
std::string holder(DbConnection& connection) {
    std::string id = firstValue(connection, std::string("select is_used_lock('") + kRawLockName + "')");
    if (id.empty()) return "another run";
    std::string who;
    try {
        who = firstValue(connection, "select concat(user,'@',host) from information_schema.processlist where id=" + id);
    } catch (const DbException&) {
    }
    return (who.empty() ? std::string() : who + " ") + "(server connection " + id + ")";
}

}  // namespace

RawTableLock::RawTableLock(DbConnection& connection) : connection_(connection) {
    if (firstValue(connection, std::string("select get_lock('") + kRawLockName + "',0)") == "1") return;
    throw RawTableBusy("raw.raw is being written by " + holder(connection) +
                       ". Nothing was changed: try again when that work has finished.");
}

RawTableLock::~RawTableLock() {
    try {
        connection_.execute(std::string("do release_lock('") + kRawLockName + "')");
    } catch (const DbException&) {
    }
}

bool isRawTable(const std::string& database, const std::string& table) {
    return sameNameIgnoringCase(database, "raw") && sameNameIgnoringCase(table, "raw");
}

}  // namespace tevra
