/*
 * Lets the user browse the server: databases on the left, and on tabs the tables of the chosen one
 * with the rows, structure and keys of the chosen table. A choice is first written to the shared
 * window state, from which the titles, the statements and the empty and drop commands are then
 * derived. Rows are read by a worker, one read at a time; a newer wish waits in pendingFill_ and
 * starts when the stopped read has ended. Structure and keys are read directly on the window's
 * thread. After an object was emptied or dropped, ShowAfterChange throws away what is shown of it.
 */
#include "dbtools/window/explorer_window.h"

#include "dbtools/window/empty_drop.h"
#include "session/session.h"
#include "ui/icons.h"
#include "ui/message_box.h"
#include "ui/window_host.h"
#include "ui/window_state.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QShortcut>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace tevra::ui {

namespace {

QString qText(const std::string& text) { return QString::fromStdString(text); }

// Images of il16: 1 database, 2 general table, 3 CDR table.
QIcon databaseIcon() { return QIcon(toolbarPicture(Picture::NewDatabase, 16)); }
QIcon tableIcon(TableKind kind) {
    return QIcon(toolbarPicture(kind == TableKind::Cdr ? Picture::MakeCdrTable : Picture::NewTable, 16));
}

QLabel* boldLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

// The two boxes of the row window take digits only.
QLineEdit* digitBox(const QString& text, int maxLength, QWidget* parent) {
    // The validator accepts an empty box too, so readers of the text must cope with that. A
    // maxLength of 0 leaves Qt's own limit in place.
    auto* box = new QLineEdit(text, parent);
    box->setAlignment(Qt::AlignRight);
    box->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), box));
    if (maxLength > 0) box->setMaxLength(maxLength);
    // Room for twelve digits and a little frame: with digits 7 pixels wide, 7 * 12 + 12 = 96
    // pixels at most.
    box->setMaximumWidth(box->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 12 + 12);
    return box;
}

const char* const kDataState = "lblDataState";

// Every column as wide as its caption and its widest text.
void fitColumns(QTreeWidget* list) {
    for (int column = 0; column < list->columnCount(); ++column) list->resizeColumnToContents(column);
}

}  // namespace

mdiExp::mdiExp(WindowHost& host, QWidget* parent)
    : ToolWindow(QStringLiteral("mdiExp"), QStringLiteral("MySQL"), parent), host_(host),
      dataModel_(ResultTableModel::Captions::AsNamed), structureModel_(ResultTableModel::Captions::AsNamed),
      indexModel_(ResultTableModel::Captions::AsNamed) {
    setTitleColour(QColor(sharedWindowState().titleColour.red, sharedWindowState().titleColour.green,
                          sharedWindowState().titleColour.blue));
    buildControls();
    // Takes the start values from the boxes, which buildControls has just made, so that the first
    // table chosen already has a row window before Go is ever pressed.
    rowWindow_ = readRowWindow(txtStartValue->text().toStdString(), txtRange->text().toStdString());
    // The end of one read is where a waiting one begins. dataFilled is emitted only when nothing
    // waits, so a listener hears of the last read and not of those given up for it.
    connect(&run_, &WorkerRun::finished, this, [this] {
        if (!pendingFill_) {
            emit dataFilled();
            return;
        }
        std::string statement = std::move(*pendingFill_);
        // Emptied before the start, or the end of the next read would find the same statement and
        // run it again.
        pendingFill_.reset();
        startDataFill(statement);
    });
    resize(1000, 600);
    InitExplorer();
}

mdiExp::~mdiExp() = default;

