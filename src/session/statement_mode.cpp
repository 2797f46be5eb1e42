#include "session/statement_mode.h"

#include "session/db.h"
#include "session/try_execute.h"

namespace tevra {

StatementSqlMode::StatementSqlMode(DbConnection& connection) : connection_(connection) {
    try {
        DbRecordset current;
        current.open("select @@session.sql_mode", &connection);
        std::string before = current.field(0).text();
        current.close();
        // An equal mode leaves before_ empty, so the destructor sends nothing.
        if (before == kStatementSqlMode) return;
        connection.execute(std::string("set session sql_mode='") + kStatementSqlMode + "'");
        before_ = before;
    } catch (const DbException&) {
        // The server keeps its own mode: the statements are sent as they are.
    }
}

StatementSqlMode::~StatementSqlMode() {
    if (!before_) return;
    // A connection that failed takes its session's mode with it.
    (void)tryExecute(connection_, "set session sql_mode=" + connection_.quote(*before_));
}

}  // namespace tevra
