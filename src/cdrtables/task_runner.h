#pragma once
// The task-list runner shared by the pipeline windows: it runs one statement per task
// row, keeps the rows' status, start time and duration, logs every event to the run
// log, and carries the stop flag the face sets while the run goes on.

#include "cdrtables/run_clock.h"
#include "cdrtables/runner_view.h"
#include "cdrtables/task_list.h"
#include "platform/program.h"
#include "platform/whole_file.h"
#include "session/cancel.h"

#include <atomic>
#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace tevra {

class DbConnection;
class DbException;

// A run ends through the end of run (RunOutcome::Completed, or Cancelled when a Stop
// was seen, with the closing message), or through the failure path (Failed, with the
// failure text that was shown and logged).

inline constexpr const char* kEndOfProcessing = "********** E N D of PROCESSING **********";
inline constexpr const char* kTasksCompleted = "Requested Tasks Completed";
inline constexpr const char* kTaskCancelled = "Task cancelled by User";
inline constexpr const char* kStoppedByUser = "Stopped By User";

// One run-log line: date and time each in a field of 14 characters padded with
// blanks on the right (a longer value pushes the next field to the next multiple of
// 14 columns), then the message, then CR LF.
std::string formatLogLine(std::string_view date, std::string_view time, std::string_view message);

// The ignore policy: a failing statement is passed over. False when one failed. A
// statement that Stop cancelled is no failure to pass over: it ends the step as it
// is thrown on.
bool ignoringFailure(const std::function<void()>& statements);

class TaskRunner;
// The number of rows `query` returns on the run's connection, under the ignore policy:
// 0 when it fails.
int rowCountIgnoringFailure(TaskRunner& runner, const char* query);

class TaskRunner {
public:
    TaskRunner(DbConnection& connection, RunnerView& view, TaskList tasks, std::string logPath,
               Clock clock = systemClock());
    ~TaskRunner();
    TaskRunner(const TaskRunner&) = delete;
    TaskRunner& operator=(const TaskRunner&) = delete;

    DbConnection& connection() { return connection_; }
    RunnerView& view() { return view_; }
    const TaskList& tasks() const { return tasks_; }
    bool ticked(int row) const { return tasks_.row(row).ticked; }

    // Start of a run: starts the run log (openLog), clears the stop flag, sets the
    // button to "Stop", lets input through once, logs "Initialising List View
    // Window", resets every row to "Pending" and shows the hourglass.
    void startRun();
    // Starts the run log beside its file; startRun does this first. The log takes the
    // place of the previous run's log when the run ends, whatever its outcome, so two
    // runs never mix their lines and a run refused before it starts (its lock taken
    // by another run) writes nothing into the log of the run that holds it. A run that
    // ends before it starts (a check that fails ahead of "Stop") opens the log alone, so
    // that its end line replaces the previous run's log.
    void openLog();
    // End of run: the end line, cleared panels, normal pointer, "Execute", the closing
    // message ("Task cancelled by User" or "Requested Tasks Completed"); closes the log.
    RunOutcome endRun();
    // The failure path: the text logged, cleared panels, the text shown with the
    // critical icon, normal pointer, "Execute", the log closed. Rows keep their state;
    // no end line.
    RunOutcome failRun(const std::string& text);
    // The end of a run that a failure broke off: a statement that Stop's cancel ended
    // (the server's "Query execution was interrupted" after a Stop click) is the stop
    // taking effect, and the run goes to its end as at a stop point; any other failure
    // takes the failure path.
    RunOutcome endAfterFailure(const std::exception& failure);

    // The Stop button: may be called from any thread while the run goes on. The click
    // is taken in at the run's next yield point, as a window that handles its input
    // only there would: it logs "Stopped By User" and sets the flag that the stop
    // points test. A click after the last yield point of a run is dropped.
    void requestStop() { stopClicked_ = true; }
    bool stopRequested() const { return stopRequested_.load(); }
    // A yield point: the face's yieldPoint, then a pending Stop click is taken in.
    void letInputThrough();

    // Runs the statement as the work of the row, or marks the row skipped when it is
    // not ticked. An empty caption becomes "Task ". A failing statement leaves the row
    // "Executing" and throws DbException to the step, whose policy decides.
    void runTask(int row, std::string_view statement, std::string_view caption);
    // The same for work of several statements that stands for one: logged, timed and
    // shown exactly as one statement would be.
    void runTask(int row, const std::function<void()>& work, std::string_view caption);
    // Status "Skipped", start time now, duration "0".
    void markSkipped(int row);
    // Status "Skipped" only: start time and duration stay empty.
    void markSkippedUntimed(int row);
    // Work timed inline by its step (several statements, a report): beginTimedTask sets
    // "Executing" and the start time, endTimedTask "Completed" and the duration.
    void beginTimedTask(int row);
    void endTimedTask(int row);

    // Appends one line to the open run log; a failure to write is ignored.
    void writeLogLine(std::string_view text);
    // Panel 1 "Level " + level, panel 2 the text.
    void showProgress(std::string_view level, std::string_view text);
    // Runs a statement outside any row (its failure is the caller's to handle).
    // Once Stop's cancel has ended a statement of the run, the run sends no further
    // statement: each gets the same interruption, so that a step cannot fall back on
    // another statement that waits again, and the stop takes effect at once.
    void execute(std::string_view statement);

    int secondsSinceMidnight() const;
    std::string currentTimeText() const;

private:
    void changeRow(int row, const std::function<void(TaskRow&)>& change);
    void closeLog();

    DbConnection& connection_;
    RunnerView& view_;
    TaskList tasks_;
    std::string logPath_;
    Clock clock_;
    std::atomic<bool> stopClicked_{false};
    std::atomic<bool> stopRequested_{false};
    bool cancelled_ = false;
    std::mutex logMutex_;
    std::unique_ptr<WholeFile> log_;
    std::string logFailure_;  // the first failed write of the log
    int startReading_ = 0;
};

}  // namespace tevra