void mdiExp::buildControls() {
    lblMP = boldLabel(QString(), this);
    lblMP->setObjectName(QStringLiteral("lblMP"));
    lblMP->setAlignment(Qt::AlignCenter);
    body()->addWidget(lblMP);

    auto* Frame1 = new QSplitter(Qt::Horizontal, this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    auto* left = new QWidget(Frame1);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    lblDBName = boldLabel(QString(), left);
    lblDBName->setObjectName(QStringLiteral("lblDBName"));
    ListView1 = new QListWidget(left);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setIconSize(QSize(16, 16));
    leftLayout->addWidget(lblDBName);
    leftLayout->addWidget(ListView1, 1);

    auto* right = new QWidget(Frame1);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    frmRange = buildRowWindow();
    rightLayout->addWidget(frmRange);
    SSTab1 = new QTabWidget(right);
    SSTab1->setObjectName(QStringLiteral("SSTab1"));
    lvTables = new QTreeWidget(SSTab1);
    lvTables->setObjectName(QStringLiteral("lvTables"));
    lvTables->setRootIsDecorated(false);
    lvTables->setUniformRowHeights(true);
    lvTables->setHeaderLabels({QStringLiteral("Table Name"), QStringLiteral("Records"), QStringLiteral("Type"),
                               QStringLiteral("Created Date"), QStringLiteral("Modified Date")});
    // Mouse events of an item view go to its viewport, not to the view itself, so the filter has
    // to sit there to see them.
    lvTables->viewport()->installEventFilter(this);
    fitColumns(lvTables);
    lvData = buildGrid(&dataModel_, "lvData");
    lvStruc = buildGrid(&structureModel_, "lvStruc");
    lvIndex = buildGrid(&indexModel_, "lvIndex");
    SSTab1->addTab(lvTables, QStringLiteral("Tables"));
    SSTab1->addTab(lvData, QStringLiteral("Data"));
    SSTab1->addTab(lvStruc, QStringLiteral("Structure"));
    SSTab1->addTab(lvIndex, QStringLiteral("Index"));
    rightLayout->addWidget(SSTab1, 1);
    Frame1->addWidget(left);
    Frame1->addWidget(right);
    Frame1->setStretchFactor(1, 1);
    Frame1->setSizes({220, 780});
    body()->addWidget(Frame1, 1);
    // The row window keeps its room on the other tabs: the tab row never moves under
    // the pointer.
    QSizePolicy keepRoom = frmRange->sizePolicy();
    keepRoom.setRetainSizeWhenHidden(true);
    frmRange->setSizePolicy(keepRoom);
    // The Tables tab comes first and has no use for the row window; onTabChanged shows it once the
    // Data tab is in front.
    frmRange->setVisible(false);

    // A single click also sets the title and turns to the Tables tab; a double-click runs the same
    // choice once more but leaves both alone.
    connect(ListView1, &QListWidget::itemClicked, this, [this] { onDatabaseClick(true); });
    connect(ListView1, &QListWidget::itemDoubleClicked, this, [this] { onDatabaseClick(false); });
    // The table itself is chosen by the mouse release in eventFilter, so this only has to bring
    // its rows to the front.
    connect(lvTables, &QTreeWidget::itemDoubleClicked, this, [this] { SSTab1->setCurrentIndex(DataTab); });
    connect(SSTab1, &QTabWidget::currentChanged, this, &mdiExp::onTabChanged);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Esc stops the reading only while the focus is in this window or one of its children;
    // elsewhere the key keeps its own meaning.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &mdiExp::onStop);
}

QWidget* mdiExp::buildRowWindow() {
    auto* frame = new QWidget(this);
    frame->setObjectName(QStringLiteral("frmRange"));
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(0, 0, 0, 0);
    lblDataState = new QLabel(frame);
    lblDataState->setObjectName(QLatin1String(kDataState));
    txtStartValue = digitBox(QStringLiteral("0"), 0, frame);
    txtStartValue->setObjectName(QStringLiteral("txtStartValue"));
    // Three digits cap the typed value at 999. In spite of the "To" between the boxes, this one is
    // used as a number of rows, not as the last row.
    txtRange = digitBox(QStringLiteral("100"), 3, frame);
    txtRange->setObjectName(QStringLiteral("txtRange"));
    Command1 = new QPushButton(QStringLiteral("Go"), frame);
    Command1->setObjectName(QStringLiteral("Command1"));
    cmdStop = new QPushButton(QStringLiteral("Stop"), frame);
    cmdStop->setObjectName(QStringLiteral("cmdStop"));
    cmdStop->setToolTip(QStringLiteral("Cancel the reading of the rows (Esc)"));
    // Enabled by startDataFill and disabled again by onDataFinished, so it can be pressed only
    // while rows are being read.
    cmdStop->setEnabled(false);
    row->addWidget(lblDataState, 1);
    row->addWidget(txtStartValue);
    row->addWidget(new QLabel(QStringLiteral("To"), frame));
    row->addWidget(txtRange);
    row->addWidget(Command1);
    row->addWidget(cmdStop);
    connect(Command1, &QPushButton::clicked, this, &mdiExp::onGo);
    connect(txtStartValue, &QLineEdit::returnPressed, this, &mdiExp::onGo);
    connect(txtRange, &QLineEdit::returnPressed, this, &mdiExp::onGo);
    connect(cmdStop, &QPushButton::clicked, this, &mdiExp::onStop);
    return frame;
}

QTableView* mdiExp::buildGrid(ResultTableModel* model, const char* name) {
    auto* grid = new QTableView(SSTab1);
    grid->setObjectName(QLatin1String(name));
    grid->setModel(model);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setWordWrap(false);
    grid->verticalHeader()->setVisible(false);
    // With a fixed height, rows need not be measured as batches arrive. A font 16 pixels high
    // gives rows of 22.
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);
    return grid;
}

