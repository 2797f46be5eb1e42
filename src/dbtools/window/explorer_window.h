#pragma once
// mdiExp, the "Database Explorer": the server's databases on the left; for the chosen
// database its tables, and for the chosen table its rows (a window of start and
// count), its structure and its indexes, on four tabs. Choosing a database or a table
// sets the session's current database and table, which the empty and drop commands of
// the main window act on; the explorer switches those commands on and off.
// The rows of the data tab are read on a worker thread with a connection of its own,
// so a slow table never freezes the window, and Esc or "Stop" cancels the reading.

#include "dbtools/explorer_data.h"
#include "dbtools/result_table_model.h"
#include "dbtools/window/statement_worker.h"
#include "ui/tool_window.h"
#include "ui/worker_run.h"

#include <memory>
#include <optional>
#include <string>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class QTableView;
class QTreeWidget;
class QWidget;

namespace tevra::ui {

class WindowHost;

class mdiExp : public ToolWindow {
    Q_OBJECT
public:
    explicit mdiExp(WindowHost& host, QWidget* parent = nullptr);
    ~mdiExp() override;

    bool unloadWindow() override;

    // Tab positions of SSTab1.
    enum Tab { TablesTab = 0, DataTab = 1, StructureTab = 2, IndexTab = 3 };

    // True while the rows of the data tab are being read (the screenshot tool waits on it).
    bool fillingData() const;

    // A click with the left button on the database or the table of that name.
    void chooseDatabase(const QString& name);
    void chooseTable(const QString& name);
    void showTab(Tab tab);

public slots:
    void InitExplorer();
    void ShowDBInfo();
    void ShowTBInfo(const QString& database);
    void ClearLVs(int flag);
    // After "Empty Table", "Drop Table" or "Drop Database" on `database`: the lists
    // are read again and nothing of what was emptied or dropped stays on show.
    void ShowAfterChange(const QString& database, bool databaseDropped);

signals:
    // The data tab has its rows (or its failure, or its cancel).
    void dataFilled();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    QWidget* buildRowWindow();
    QTableView* buildGrid(ResultTableModel* model, const char* name);
    // The first table of lvTables, empty when it lists none.
    std::string firstTable() const;
    void onDatabaseClick(bool updateView);
    void onTableChosen();
    void onTabChanged(int index);
    void onGo();
    void onStop();
    void fillData();
    void startDataFill(const std::string& statement);
    void onDataFinished(const StatementResult& result);
    void fillOnUiThread(const std::string& statement, ResultTableModel& model);
    void showTablesMenu();

    WindowHost& host_;
    QLabel* lblDBName;
    QListWidget* ListView1;
    QLabel* lblMP;
    QTabWidget* SSTab1;
    QTreeWidget* lvTables;
    QTableView* lvData;
    QTableView* lvStruc;
    QTableView* lvIndex;
    QWidget* frmRange;
    QLineEdit* txtStartValue;
    QLineEdit* txtRange;
    QPushButton* Command1;
    QPushButton* cmdStop;
    QLabel* lblDataState;

    ResultTableModel dataModel_;
    ResultTableModel structureModel_;
    ResultTableModel indexModel_;
    // The explorer's own row window, taken from the boxes at load and at "Go".
    RowWindow rowWindow_;
    Qt::MouseButton lastButton_ = Qt::NoButton;
    // A data fill asked for while another one is still being cancelled.
    std::optional<std::string> pendingFill_;
    WorkerRun run_{this};
    StatementWorker worker_{run_, this};
};

}  // namespace tevra::ui
