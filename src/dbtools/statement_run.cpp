/*
 * Runs one statement and streams its rows to a StatementView in batches. runTypedStatement first
 * settles what certain statements need and then calls runStatement, which reads the recordset row
 * by row through a Batcher. A DbException while opening or reading becomes a result through
 * failedStatement, and queryOutcomeText words the finished result for the user.
 */
#include "dbtools/statement_run.h"

#include "dbtools/database_objects.h"
#include "schema/raw_leftovers.h"
#include "session/cancel.h"
#include "session/db.h"

#include <chrono>

namespace tevra {

namespace {

using Clock = std::chrono::steady_clock;

// The first rows show at once; later ones go in larger batches, or after a pause.
constexpr std::size_t kFirstBatch = 200;
constexpr std::size_t kBatch = 8192;
constexpr auto kBatchPause = std::chrono::milliseconds(100);
// The clock is read every so many rows only: read for each row of a fast stream it
// costs about a tenth of the run.
constexpr long long kClockEvery = 64;

// Packs rows and hands them to the view in growing batches. The destructor sends nothing, so each
// way out of the read loop has to call flush() or the last rows are lost. rows() counts the rows
// added, including those not yet sent.
class Batcher {
public:
    Batcher(StatementView& view, std::size_t columns) : view_(view), batch_(columns) {}

    void add(const std::vector<std::optional<std::string_view>>& cells) {
        batch_.appendRow(cells);
        ++rows_;
        const std::size_t wanted = sent_ == 0 ? kFirstBatch : kBatch;
        // The count is tested first, and the clock only on each 64th row. If row 64 arrives 150 ms
        // after the start, the 64 rows go out although the first batch wants 200.
        if (batch_.rowCount() >= wanted || (rows_ % kClockEvery == 0 && Clock::now() - lastSent_ >= kBatchPause))
            flush();
    }
    void flush() {
        // Lets callers flush unconditionally: the view never receives an empty batch.
        if (batch_.empty()) return;
        // Read before batch_ is given away, so that the fresh batch has the same width.
        const std::size_t columns = batch_.columnCount();
        view_.rowsArrived(std::move(batch_));
        batch_ = ResultRows(columns);
        ++sent_;
        lastSent_ = Clock::now();
    }
    long long rows() const { return rows_; }

private:
    StatementView& view_;
    ResultRows batch_;
    long long rows_ = 0;
    int sent_ = 0;
    Clock::time_point lastSent_ = Clock::now();
};

}  // namespace

StatementResult runStatement(DbConnection& connection, std::string_view statement, StatementView& view,
                             std::optional<std::size_t> rowLimit) {
    DbRecordset result;
    try {
        result.open(statement, connection, DbFetch::Stream);
    } catch (const DbException& error) {
        // An error that arrives after the user asked to stop counts as a cancellation, whatever
        // its number.
        return failedStatement(error, view.stopRequested());
    }
    StatementResult ended;
    // The view hears of the columns once, before any rows, and not at all when opening failed.
    view.resultStarts(result.fieldNames(), result.binaryFields());
    const auto columns = static_cast<std::size_t>(result.fieldCount());
    Batcher batcher(view, columns);
    std::vector<std::optional<std::string_view>> cells(columns);
    try {
        for (; !result.eof(); result.moveNext()) {
            if (view.stopRequested()) {
                batcher.flush();
                ended.outcome = RunOutcome::Cancelled;
                ended.rows = batcher.rows();
                return ended;
            }
            // Tested only when a further row is present and before it is added. With a limit of
            // 100, a result of exactly 100 rows ends unrestricted, while one of 101 delivers 100
            // and is marked restricted.
            if (rowLimit && static_cast<std::size_t>(batcher.rows()) == *rowLimit) {
                ended.restricted = true;
                break;
            }
            // The row's values as the stream holds them: the batch takes its one copy.
            for (std::size_t i = 0; i < columns; ++i) {
                const std::optional<std::string>& value = result.cell(static_cast<int>(i));
                // These are views into the current row, so the batch must copy them before
                // moveNext() goes on.
                cells[i] = value ? std::optional<std::string_view>(*value) : std::nullopt;
            }
            batcher.add(cells);
        }
    } catch (const DbException& error) {
        // Rows read before the failure still reach the view, so the count reported below matches
        // what it was given.
        batcher.flush();
        StatementResult broken = failedStatement(error, view.stopRequested());
        broken.rows = batcher.rows();
        return broken;
    }
    batcher.flush();
    ended.rows = batcher.rows();
    // A result's count is the rows it gave, whether they came at once or one by one.
    ended.affectedRows = columns > 0 ? ended.rows : result.affectedRows();
    // A statement without columns has already done its work by now, so a late stop request does
    // not turn it into Cancelled.
    const bool stopped = columns > 0 && view.stopRequested();
    ended.outcome = stopped ? RunOutcome::Cancelled : RunOutcome::Completed;
    return ended;
}

StatementResult failedStatement(const DbException& error, bool stopped) {
    StatementResult ended;
    if (stopped || error.number() == kStatementInterrupted) {
        ended.outcome = {RunOutcome::Cancelled, error.what()};
        return ended;
    }
    ended.outcome = {RunOutcome::Failed, error.what()};
    // Set for real failures only; a cancelled statement keeps the default number.
    ended.errorNumber = error.number();
    return ended;
}

std::optional<std::string> queryOutcomeText(const StatementResult& result) {
    switch (result.outcome.kind()) {
    case RunOutcome::Completed:
        if (result.hasRows()) return "  " + std::to_string(result.affectedRows) + " Rows Affected ";
        return "  Query Executed. " + std::to_string(result.affectedRows) + " Rows Affected ";
    case RunOutcome::Cancelled:
        return std::string(kQueryCancelled);
    case RunOutcome::Failed:
        break;
    }
    return std::nullopt;
}

StatementResult runTypedStatement(DbConnection& connection, std::string_view statement, const std::string& database,
                                  StatementView& view, std::optional<std::size_t> rowLimit) {
    // Declared outside the block so that it lives until runStatement has returned, not just until
    // the check is over.
    std::optional<SettledRaw> settled;
    if (emptiesOrDropsCalls(statement, database)) {
        try {
            settled.emplace(connection);
        } catch (const DbException&) {
            // This handler must stay ahead of the next one: database errors go on to the caller,
            // while any other runtime_error becomes a Failed result and the statement is not sent.
            throw;
        } catch (const std::runtime_error& refusal) {
            StatementResult refused;
            refused.outcome = {RunOutcome::Failed, refusal.what()};
            return refused;
        }
    }
    return runStatement(connection, statement, view, rowLimit);
}

}  // namespace tevra