bool mdiExp::fillingData() const { return run_.running(); }

bool mdiExp::unloadWindow() {
    // These buttons act on what is chosen here, so they go off with the window;
    // UpdateEmptyDropCommands sets them again when a database or table is chosen.
    for (const char* tooltip : {"Empty Table", "Drop Database", "Drop Table"}) {
        if (QAction* button = host_.toolbarButton(QLatin1String(tooltip))) button->setEnabled(false);
    }
    return run_.unloadWhenDone();
}

// Each step feeds the next: the filled list gives the current database, its tables give the
// current table, and the commands are set last because they depend on both. A server without
// databases leaves both names empty. Without a connection nothing is touched.
void mdiExp::InitExplorer() {
    if (!session().connected()) return;
    lblDBName->setText(qText(session().host()));
    ShowDBInfo();
    sharedWindowState().currentDatabase =
        ListView1->count() > 0 ? ListView1->item(0)->text().toStdString() : std::string();
    lblMP->setText(qText(sharedWindowState().currentDatabase));
    ShowTBInfo(qText(sharedWindowState().currentDatabase));
    sharedWindowState().currentTable = firstTable();
    UpdateEmptyDropCommands(host_);
}

std::string mdiExp::firstTable() const {
    return lvTables->topLevelItemCount() > 0 ? lvTables->topLevelItem(0)->text(0).toStdString() : std::string();
}

void mdiExp::ShowDBInfo() {
    if (!session().connected()) return;
    ListView1->clear();
    for (const std::string& name : readDatabases(session().connection())) {
        // Giving the list as parent also appends the item and hands it over, so clear() deletes it
        // later; the table items below work the same way.
        auto* item = new QListWidgetItem(databaseIcon(), qText(name), ListView1);
        item->setToolTip(qText(name));
    }
}

void mdiExp::ShowTBInfo(const QString& database) {
    if (!session().connected()) return;
    lvTables->clear();
    for (const TableInfo& table : readTables(session().connection(), database.toStdString())) {
        auto* item = new QTreeWidgetItem(
            lvTables, QStringList{qText(table.name), qText(table.records), QLatin1String(tableKindText(table.kind)),
                                  qText(table.created), qText(table.modified)});
        item->setIcon(0, tableIcon(table.kind));
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    }
    fitColumns(lvTables);
}

// Flag 0 empties just the three grids and keeps the lists of databases and tables; any other value
// empties those as well.
void mdiExp::ClearLVs(int flag) {
    if (flag != 0) {
        ListView1->clear();
        lvTables->clear();
    }
    dataModel_.clear();
    structureModel_.clear();
    indexModel_.clear();
}

void mdiExp::ShowAfterChange(const QString& database, bool databaseDropped) {
    // After a drop of the database there are no tables left to read, so the table list is only
    // emptied. After a change to a table the database list still holds, and just the tables are
    // read again.
    if (databaseDropped) {
        ShowDBInfo();
        lvTables->clear();
    } else {
        ShowTBInfo(database);
    }
    // Rows still being read are of what is gone.
    pendingFill_.reset();
    // The waiting statement is dropped along with the running read; otherwise the end of this read
    // would start it and fill the grid again.
    worker_.stop();
    ClearLVs(0);
    lblMP->setText(qText(sharedWindowState().currentDatabase));
    SSTab1->setCurrentIndex(TablesTab);
}

void mdiExp::onDatabaseClick(bool updateView) {
    if (!session().connected() || ListView1->currentItem() == nullptr) return;
    const QString database = ListView1->currentItem()->text();
    sharedWindowState().currentDatabase = database.toStdString();
    ShowTBInfo(database);
    // Must follow ShowTBInfo: firstTable reads the list on screen, which would otherwise still be
    // that of the previous database.
    sharedWindowState().currentTable = firstTable();
    UpdateEmptyDropCommands(host_);
    if (!updateView) return;
    lblMP->setText(database);
    SSTab1->setCurrentIndex(TablesTab);
}

