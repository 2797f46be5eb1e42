#pragma once
// What the two pipeline windows share: the month and year lists, the task list with
// its tick boxes, the run button "Execute"/"Stop", the two-panel status bar, and the
// run itself, carried out on a worker thread with a connection of its own so that the
// window keeps painting while a long statement runs on the server. The run's message
// boxes wait for the user as they did when everything ran on one thread; a Disconnect
// or a new sign-in during the run leaves the run its connection until it ends.

#include "cdrtables/period_selection.h"
#include "cdrtables/run_clock.h"
#include "cdrtables/runner_view.h"
#include "cdrtables/task_list.h"
#include "ui/run_window.h"

#include <functional>
#include <memory>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QStatusBar;
class QTreeWidget;

namespace tevra {
class DbConnection;
}

namespace tevra::ui {

class ElapsedLabel;

class TaskListWindow : public RunWindow {
    Q_OBJECT
public:
    ~TaskListWindow() override;

    // "X" does nothing while a run goes on.
    bool canHide() const override { return !running(); }

protected:
    TaskListWindow(const QString& name, const QString& title, QWidget* parent);

    // The line of the month and year lists; a window adds its own choices after them.
    QHBoxLayout* selectionLine() const { return selectionLine_; }
    // The line of the run button; a window puts its own choices in front of it.
    QHBoxLayout* bottomLine() const { return bottomLine_; }

    // Window load: the lists' items, the rows as given, and the month before the
    // current one.
    void loadTasks(const TaskList& tasks, const ClockReading& now);
    PeriodSelection period() const;
    // The ticks of the list into `tasks`.
    void readTicks(TaskList& tasks) const;
    void setAllTicked(bool ticked);

    // The Execute click: the window makes its pipeline with makePipeline on the run's
    // view and a connection that the worker opens with the session's sign-in.
    virtual void startRun() = 0;
    template <class Pipeline, class Options>
    void startPipeline(Options options) {
        auto connection = newRunConnection();
        auto pipeline = std::make_shared<Pipeline>(*connection, runView(), std::move(options));
        launch(
            connection, [pipeline] { pipeline->run(); }, [pipeline] { pipeline->requestStop(); }, pipeline);
    }
    // While a run goes on only "Stop" is acted on: the choices stay as the run took them.
    virtual void lockChoices(bool locked);

private:
    class RunView;

    QWidget* buildSelectionLine();
    QWidget* buildTaskList();
    QWidget* buildBottomLine();
    QStatusBar* buildStatusBar();
    void fitListWidth();
    void showRow(int number, const TaskRow& row);
    void showProgress(const QString& level, const QString& activity);
    // The run button reads "Stop" (true) or "Execute"; only a "Stop" click stops.
    void showRunning(bool running);
    void onGo();
    void onRunFinished();
    RunnerView& runView();
    static std::shared_ptr<DbConnection> newRunConnection();
    void launch(const std::shared_ptr<DbConnection>& connection, std::function<void()> run, std::function<void()> stop,
                std::shared_ptr<void> pipeline);

    QLabel* lblMonth;
    QComboBox* Combo1;
    QLabel* lblYear;
    QComboBox* Combo2;
    QTreeWidget* LV;
    QPushButton* cmdGo;
    QStatusBar* sbRpt;
    QLabel* sbPanel1;
    QLabel* sbPanel2;
    ElapsedLabel* runTime_;
    QHBoxLayout* selectionLine_;
    QHBoxLayout* bottomLine_;

    std::unique_ptr<RunView> view_;
    std::shared_ptr<void> pipeline_;
    bool stopShown_ = false;
    // Last: it goes first, waiting for a run that still uses the members above.
    WorkerRun worker_{this};
};

}  // namespace tevra::ui
