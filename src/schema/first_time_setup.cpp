#include "schema/first_time_setup.h"

#include "platform/program.h"
#include "schema/system_tables.h"
#include "session/statement_mode.h"

namespace tevra {
namespace {}  // namespace

void runFirstTimeSetup(Session& session, SessionView& view) {
    if (!session.connected()) {
        view.showMessage(MessageIcon::Critical, kProgramTitle, "Could not Connect to Database");
        return;
    }
    StatementSqlMode sqlMode(session.connection());
    for (std::string_view statement : schema::firstTimeSetupStatements()) {
        try {
            session.connection().execute(statement);
        } catch (const DbException&) {
            // Expected when the object exists already; a missing table shows in the
            // system tables check.
        }
    }
    view.showMessage(MessageIcon::Information, kProgramTitle, "Completed");
}

}  // namespace tevra
