#pragma once
// A tool window whose work runs off the UI thread: what every such window shares is
// said once here. The window keeps its WorkerRun as its last member, so that it goes
// first (see WorkerRun), and hands it over in its constructor.

#include "core/message.h"
#include "ui/tool_window.h"
#include "ui/worker_run.h"

#include <QString>

#include <string>
#include <vector>

namespace tevra::ui {

class RunWindow : public ToolWindow {
    Q_OBJECT
public:
    using ToolWindow::ToolWindow;

    // While a run goes on the window stays alive and deletes itself when it ends.
    bool unloadWindow() override;
    // Shown again by ShowForm while its run still goes on: the window of that run.
    bool takeBack() override { return run_->keepWhenDone(); }
    // True from the start of a run until it has ended. Kept for the tests: each window
    // shows its run in its own way (a Stop, a disabled button, a status line).
    bool running() const { return run_->running(); }

signals:
    // The run has ended and the window shows its outcome.
    void runFinished();

protected:
    // From the constructor of the window, which owns `run`.
    void holdRun(WorkerRun& run) { run_ = &run; }

    // No message box stops a run: what it has to say while it goes on waits here (on
    // the window's thread) and is shown once, in order, when the run has ended.
    void sayAtEnd(MessageIcon icon, const QString& title, const QString& text);
    // The same from the run's worker thread: handed over to the window's thread.
    void sayAtEndFromRun(MessageIcon icon, const std::string& title, const std::string& text);
    void showWhatTheRunSaid();
    // The same in one box, for a run that may say many things (a file gone, another
    // unreadable): one message as it is, several after a line that counts them, each
    // in a paragraph of its own, so that a long list scrolls in the box's details area.
    // The box takes the gravest icon among them.
    void showWhatTheRunSaidTogether();
    // How many messages wait for the run's end.
    int waitingToBeSaid() const { return static_cast<int>(said_.size()); }

private:
    struct Said {
        MessageIcon icon;
        QString title;
        QString text;
    };

    WorkerRun* run_ = nullptr;
    std::vector<Said> said_;
};

}  // namespace tevra::ui