// Which button chose a table decides whether the context menu follows.
bool mdiExp::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lvTables->viewport()) {
        if (event->type() == QEvent::MouseButtonPress) {
            // Only remembered here. The choice waits for the release, and onTableChosen then needs
            // to know whether the right button made it.
            lastButton_ = static_cast<QMouseEvent*>(event)->button();
        } else if (event->type() == QEvent::MouseButtonRelease) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // What lies under the pointer at the release counts, not what was pressed. A release
            // on the empty room below the rows leaves the chosen table as it is.
            QTreeWidgetItem* item = lvTables->itemAt(mouse->position().toPoint());
            if (item != nullptr) {
                lvTables->setCurrentItem(item);
                onTableChosen();
            }
        }
    }
    // The event is passed on, so the list still does its own selecting and double-click handling.
    return ToolWindow::eventFilter(watched, event);
}

void mdiExp::onTableChosen() {
    if (!session().connected()) return;
    QTreeWidgetItem* item = lvTables->currentItem();
    // Stored before anything else, since the command states, the title and all three statements
    // below are built from it.
    sharedWindowState().currentTable = item != nullptr ? item->text(0).toStdString() : std::string();
    if (sharedWindowState().currentTable.empty()) return;
    if (lvTables->topLevelItemCount() == 0) {
        sharedWindowState().currentTable.clear();
        lblMP->setText(QStringLiteral("No Tables Found"));
        ClearLVs(0);
        return;
    }
    UpdateEmptyDropCommands(host_);
    const std::string& database = sharedWindowState().currentDatabase;
    const std::string& table = sharedWindowState().currentTable;
    lblMP->setText(qText(database + "." + table));
    // Returns at once while the worker reads. The two calls after it hold up the window until
    // structure and keys are there, so these can be complete while rows still arrive.
    fillData();
    fillOnUiThread(describeStatement(database, table), structureModel_);
    fillOnUiThread(showKeysStatement(database, table), indexModel_);
    // popup() does not wait for an answer, so the rows go on arriving while the menu is open.
    if (lastButton_ == Qt::RightButton) showTablesMenu();
}

void mdiExp::showTablesMenu() {
    QMenu* menu = host_.contextMenu();
    if (menu == nullptr) return;
    // UpdateEmptyDropCommands shows or hides two other entries of the menu but not this one, so it
    // is hidden here before each showing over a table.
    if (QAction* dropDatabase = host_.menuCommand(QStringLiteral("PopDDB"))) dropDatabase->setVisible(false);
    menu->popup(QCursor::pos());
}

void mdiExp::chooseDatabase(const QString& name) {
    const QList<QListWidgetItem*> found = ListView1->findItems(name, Qt::MatchExactly);
    if (found.isEmpty()) return;
    ListView1->setCurrentItem(found.first());
    // Setting the current item does not emit itemClicked, so the handler is called directly. An
    // unknown name has already returned above and changes nothing.
    onDatabaseClick(true);
}

void mdiExp::chooseTable(const QString& name) {
    const QList<QTreeWidgetItem*> found = lvTables->findItems(name, Qt::MatchExactly);
    if (found.isEmpty()) return;
    lvTables->setCurrentItem(found.first());
    // Without this, a right click made earlier would still be remembered and the context menu
    // would open for a choice made by code.
    lastButton_ = Qt::LeftButton;
    onTableChosen();
}

void mdiExp::showTab(Tab tab) { SSTab1->setCurrentIndex(tab); }

void mdiExp::onTabChanged(int index) { frmRange->setVisible(index == DataTab); }

void mdiExp::onGo() {
    rowWindow_ = readRowWindow(txtStartValue->text().toStdString(), txtRange->text().toStdString());
    // An empty box stands for its default, and shows it.
    txtStartValue->setText(QString::number(rowWindow_.start));
    txtRange->setText(QString::number(rowWindow_.count));
    // The boxes are tidied and the new row window is kept even when there is nothing to read yet;
    // it then applies to the next table chosen.
    if (!session().connected() || sharedWindowState().currentTable.empty()) return;
    fillData();
}

