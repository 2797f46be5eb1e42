#pragma once
// The "Month Audit" window: the month and year, "Audit"/"Stop", the summary, a line
// chart of the calls per exchange and day with the flagged days marked, the table of
// every exchange and day, and the calls of a flagged day when it is clicked (in the
// chart or in the table). The audit runs on a worker with a connection of its own;
// Stop cancels the statement it waits for. It writes WORK/<table>_audit.xlsx too.
// Opened again while its run goes on, it is that run's window.

#include "audit/month_audit.h"
#include "cdrtables/run_clock.h"
#include "ui/run_window.h"
#include "ui/worker_run.h"

#include <memory>
#include <optional>

class QChartView;
class QComboBox;
class QLabel;
class QPushButton;
class QStandardItemModel;
class QTableView;

namespace tevra::ui {

class mdiAudit : public RunWindow {
    Q_OBJECT
public:
    explicit mdiAudit(QWidget* parent = nullptr);
    explicit mdiAudit(const Clock& clock, QWidget* parent = nullptr);
    ~mdiAudit() override;

    bool canHide() const override { return !running(); }
    // Lists the calls of one exchange on one day (as a click on a flagged day does).
    void showDay(const std::string& exchange, int day);

private:
    class View;

    void onCommand();
    void startAudit();
    void startDayList(const std::string& exchange, int day);
    // On the worker: the workbook of a completed audit written, then the audit shown.
    void showWritten(const MonthAudit& audit);
    // On the worker: a failure's box, answered before the run ends, and the summary cleared.
    void showFailure(const std::string& text);
    void showAudit(const MonthAudit& audit, const std::string& workbook);
    void drawChart(const MonthAudit& audit);
    void showCalls(const AuditCheck& calls);
    void onRunFinished();

    QComboBox* Combo1;
    QComboBox* Combo2;
    QPushButton* cmdGo;
    QLabel* lblSummary;
    QLabel* lblVerdict;
    QChartView* chart_;
    QTableView* lvDays;
    QStandardItemModel* days_;
    QLabel* lblCalls;
    QTableView* lvCalls;
    QStandardItemModel* calls_;
    // The audit shown, once a run has ended well.
    std::optional<MonthAudit> audit_;
    std::unique_ptr<View> view_;
    // Last, so that it goes first: the worker is waited for before the rest goes.
    WorkerRun run_{this};
};

}  // namespace tevra::ui
