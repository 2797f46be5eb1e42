#pragma once
// One statement of the query window, of the explorer's grids or of `tevra query`, run
// to its end on a connection of its own: the rows are handed to the face in batches
// as they arrive, so the grid grows while the server still sends, and a stop ends the
// reading.

#include "core/run_view.h"
#include "dbtools/result_rows.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tevra {

class DbConnection;
class DbException;

// What the run tells its face, called on the thread of the run; stopRequested is
// asked between rows (true ends the reading: the statement is being cancelled).
class StatementView : public RunView {
public:
    // The server accepted the statement; the fields of its result (none for a
    // statement without rows), and per field whether its values are bytes.
    virtual void resultStarts(const std::vector<std::string>& fieldNames, const std::vector<bool>& binaryFields) = 0;
    // The next rows, in order.
    virtual void rowsArrived(ResultRows&& rows) = 0;
};

// How a statement ended: Completed (a result read to its end or to the row limit, or
// a statement without rows that did its work), Cancelled by a stop (with the server's
// text when a failure of the statement ended it), Failed with the server's, the
// connection's or the refusal's text. Beside it what the faces show of it.
struct StatementResult {
    RunOutcome outcome;
    long long rows = 0;          // rows handed to the face
    long long affectedRows = 0;  // the server's count, for a statement without rows
    bool restricted = false;     // a further row followed the row limit
    int errorNumber = 0;         // the server's number of a failure

    // A result with rows: "Query Executed." is for a statement without rows or a
    // result without any row.
    bool hasRows() const { return rows > 0; }
};

// Runs the statement and hands its rows to the view. With a row limit, reading stops
// after that many rows; `restricted` tells whether a further row followed. A stop
// while a result is read gives Cancelled; so does the server's "interrupted" answer
// to a stop. A statement without rows that ends before the stop reaches the server
// keeps its true outcome: it has done its work.
StatementResult runStatement(DbConnection& connection, std::string_view statement, StatementView& view,
                             std::optional<std::size_t> rowLimit = std::nullopt);

// A statement the user typed, on a connection whose default database is `database`.
// One that empties or drops raw.raw, a month table or their database (see
// emptiesOrDropsCalls) runs holding raw.raw, after what a killed run left beside it is
// settled; when another writer holds raw.raw or a leftover needs a person's decision,
// it is not sent and the outcome is Failed with the refusal (DbException when the
// settling itself fails). Every other statement runs as runStatement runs it.
StatementResult runTypedStatement(DbConnection& connection, std::string_view statement, const std::string& database,
                                  StatementView& view, std::optional<std::size_t> rowLimit = std::nullopt);

// The end of a statement the server or the connection refused: Cancelled when the
// user had asked to stop or the server says it was interrupted, else Failed with the
// server's number; its text goes with either.
StatementResult failedStatement(const DbException& error, bool stopped);

// The query window's outcome line: "  N Rows Affected " after rows, "  Query Executed.
// N Rows Affected " after a statement without rows, "Query Cancelled" after a stop;
// nothing for a failure, which leaves the line as it was.
std::optional<std::string> queryOutcomeText(const StatementResult& result);
inline constexpr const char* kQueryCancelled = "Query Cancelled";

}  // namespace tevra