void mdiExp::fillData() {
    startDataFill(
        selectRowsStatement(sharedWindowState().currentDatabase, sharedWindowState().currentTable, rowWindow_));
}

void mdiExp::startDataFill(const std::string& statement) {
    if (!session().connected()) {
        messageBox(this, MessageIcon::Critical, QString(), QStringLiteral("No Database Connection"));
        return;
    }
    // Say A is being read when B and then C are chosen: B is stored and A is told to stop, then C
    // overwrites B. When A ends, C is read and B never is.
    if (run_.running()) {
        // The rows of the table chosen last are the ones wanted.
        pendingFill_ = statement;
        worker_.stop();
        return;
    }
    lblDataState->setText(QStringLiteral("Reading rows..."));
    cmdStop->setEnabled(true);
    // The handlers hold a plain pointer to this window and touch its widgets, so they have to be
    // called on the window's thread and the window must outlive the read.
    StatementHandlers handlers;
    handlers.resultStarts = [this](const std::vector<std::string>& fields, const std::vector<bool>& binary) {
        dataModel_.setColumns(fields, binary);
    };
    handlers.rowsArrived = [this](ResultRows&& rows) {
        // Asked before the rows are appended, since afterwards the count no longer tells whether
        // this was the first batch. Later batches leave the widths alone, so columns do not jump
        // while the user reads.
        const bool first = dataModel_.rowCount() == 0;
        dataModel_.appendRows(rows);
        // Columns as wide as their captions and the first rows.
        if (first) lvData->resizeColumnsToContents();
    };
    handlers.finished = [this](const StatementResult& result, const std::string&) { onDataFinished(result); };
    worker_.start({statement, session().signIn(), std::string(), kExplorerRowLimit}, std::move(handlers));
}

void mdiExp::onDataFinished(const StatementResult& result) {
    cmdStop->setEnabled(false);
    // A read given up for a newer table ends as Cancelled too; its text is replaced by "Reading
    // rows..." as soon as the waiting read starts.
    lblDataState->setText(result.outcome == RunOutcome::Cancelled ? QLatin1String(kQueryCancelled) : QString());
    // When a newer read is waiting, the failure concerns a table the user has already left, so no
    // message interrupts.
    if (result.outcome == RunOutcome::Failed && !pendingFill_)
        messageBox(this, MessageIcon::Critical, QString(), qText(result.outcome.text()));
    else if (result.restricted)
        messageBox(this, MessageIcon::Critical, QString(), QLatin1String(kRowLimitMessage));
}

void mdiExp::onStop() {
    // Esc can come at any time, the button only during a read, hence the check. This merely asks
    // for the stop; the window changes once onDataFinished is called.
    if (run_.running()) worker_.stop();
}

// Structure and keys are short statements for the window's own connection.
void mdiExp::fillOnUiThread(const std::string& statement, ResultTableModel& model) {
    // Writes straight into the model, which is allowed because runStatement calls it on the
    // window's own thread. It lives only for this call, so plain references are enough.
    class ModelView : public StatementView {
    public:
        ModelView(ResultTableModel& model, QWidget* window) : model_(model), window_(window) {}
        void resultStarts(const std::vector<std::string>& fields, const std::vector<bool>& binary) override {
            model_.setColumns(fields, binary);
        }
        void rowsArrived(ResultRows&& rows) override { model_.appendRows(rows); }
        // A short statement on the window's thread: a message is shown at once.
        void showMessage(MessageIcon icon, const std::string& title, const std::string& text) override {
            messageBox(window_, icon, title, text);
        }

    private:
        ResultTableModel& model_;
        QWidget* window_;
    } view(model, this);
    // Blocks until the whole result is in the model, so the columns can be fitted right after it.
    // The model's address decides which grid that is: structureModel_ belongs to lvStruc, and the
    // other caller passes indexModel_ for lvIndex.
    StatementResult result = runStatement(session().connection(), statement, view, kExplorerRowLimit);
    (&model == &structureModel_ ? lvStruc : lvIndex)->resizeColumnsToContents();
    if (result.outcome == RunOutcome::Failed)
        messageBox(this, MessageIcon::Critical, QString(), qText(result.outcome.text()));
    else if (result.restricted)
        messageBox(this, MessageIcon::Critical, QString(), QLatin1String(kRowLimitMessage));
}

}  // namespace tevra::ui
