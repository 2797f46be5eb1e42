#pragma once
// One statement of a database tool window run on the window's WorkerRun: a connection
// of its own is opened for the run with the session's sign-in, the rows go to the
// window in batches as they arrive (each batch waits until the window has taken the
// one before, so rows never pile up in between), and Stop asks the server over a second
// short connection to end the statement (KILL QUERY). The session's connection is never
// touched, so it serves on whatever happens to the run.

#include "dbtools/statement_run.h"
#include "session/db.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace tevra::ui {

class WorkerRun;

struct StatementRequest {
    std::string statement;
    SignIn signIn;
    // The default database the run's connection starts in (empty: none).
    std::string database;
    std::optional<std::size_t> rowLimit;
};

// Called on the window's thread.
struct StatementHandlers {
    std::function<void(const std::vector<std::string>& fieldNames, const std::vector<bool>& binaryFields)> resultStarts;
    std::function<void(ResultRows&& rows)> rowsArrived;
    // With the default database the connection was left in (a USE in the statement).
    std::function<void(const StatementResult& result, const std::string& database)> finished;
};

class StatementWorker {
public:
    // `window` shows the statement's messages.
    StatementWorker(WorkerRun& run, QWidget* window);

    // False, doing nothing, while a run goes on.
    bool start(StatementRequest request, StatementHandlers handlers);
    // Stop: the flag, and KILL QUERY for the running statement.
    void stop();

private:
    WorkerRun& run_;
    QWidget* window_;
};

}  // namespace tevra::ui
