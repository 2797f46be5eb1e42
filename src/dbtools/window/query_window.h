#pragma once
// mdiQ, the query window: one statement at a time typed into the line, run on a
// worker thread over a connection of its own while the window repaints; its rows fill
// the grid in batches as they arrive, with no limit on their number, and Esc or
// "Stop" cancels it on the server. The history of statements is kept in a file
// between openings; the grid can be copied into a workbook.

#include "dbtools/query_history.h"
#include "dbtools/result_table_model.h"
#include "dbtools/window/statement_worker.h"
#include "ui/tool_window.h"
#include "ui/worker_run.h"

#include <filesystem>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QSplitter;
class QTableView;

namespace tevra::ui {

class mdiQ : public ToolWindow {
    Q_OBJECT
public:
    explicit mdiQ(HistoryStore& store = historyStore(), QWidget* parent = nullptr);
    ~mdiQ() override;

    // Writes the history file; a run still going keeps the window alive until it ends.
    bool unloadWindow() override;

    // True while a statement runs or the grid is copied. Kept for the tests: the two
    // runs show differently (Stop beside the line, the copy's progress bar).
    bool running() const { return run_.running(); }

    // Copy to spreadsheet (double-click on the spreadsheet picture).
    void CopyToSpreadsheet();

signals:
    // A statement's run or a copy has ended.
    void runFinished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The window is there to type statements: it opens with the focus on the line.
    void showEvent(QShowEvent* event) override;

private:
    void buildControls();
    void Load();
    void showHistory(int selected = -1);
    void runFromLine();
    void runLastStatement();
    void onRowsArrived(ResultRows&& rows);
    void onStatementFinished(const StatementResult& result, const std::string& database);
    void onCopyFinished(const std::string& error, bool cut, long long rows);
    void recallEntry();
    void deleteEntry();
    void stopOrClear();
    void showRunning(bool running);

    HistoryStore& store_;
    QLabel* Image1;
    QProgressBar* pbExcel;
    QTableView* lvQR;
    QLabel* lblRpt;
    QLineEdit* txtQ;
    QPushButton* cmdStop;
    QProgressBar* pbRun;
    QLabel* lblRun;
    QSplitter* historySplitter;
    QListWidget* List1;

    ResultTableModel grid_;
    QueryHistory history_;
    std::string lastStatement_;
    // The default database a USE left the last run's connection in; the next run's
    // connection starts there.
    std::string database_;
    std::vector<std::string> pendingFields_;
    std::vector<bool> pendingBinary_;
    // The last result and its outcome line, kept aside while the next statement runs.
    ResultTableModel::Contents shelvedGrid_;
    QString shelvedOutcome_;
    std::filesystem::path lastWorkbook_;
    WorkerRun run_{this};
    StatementWorker worker_{run_, this};
};

}  // namespace tevra::ui
