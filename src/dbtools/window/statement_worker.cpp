#include "dbtools/window/statement_worker.h"

#include "session/cancel.h"
#include "session/try_execute.h"
#include "ui/message_box.h"
#include "ui/worker_run.h"

namespace tevra::ui {

namespace {

// The statement's face on the worker: every call waits for the window to take it, but
// a message, which is posted: no box holds the statement up.
class BridgedView : public StatementView {
public:
    BridgedView(WorkerRun& run, QWidget* window, StatementHandlers& handlers)
        : run_(run), window_(window), handlers_(handlers) {}

    void resultStarts(const std::vector<std::string>& fieldNames, const std::vector<bool>& binaryFields) override {
        run_.bridge().call([this, &fieldNames, &binaryFields] { handlers_.resultStarts(fieldNames, binaryFields); });
    }
    void rowsArrived(ResultRows&& rows) override {
        run_.bridge().call([this, &rows] { handlers_.rowsArrived(std::move(rows)); });
    }
    bool stopRequested() const override { return run_.stopRequested(); }
    void showMessage(MessageIcon icon, const std::string& title, const std::string& text) override {
        run_.bridge().post([window = window_, icon, title, text] { messageBox(window, icon, title, text); });
    }

private:
    WorkerRun& run_;
    QWidget* window_;
    StatementHandlers& handlers_;
};

// A Stop's cancel still on its way when the statement ended may end this question
// instead: it is asked once more.
std::string defaultDatabase(DbConnection& connection) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            DbRecordset current;
            current.open("select database()", connection);
            return current.eof() ? std::string() : current.field(0).text();
        } catch (const DbException& failure) {
            if (failure.number() != kStatementInterrupted) break;
        }
    }
    return {};
}

}  // namespace

StatementWorker::StatementWorker(WorkerRun& run, QWidget* window) : run_(run), window_(window) {}

bool StatementWorker::start(StatementRequest request, StatementHandlers handlers) {
    if (run_.running()) return false;
    WorkerRun& run = run_;
    return run_.start([&run, window = window_, request = std::move(request), handlers = std::move(handlers)]() mutable {
        StatementResult result;
        std::string database = request.database;
        try {
            std::shared_ptr<DbConnection> connection = run.openRunConnection(request.signIn);
            // A database dropped since the window chose it: the statement runs without
            // a default one, and the server names what it then misses.
            if (!request.database.empty())
                (void)tryExecute(*connection, "use " + DbConnection::quoteName(request.database));
            // A stop that came while the connection was being opened found no
            // statement to end; it ends the run here.
            if (run.stopRequested()) {
                result.outcome = RunOutcome::Cancelled;
            } else {
                BridgedView view(run, window, handlers);
                result = runTypedStatement(*connection, request.statement, request.database, view, request.rowLimit);
            }
            database = defaultDatabase(*connection);
        } catch (const DbException& error) {
            result = failedStatement(error, run.stopRequested());
        }
        run.bridge().call([&] { handlers.finished(result, database); });
    });
}

void StatementWorker::stop() { run_.requestStop(); }

}  // namespace tevra::ui
