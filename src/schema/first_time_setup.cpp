#include "schema/first_time_setup.h"

#include "platform/program.h"
#include "schema/digit_columns.h"
#include "schema/system_tables.h"
#include "session/statement_mode.h"

namespace tevra {
namespace {

// What the setup must have left: the three databases and the staging table.
std::string missingAfterSetup(DbConnection& connection) {
    std::string missing;
    for (const char* check : {"cdrhome", "raw", "cdr", "raw.raw"}) {
        std::string name(check);
        try {
            DbRecordset probe;
            probe.open(name.find('.') == std::string::npos ? "show tables from " + name : "desc " + name, &connection);
        } catch (const DbException&) {
            missing += (missing.empty() ? "" : ", ") + name;
        }
    }
    return missing;
}

std::string joinNames(const std::vector<std::string>& names, const char* separator) {
    std::string joined;
    for (const std::string& name : names) joined += (joined.empty() ? "" : separator) + name;
    return joined;
}

}  // namespace

void runFirstTimeSetup(Session& session, SessionView& view) {
    if (!session.connected()) {
        view.showMessage(MessageIcon::Critical, kProgramTitle, "Could not Connect to Database");
        return;
    }
    StatementSqlMode sqlMode(session.connection());
    std::string firstFailure;
    for (std::string_view statement : schema::firstTimeSetupStatements()) {
        try {
            session.connection().execute(statement);
        } catch (const DbException& e) {
            // Expected when the object exists already; a missing table shows in the
            // system tables check.
            if (firstFailure.empty()) firstFailure = e.what();
        }
    }
    // A user without the right to create databases gets nothing made: that is said,
    // not "Completed".
    std::string missing = missingAfterSetup(session.connection());
    if (!missing.empty()) {
        view.showMessage(MessageIcon::Critical, kProgramTitle,
                         "Setup could not create " + missing + (firstFailure.empty() ? "" : ": " + firstFailure));
        return;
    }
    // A database set up before gets its digit columns in their single-byte layout;
    // what is left as it was on purpose (a value outside ascii, a busy table) is said and
    // works as before (the check lists it), so the setup itself still completes. A
    // conversion the server refused is a failure of the setup: it is said as one, and
    // running the setup again converts what is left.
    schema::LayoutConversion conversion;
    try {
        conversion = schema::convertOldLayoutTables(session.connection());
    } catch (const DbException& e) {
        conversion.failed.emplace_back(std::string("the tables could not be read: ") + e.what());
    }
    if (!conversion.failed.empty()) {
        std::string text =
            "Setup could not convert the tables of digits to ascii: " + joinNames(conversion.failed, "; ");
        if (!conversion.converted.empty()) text += "\nConverted to ascii: " + joinNames(conversion.converted, ", ");
        view.showMessage(MessageIcon::Critical, kProgramTitle, text);
        return;
    }
    std::string text = "Completed";
    if (!conversion.converted.empty()) text += "\nConverted to ascii: " + joinNames(conversion.converted, ", ");
    if (!conversion.refused.empty())
        text += std::string("\n") + schema::kLeftInOldLayout + joinNames(conversion.refused, "; ");
    view.showMessage(MessageIcon::Information, kProgramTitle, text);
}

}  // namespace tevra
