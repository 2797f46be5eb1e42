#include "cdrtables/task_runner.h"

#include "session/db.h"

namespace tevra {

namespace {

constexpr std::size_t kLogField = 14;

constexpr const char* kStatementInterruptedText = "Query execution was interrupted";

// A value of 10 characters gets 4 blanks and ends at column 14; one of 15 gives (15 + 13) / 14 = 2
// fields, so 13 blanks up to 28. A value of exactly 14 gets no blank. The empty value needs its
// own case, since the formula would give it width 0.
void appendField(std::string& line, std::string_view value) {
    line += value;
    std::size_t width = value.empty() ? kLogField : (value.size() + kLogField - 1) / kLogField * kLogField;
    line.append(width - value.size(), ' ');
}

}  // namespace

bool ignoringFailure(const std::function<void()>& statements) {
    try {
        statements();
        return true;
    } catch (const DbException& failure) {
        // Stop's interruption must reach endAfterFailure, so it is not turned into false here.
        // Exceptions other than DbException are not caught at all.
        if (isCancelledStatement(failure)) throw;
        return false;
    }
}

int rowCountIgnoringFailure(TaskRunner& runner, const char* query) {
    int count = 0;
    ignoringFailure([&] {
        DbRecordset rows;
        rows.open(query, &runner.connection());
        count = rows.recordCount();
        rows.close();
    });
    // The count is still 0 when open throws, but a failure of close comes after the assignment and
    // keeps the count already read.
    return count;
}

std::string formatLogLine(std::string_view date, std::string_view time, std::string_view message) {
    std::string line;
    appendField(line, date);
    appendField(line, time);
    line += message;
    line += "\r\n";
    return line;
}

TaskRunner::TaskRunner(DbConnection& connection, RunnerView& view, TaskList tasks, std::string logPath, Clock clock)
    : connection_(connection), view_(view), tasks_(std::move(tasks)), logPath_(std::move(logPath)),
      clock_(std::move(clock)) {}

// A run that ended by an exception still puts its log in place; the view may be gone,
// so nothing is shown.
TaskRunner::~TaskRunner() {
    // closeLog leaves log_ null, so a run that ended normally has nothing to do here. A log with a
    // failed write is not committed, and a failing commit is swallowed because a destructor must
    // not throw.
    if (!log_ || !logFailure_.empty()) return;
    try {
        log_->commit();
    } catch (const FileWriteError&) {
        // The previous log stays whole; with no view left, there is no one to tell.
    }
}

void TaskRunner::openLog() {
    std::lock_guard lock(logMutex_);
    try {
        log_ = std::make_unique<WholeFile>(logPath_);
    } catch (const FileWriteError& failure) {
        log_.reset();
        view_.showMessage(MessageIcon::Critical, kProgramTitle,
                          std::string(failure.what()) + ". The run is not logged.");
    }
}

void TaskRunner::startRun() {
    openLog();
    stopClicked_ = false;
    stopRequested_ = false;
    cancelled_ = false;
    view_.setRunning(true);
    letInputThrough();
    writeLogLine("Initialising List View Window");
    tasks_.resetStatus();
    for (int row = 1; row <= tasks_.size(); ++row) view_.rowChanged(row, tasks_.row(row));
    view_.setBusy(true);
}

RunOutcome TaskRunner::endRun() {
    writeLogLine(kEndOfProcessing);
    view_.showProgress("", "");
    view_.setBusy(false);
    view_.setRunning(false);
    bool cancelled = stopRequested_.load();
    view_.showClosingMessage(cancelled ? kTaskCancelled : kTasksCompleted);
    stopRequested_ = false;
    stopClicked_ = false;
    closeLog();
    return cancelled ? RunOutcome(RunOutcome::Cancelled, kTaskCancelled)
                     : RunOutcome(RunOutcome::Completed, kTasksCompleted);
}

RunOutcome TaskRunner::failRun(const std::string& text) {
    writeLogLine(text);
    // The step that failed is no longer running: its "- Running" panel goes.
    view_.showProgress("", "");
    view_.showMessage(MessageIcon::Critical, kProgramTitle, text);
    view_.setBusy(false);
    view_.setRunning(false);
    stopClicked_ = false;
    closeLog();
    return {RunOutcome::Failed, text};
}

RunOutcome TaskRunner::endAfterFailure(const std::exception& failure) {
    const auto* statement = dynamic_cast<const DbException*>(&failure);
    const bool stopped = stopClicked_.load() || stopRequested_.load();
    // Error 1317 alone is not enough: a statement killed on the server without a Stop click takes
    // the failure path.
    if (statement == nullptr || !isCancelledStatement(*statement) || !stopped) return failRun(failure.what());
    // The click may already have been taken in and logged at a yield point; the exchange writes
    // the line only if it is still pending.
    if (stopClicked_.exchange(false)) writeLogLine(kStoppedByUser);
    stopRequested_ = true;
    return endRun();
}

void TaskRunner::letInputThrough() {
    view_.yieldPoint();
    // Reading and clearing in one atomic step keeps a click that arrives in between from being
    // lost.
    if (stopClicked_.exchange(false)) {
        writeLogLine(kStoppedByUser);
        stopRequested_ = true;
    }
}

void TaskRunner::runTask(int row, std::string_view statement, std::string_view caption) {
    // The lambda holds only a view of the statement, which is enough because the work runs before
    // this call returns.
    runTask(
        row, [this, statement] { execute(statement); }, caption);
}

void TaskRunner::runTask(int row, const std::function<void()>& work, std::string_view caption) {
    std::string name = caption.empty() ? std::string("Task ") : std::string(caption);
    if (!ticked(row)) {
        markSkipped(row);
        writeLogLine(name + " - Skipped");
        return;
    }
    writeLogLine(name + " - Started");
    showProgress(std::to_string(row), name + " - Running");
    beginTimedTask(row);
    // A Stop taken in here only sets the flag; the work below still runs, and the calling step has
    // to test stopRequested.
    letInputThrough();
    work();
    endTimedTask(row);
    writeLogLine(name + " - Over");
}

void TaskRunner::markSkipped(int row) {
    std::string now = currentTimeText();
    changeRow(row, [&](TaskRow& task) {
        task.status = kStatusSkipped;
        task.startTime = now;
        task.duration = "0";
    });
}

void TaskRunner::markSkippedUntimed(int row) {
    changeRow(row, [](TaskRow& task) { task.status = kStatusSkipped; });
}

void TaskRunner::beginTimedTask(int row) {
    ClockReading reading = clock_();
    std::string now = timeText(reading);
    // The same reading gives the shown start time and the start of the duration. The qualification
    // is needed because the member function of that name hides the free one. There is one
    // startReading_, so timed tasks must not be nested.
    startReading_ = tevra::secondsSinceMidnight(reading);
    changeRow(row, [&](TaskRow& task) {
        task.status = kStatusExecuting;
        task.startTime = now;
    });
}

void TaskRunner::endTimedTask(int row) {
    std::string duration = formatDuration(elapsedSeconds(startReading_, secondsSinceMidnight()));
    changeRow(row, [&](TaskRow& task) {
        task.status = kStatusCompleted;
        task.duration = duration;
    });
}

void TaskRunner::writeLogLine(std::string_view text) {
    ClockReading now = clock_();
    std::string line = formatLogLine(shortDateText(now), timeText(now), text);
    std::lock_guard lock(logMutex_);
    if (!log_) return;
    try {
        log_->write(line);
    } catch (const FileWriteError& failure) {
        // The run goes on; its end says that the log is not whole.
        logFailure_ = failure.what();
    }
}

void TaskRunner::showProgress(std::string_view level, std::string_view text) {
    view_.showProgress("Level " + std::string(level), std::string(text));
}

void TaskRunner::execute(std::string_view statement) {
    // Throws the same error number as the server, so ignoringFailure passes it on instead of
    // letting the step continue.
    if (cancelled_) throw DbException(kStatementInterrupted, kStatementInterruptedText);
    try {
        connection_.execute(statement);
    } catch (const DbException& failure) {
        cancelled_ = isCancelledStatement(failure) && (stopClicked_.load() || stopRequested_.load());
        throw;
    }
}

int TaskRunner::secondsSinceMidnight() const { return tevra::secondsSinceMidnight(clock_()); }

std::string TaskRunner::currentTimeText() const { return timeText(clock_()); }

void TaskRunner::changeRow(int row, const std::function<void(TaskRow&)>& change) {
    change(tasks_.row(row));
    view_.rowChanged(row, tasks_.row(row));
}

void TaskRunner::closeLog() {
    std::string failure;
    {
        std::lock_guard lock(logMutex_);
        if (!log_) return;
        try {
            if (logFailure_.empty()) log_->commit();
        } catch (const FileWriteError& error) {
            logFailure_ = error.what();
        }
        log_.reset();
        // Moves the text out under the lock and leaves logFailure_ empty for the next run. The
        // message is shown after the lock is released, since writeLogLine needs the same
        // non-recursive mutex.
        failure.swap(logFailure_);
    }
    if (!failure.empty()) {
        view_.showMessage(MessageIcon::Critical, kProgramTitle,
                          failure + ". The run log " + logPath_ + " is left as the previous run wrote it.");
    }
}

}  // namespace tevra
