/*
 * Sets the fixed SQL mode in the constructor and puts the former one back in the destructor;
 * before_ is filled last, so a refused change leaves nothing to undo.
 */
#include "session/statement_mode.h"

#include "session/db.h"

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
    }
}

StatementSqlMode::~StatementSqlMode() {
    if (!before_) return;
    try {
        connection_.execute("set session sql_mode=" + connection_.quote(*before_));
    } catch (const DbException&) {
    }
}

}  // namespace tevra
