#include "session/try_execute.h"

namespace tevra {

Expected<DbResult, DbError> tryExecute(DbConnection& connection, std::string_view statement) {
    try {
        return connection.execute(statement);
    } catch (const DbException& failure) {
        DbError error;
        error.set(failure.number(), failure.what());
        return Unexpected{error};
    }
}

}  // namespace tevra
