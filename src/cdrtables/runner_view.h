#pragma once
// What a pipeline run needs from its face: the window implements it with widgets, the
// CLI with lines on stdout and stderr, the tests with a recorder. The run calls it
// from the thread it runs on; a window hands each call over to its own thread.

#include "cdrtables/task_list.h"
#include "core/run_view.h"
#include "platform/program.h"
#include "session/session.h"

#include <string>

namespace tevra {

// Its messages (showMessage) carry the title "Tevra" unless the message names another.
class RunnerView : public RunView {
public:
    // A row of the task list changed (status, start time, duration or tick): repaint
    // it at once. `number` is the 1-based row number.
    virtual void rowChanged(int number, const TaskRow& row) = 0;
    // The two status panels: panel 1 "Level " + level, panel 2 the activity. Both
    // empty at the end of a run.
    virtual void showProgress(const std::string& panel1, const std::string& panel2) = 0;
    // The hourglass pointer over the window while a run goes on.
    virtual void setBusy(bool busy) { (void)busy; }
    // Show a finished file (the CUG report workbook) in the desktop's viewer.
    virtual void openFile(const std::string& path) { (void)path; }
    // The run's closing message ("Requested Tasks Completed", "Task cancelled by User"):
    // a box with the information icon and the program's title.
    virtual void showClosingMessage(const std::string& text) {
        showMessage(MessageIcon::Information, kProgramTitle, text);
    }
    // A report of the run is complete at `path` (the special services reports); the
    // window names it in its closing message.
    virtual void reportWritten(const std::string& path) { (void)path; }
    // A point at which the run takes in pending input: once at the start of a run, and
    // inside runTask just before each statement. A Stop pressed at any time is taken
    // in at the next of these points.
    virtual void yieldPoint() {}
};

}  // namespace tevra
