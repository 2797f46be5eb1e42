#pragma once
// The "CDR Table Maker" window: the month, the year and the area codes, the eleven
// task rows with their tick boxes, the dump choices and "Execute"/"Stop". The run is
// the CDR table pipeline of `tevra make-cdr`, carried out on a worker thread so that
// the window keeps painting while a long statement runs on the server; its message
// boxes wait for the user as they did when everything ran on one thread. The run
// opens a connection of its own with the session's sign-in, so the window's own
// statements never wait behind it, and a Disconnect or a new sign-in during the run
// leaves the run its connection until it ends.

#include "cdrtables/cdr_table_pipeline.h"
#include "cdrtables/run_clock.h"
#include "ui/tool_window.h"
#include "ui/worker_run.h"

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;
class QTreeWidget;

namespace tevra::ui {

class mdiMKCDR : public ToolWindow {
    Q_OBJECT
public:
    // `clock` gives the date the window opens on (the month before it is selected).
    explicit mdiMKCDR(QWidget* parent = nullptr);
    explicit mdiMKCDR(const Clock& clock, QWidget* parent = nullptr);
    ~mdiMKCDR() override;

    // "X" does nothing while a run goes on.
    bool canHide() const override { return !running(); }
    // While a run goes on the window stays alive and deletes itself when the run ends.
    bool unloadWindow() override;

    // True from "Execute" until the run has finished.
    bool running() const { return worker_.running(); }
    // Status panels 1 and 2.
    QString levelText() const;
    QString activityText() const;

signals:
    void runFinished();

private:
    class RunView;

    void buildControls();
    QWidget* buildSelectionLine();
    QWidget* buildTaskList();
    QWidget* buildBottomLine();
    void Load(const Clock& clock);
    void showRow(int number, const TaskRow& row);
    void showProgress(const QString& level, const QString& activity);

    void onCheckAll(bool ticked);
    void onGo();
    void startRun();
    CdrTableOptions runOptions() const;
    void lockChoices(bool locked);
    void showRunMessage(MessageIcon icon, const QString& title, const QString& text);
    void onRunFinished();

    QLabel* lblMonth;
    QComboBox* Combo1;
    QLabel* lblYear;
    QComboBox* Combo2;
    QLabel* lblAreaCodes;
    QLineEdit* Text1;
    QTreeWidget* LV;
    QCheckBox* Check1;
    QLabel* lblDump;
    QComboBox* comDump;
    QCheckBox* chkFilterDump;
    QPushButton* cmdGo;
    QStatusBar* sbRpt;
    QLabel* sbPanel1;
    QLabel* sbPanel2;

    std::unique_ptr<RunView> view_;
    std::unique_ptr<CdrTablePipeline> pipeline_;
    // Last: it goes first, waiting for a run that still uses the members above.
    WorkerRun worker_{this};
};

}  // namespace tevra::ui
