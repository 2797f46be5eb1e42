#pragma once
// The "System DB Check" window: the list of every check of the system databases, their
// tables and columns, "Check" and "Repair". A face over SystemTablesCheck. Check and
// Repair run on a worker thread with a connection of their own: a repair that rebuilds
// a large table copies its rows while the window keeps painting.

#include "refdata/system_tables_check.h"
#include "ui/run_window.h"

#include <memory>

class QLabel;
class QPushButton;
class QTreeWidget;

namespace tevra::ui {

class RunProgress;

class mdiChkDB : public RunWindow {
    Q_OBJECT
public:
    explicit mdiChkDB(QWidget* parent = nullptr);
    ~mdiChkDB() override;

private:
    class CheckView;

    void clearRows();
    void addRow(const CheckRow& row);
    void showSummary(bool stopped);
    void startRun(bool repair);
    void onRunFinished();

    QLabel* lblSummary;
    RunProgress* progress_;
    QTreeWidget* lvChk;
    QPushButton* Command2;
    QPushButton* Command1;
    // What the last check said about "Repair", applied when its run has ended.
    bool repairWanted_ = false;
    // The last check or repair ended on a failed statement (not a finding).
    bool failed_ = false;
    // The rows of the last check, for the summary above the list.
    int checked_ = 0;
    QStringList missing_;
    std::unique_ptr<CheckView> view_;
    // Used by the worker only while a run goes on; keeps the last check's rows for Repair.
    std::unique_ptr<SystemTablesCheck> check_;
    // Last, so that it goes first: the worker is waited for before the rest goes.
    WorkerRun run_{this};
};

}  // namespace tevra::ui
