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

class Batcher {
public:
    Batcher(StatementView& view, std::size_t columns) : view_(view), batch_(columns) {}

    void add(const std::vector<std::optional<std::string_view>>& cells) {
        batch_.appendRow(cells);
        ++rows_;
        const std::size_t wanted = sent_ == 0 ? kFirstBatch : kBatch;
        if (batch_.rowCount() >= wanted || Clock::now() - lastSent_ >= kBatchPause) flush();
    }
    void flush() {
        if (batch_.empty()) return;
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

StatementOutcome runStatement(DbConnection& connection, std::string_view statement, StatementView& view,
                              std::optional<std::size_t> rowLimit) {
    DbRecordset result;
    try {
        result.open(statement, connection, DbFetch::Stream);
    } catch (const DbException& error) {
        return failedOutcome(error, view.stopRequested());
    }
    StatementOutcome outcome;
    view.resultStarts(result.fieldNames(), result.binaryFields());
    const auto columns = static_cast<std::size_t>(result.fieldCount());
    Batcher batcher(view, columns);
    std::vector<std::optional<std::string_view>> cells(columns);
    std::vector<DbField> fields(columns);
    try {
        for (; !result.eof(); result.moveNext()) {
            if (view.stopRequested()) {
                batcher.flush();
                outcome.kind = StatementOutcome::Kind::Cancelled;
                outcome.rows = batcher.rows();
                return outcome;
            }
            if (rowLimit && static_cast<std::size_t>(batcher.rows()) == *rowLimit) {
                outcome.restricted = true;
                break;
            }
            for (std::size_t i = 0; i < columns; ++i) {
                fields[i] = result.field(static_cast<int>(i));
                const auto& value = fields[i].value();
                cells[i] = value ? std::optional<std::string_view>(*value) : std::nullopt;
            }
            batcher.add(cells);
        }
    } catch (const DbException& error) {
        batcher.flush();
        StatementOutcome broken = failedOutcome(error, view.stopRequested());
        broken.rows = batcher.rows();
        return broken;
    }
    batcher.flush();
    outcome.rows = batcher.rows();
    // A result's count is the rows it gave, whether they came at once or one by one.
    outcome.affectedRows = columns > 0 ? outcome.rows : result.affectedRows();
    outcome.kind = outcome.rows > 0 ? StatementOutcome::Kind::Rows : StatementOutcome::Kind::Executed;
    if (columns > 0 && view.stopRequested()) outcome.kind = StatementOutcome::Kind::Cancelled;
    return outcome;
}

StatementOutcome failedOutcome(const DbException& error, bool stopped) {
    StatementOutcome outcome;
    if (stopped || error.number() == kStatementInterrupted) {
        outcome.kind = StatementOutcome::Kind::Cancelled;
        return outcome;
    }
    outcome.kind = StatementOutcome::Kind::Failed;
    outcome.errorNumber = error.number();
    outcome.error = error.what();
    return outcome;
}

std::optional<std::string> queryOutcomeText(const StatementOutcome& outcome) {
    switch (outcome.kind) {
    case StatementOutcome::Kind::Rows:
        return "  " + std::to_string(outcome.affectedRows) + " Rows Affected ";
    case StatementOutcome::Kind::Executed:
        return "  Query Executed. " + std::to_string(outcome.affectedRows) + " Rows Affected ";
    case StatementOutcome::Kind::Cancelled:
        return std::string(kQueryCancelled);
    case StatementOutcome::Kind::Failed:
        break;
    }
    return std::nullopt;
}

StatementOutcome runTypedStatement(DbConnection& connection, std::string_view statement, const std::string& database,
                                   StatementView& view, std::optional<std::size_t> rowLimit) {
    std::optional<SettledRaw> settled;
    if (emptiesOrDropsCalls(statement, database)) {
        try {
            settled.emplace(connection);
        } catch (const DbException&) {
            throw;
        } catch (const std::runtime_error& refusal) {
            StatementOutcome refused;
            refused.kind = StatementOutcome::Kind::Failed;
            refused.error = refusal.what();
            return refused;
        }
    }
    return runStatement(connection, statement, view, rowLimit);
}

}  // namespace tevra
