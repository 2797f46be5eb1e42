#pragma once
// The face of a task-list run on the command line (make-cdr, special-services): errors
// on stderr at once, the task table and then the information messages (the closing
// message last) on stdout; Ctrl-C as the Stop button.

#include "cdrtables/period_selection.h"
#include "cdrtables/task_runner.h"
#include "cli/interrupt.h"
#include "cli/progress_line.h"
#include "session/session.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tevra::cli {

class CliRunnerView : public RunnerView {
public:
    void rowChanged(int, const TaskRow&) override {}
    // The two status panels and the time the step has taken, live on a terminal.
    void showProgress(const std::string& panel1, const std::string& panel2) override;
    void showMessage(MessageIcon icon, const std::string& title, const std::string& text) override;
    // The command opens no viewer; it names the workbook instead.
    void openFile(const std::string& path) override;

    void printOutcome(const TaskList& tasks) const;
    // The server's own progress of the run's statements on the line (see ProgressLine).
    void watchServer(const SignIn& signIn, unsigned long connectionId) { progress_.watchServer(signIn, connectionId); }
    // A critical message means the month is not what was asked for, even when the run
    // then ends normally (the month's table missing or already there, a CUG report
    // not written).
    bool showedCritical() const { return showedCritical_; }

private:
    std::vector<std::string> information_;
    bool showedCritical_ = false;
    mutable ProgressLine progress_;
};

// "1-8,10" gives rows 1 to 8 and 10. Throws std::invalid_argument naming a bad piece.
std::set<int> parseRows(const std::string& text, int rowCount);
// --month, --year and --tasks of a run: the period checked and the rows ticked as the
// --tasks text says (unchanged without one). False after a message on stderr.
bool choosePeriodAndTasks(const std::string& month, const std::string& year, const std::optional<std::string>& tasks,
                          PeriodSelection& period, TaskList& rows);

// Runs the pipeline, whose statements go to `connection`, with Ctrl-C as the window's
// Stop button: the first asks it to stop and cancels the statement the server is
// running for it; a second ends the program at once.
template <class Pipeline>
RunOutcome runStoppable(Pipeline& pipeline, const DbConnection& connection) {
    InterruptWatch watch(session().signIn(), connection, [&pipeline] { pipeline.requestStop(); });
    return pipeline.run();
}

}  // namespace tevra::cli
