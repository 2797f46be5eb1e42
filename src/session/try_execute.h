#pragma once
// A statement whose failure the caller expects and decides on (a drop of what may be
// gone already, the reset of a session variable on a connection that may have died):
// the failure is returned, not thrown. Cancellation by Stop is a failure like any other
// here; a caller that must end on it looks for kStatementInterrupted (session/cancel.h).

#include "core/expected.h"
#include "session/db.h"

#include <string_view>

namespace tevra {

Expected<DbResult, DbError> tryExecute(DbConnection& connection, std::string_view statement);

}  // namespace tevra
