#pragma once
// The SQL mode Tevra's own statements are written for. A server's mode changes what
// the same statement does: ONLY_FULL_GROUP_BY refuses the reports' groupings,
// ANSI_QUOTES reads a double-quoted text as a name, NO_ZERO_DATE refuses the
// tables' zero defaults. Every run of the month's statements (the CDR table build,
// the reports, the audit, the updates, import, export, the check and repair) sets this mode on
// its own connection for its duration; the query window keeps the server's, since
// there the user's statements are the job.

#include <optional>
#include <string>

namespace tevra {

class DbConnection;

// A server's default mode of the time, without the modes that only GRANT reads.
inline constexpr const char* kStatementSqlMode =
    "STRICT_TRANS_TABLES,ERROR_FOR_DIVISION_BY_ZERO,NO_ENGINE_SUBSTITUTION";

class StatementSqlMode {
public:
    // Sets the mode on the connection's session alone. A server that refuses it (an
    // old one without one of the names) keeps its own: the statements are sent as
    // they are.
    explicit StatementSqlMode(DbConnection& connection);
    // Puts back the mode found, so that a connection shared with the user's own
    // statements gets the server's again; a failure (the connection gone) is ignored.
    ~StatementSqlMode();
    StatementSqlMode(const StatementSqlMode&) = delete;
    StatementSqlMode& operator=(const StatementSqlMode&) = delete;

private:
    DbConnection& connection_;
    std::optional<std::string> before_;
};

}  // namespace tevra
