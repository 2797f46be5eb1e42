/*
 * Wraps execute(), carrying a DbException's number and text over into the returned DbError.
 */
#include "session/try_execute.h"

namespace tevra {

Expected<DbResult, DbError> tryExecute(DbConnection& connection, std::string_view statement) {
    // Exceptions of other types still reach the caller.
    try {
        return connection.execute(statement);
    } catch (const DbException& failure) {
        return Unexpected{DbError(failure.number(), failure.what())};
    }
}

}  // namespace tevra
