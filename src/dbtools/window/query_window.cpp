#include "dbtools/window/query_window.h"

#include "dbtools/result_workbook.h"
#include "platform/work_folder.h"
#include "platform/workbook.h"
#include "session/session.h"
#include "ui/icons.h"
#include "ui/message_box.h"
#include "ui/show_file.h"
#include "ui/window_state.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

namespace tevra::ui {

namespace {

QString qText(const std::string& text) { return QString::fromStdString(text); }

// The spreadsheet picture: a double-click copies the grid.
class SpreadsheetPicture : public QLabel {
public:
    SpreadsheetPicture(std::function<void()> copy, QWidget* parent) : QLabel(parent), copy_(std::move(copy)) {}

protected:
    void mouseDoubleClickEvent(QMouseEvent*) override { copy_(); }

private:
    std::function<void()> copy_;
};

}  // namespace

mdiQ::mdiQ(HistoryStore& store, QWidget* parent)
    : ToolWindow(QStringLiteral("mdiQ"), QStringLiteral("Query Result"), parent), store_(store),
      grid_(ResultTableModel::Captions::SerialAndUpperCase) {
    // The controls must exist before Load, which fills List1 with the stored statements.
    buildControls();
    Load();
    // The next statement can start once the run's thread is gone.
    connect(&run_, &WorkerRun::finished, this, [this] {
        // This serves a finished copy as well as a statement. After a copy the statement controls
        // are already hidden and Stop disabled, so the call changes nothing there.
        showRunning(false);
        emit runFinished();
    });
    resize(1000, 640);
}

mdiQ::~mdiQ() = default;

void mdiQ::buildControls() {
    auto* top = new QHBoxLayout;
    Image1 = new SpreadsheetPicture([this] { CopyToSpreadsheet(); }, this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(toolbarPicture(Picture::ExportData, 24));
    Image1->setToolTip(QStringLiteral("Export Data To Excel"));
    pbExcel = new QProgressBar(this);
    pbExcel->setObjectName(QStringLiteral("pbExcel"));
    pbExcel->setRange(0, 100);
    pbExcel->setVisible(false);
    top->addWidget(Image1);
    top->addWidget(pbExcel, 1);
    top->addStretch();
    body()->addLayout(top);

    lvQR = new QTableView(this);
    lvQR->setObjectName(QStringLiteral("lvQR"));
    lvQR->setModel(&grid_);
    lvQR->setWordWrap(false);
    lvQR->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvQR->verticalHeader()->setVisible(false);
    // Rows of one fixed height: a million of them cost no measuring.
    lvQR->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    lvQR->verticalHeader()->setDefaultSectionSize(lvQR->fontMetrics().height() + 6);
    // The grid, the line and the history list all send their key presses through eventFilter,
    // which tells them apart by the watched object.
    lvQR->installEventFilter(this);
    // The grid takes most of the height; the history below it can be given more.
    historySplitter = new QSplitter(Qt::Vertical, this);
    historySplitter->setObjectName(QStringLiteral("historySplitter"));
    historySplitter->setChildrenCollapsible(false);
    auto* results = new QWidget(historySplitter);
    auto* resultsLayout = new QVBoxLayout(results);
    resultsLayout->setContentsMargins(0, 0, 0, 0);
    resultsLayout->addWidget(lvQR, 1);
    body()->addWidget(historySplitter, 1);

    lblRpt = new QLabel(this);
    lblRpt->setObjectName(QStringLiteral("lblRpt"));
    QFont bold = lblRpt->font();
    bold.setBold(true);
    lblRpt->setFont(bold);
    resultsLayout->addWidget(lblRpt);

    auto* line = new QHBoxLayout;
    txtQ = new QLineEdit(this);
    txtQ->setObjectName(QStringLiteral("txtQ"));
    txtQ->setToolTip(QStringLiteral("Type Query Here"));
    txtQ->installEventFilter(this);
    pbRun = new QProgressBar(this);
    pbRun->setObjectName(QStringLiteral("pbRun"));
    // An empty range makes Qt draw a busy indicator, as the number of rows to come is not known.
    pbRun->setRange(0, 0);
    pbRun->setMaximumWidth(120);
    lblRun = new QLabel(this);
    lblRun->setObjectName(QStringLiteral("lblRun"));
    cmdStop = new QPushButton(QStringLiteral("Stop"), this);
    cmdStop->setObjectName(QStringLiteral("cmdStop"));
    cmdStop->setToolTip(QStringLiteral("Cancel the running statement (Esc)"));
    line->addWidget(txtQ, 1);
    line->addWidget(lblRun);
    line->addWidget(pbRun);
    line->addWidget(cmdStop);
    resultsLayout->addLayout(line);
    showRunning(false);

    List1 = new QListWidget(historySplitter);
    List1->setObjectName(QStringLiteral("List1"));
    List1->setToolTip(QStringLiteral("Query History Window"));
    List1->installEventFilter(this);
    // List1 was created as a child of the splitter before this point. Adding both widgets
    // explicitly fixes their order, results at index 0 and history at index 1, on which the
    // stretch factors and sizes below rely.
    historySplitter->addWidget(results);
    historySplitter->addWidget(List1);
    historySplitter->setStretchFactor(0, 1);
    historySplitter->setStretchFactor(1, 0);
    // Four statements of history at first; the grid gets the rest.
    const int historyHeight = List1->fontMetrics().height() * 4 + 2 * List1->frameWidth() + 8;
    historySplitter->setSizes({QWIDGETSIZE_MAX / 2, historyHeight});

    connect(cmdStop, &QPushButton::clicked, this, [this] { worker_.stop(); });
    connect(List1, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        List1->setCurrentItem(item);
        recallEntry();
    });
    // A semicolon typed or pasted is dropped: the line holds one statement.
    connect(txtQ, &QLineEdit::textEdited, this, [this](const QString& text) {
        // textEdited reports only edits by the user, so the setText below does not call this
        // again, and statements recalled from the history do not pass through here.
        if (!text.contains(QLatin1Char(';'))) return;
        // The cursor moves back by the number of semicolons removed to its left. With "ab;c" and
        // the cursor at 3, one is removed, so it lands at 2, between b and c of "abc". It is
        // computed first because setText moves the cursor to the end.
        const int cursor =
            txtQ->cursorPosition() - static_cast<int>(text.left(txtQ->cursorPosition()).count(QLatin1Char(';')));
        txtQ->setText(QString(text).remove(QLatin1Char(';')));
        txtQ->setCursorPosition(cursor);
    });
}

void mdiQ::Load() {
    history_ = QueryHistory(store_.load());
    showHistory();
    const Rgb& colour = sharedWindowState().titleColour;
    setTitleColour(QColor(colour.red, colour.green, colour.blue));
}

// A history that cannot be saved is reported but does not keep the window open; the answer depends
// on the run alone.
bool mdiQ::unloadWindow() {
    if (auto problem = store_.save(history_.entries()))
        messageBox(this, MessageIcon::Critical, QString(), qText(*problem));
    return run_.unloadWhenDone();
}

// Rebuilds the whole list in the order of the history entries, so a row number is also an index
// into history_. A negative selection leaves no row chosen.
void mdiQ::showHistory(int selected) {
    List1->clear();
    for (const std::string& entry : history_.entries()) List1->addItem(qText(entry));
    if (selected >= 0) List1->setCurrentRow(selected);
}

// Returning true swallows the key, so the widget itself never sees it. Other events and keys go to
// the base class and keep their usual effect.
bool mdiQ::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return ToolWindow::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (watched == txtQ) {
        switch (key) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            runFromLine();
            return true;
        case Qt::Key_Escape:
            stopOrClear();
            return true;
        case Qt::Key_Up:
            // history_ holds the recall position, so repeated presses walk further back.
            // runFromLine resets that position after a run.
            txtQ->setText(qText(history_.recallOlder()));
            return true;
        case Qt::Key_Down:
            txtQ->setText(qText(history_.recallNewer()));
            return true;
        default:
            break;
        }
    } else if (watched == lvQR) {
        // Esc stops a run from the grid too, where the rows are being looked at.
        if (key == Qt::Key_Escape && run_.running()) {
            worker_.stop();
            return true;
        }
    } else if (watched == List1) {
        switch (key) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            recallEntry();
            return true;
        case Qt::Key_Delete:
            deleteEntry();
            return true;
        case Qt::Key_Escape:
            stopOrClear();
            return true;
        default:
            break;
        }
    }
    return ToolWindow::eventFilter(watched, event);
}

void mdiQ::showEvent(QShowEvent* event) {
    ToolWindow::showEvent(event);
    txtQ->setFocus();
}

void mdiQ::stopOrClear() {
    if (run_.running())
        worker_.stop();
    else
        txtQ->clear();
}

void mdiQ::recallEntry() {
    if (QListWidgetItem* item = List1->currentItem()) txtQ->setText(item->text());
    txtQ->setFocus();
}

void mdiQ::deleteEntry() {
    const int row = List1->currentRow();
    // An item can be current without being selected, so Delete removes an entry only when it is
    // visibly marked.
    if (row < 0 || List1->currentItem() == nullptr || !List1->currentItem()->isSelected()) return;
    std::optional<std::size_t> next = history_.remove(static_cast<std::size_t>(row));
    // remove returns the index to select next, or nothing, which becomes the -1 that showHistory
    // takes as no selection.
    showHistory(next ? static_cast<int>(*next) : -1);
}

// While a statement runs, Enter does nothing: the line keeps what is typed.
void mdiQ::runFromLine() {
    if (run_.running()) return;
    const std::string text = txtQ->text().toStdString();
    // The statement enters the history before it is run, so one the server rejects, or one typed
    // without a connection, can still be recalled and corrected although the line is cleared
    // below.
    history_.addRun(text);
    showHistory();
    lastStatement_ = text;
    runLastStatement();
    history_.resetCursor();
    txtQ->clear();
}

void mdiQ::runLastStatement() {
    if (lastStatement_.empty()) return;
    if (!session().connected()) {
        messageBox(this, MessageIcon::Critical, QString(), QStringLiteral("No Database Connection"));
        return;
    }
    StatementHandlers handlers;
    handlers.resultStarts = [this](const std::vector<std::string>& fields, const std::vector<bool>& binary) {
        grid_.clear();
        pendingFields_ = fields;
        pendingBinary_ = binary;
    };
    handlers.rowsArrived = [this](ResultRows&& rows) { onRowsArrived(std::move(rows)); };
    handlers.finished = [this](const StatementResult& result, const std::string& database) {
        onStatementFinished(result, database);
    };
    if (!worker_.start({lastStatement_, session().signIn(), database_, std::nullopt}, std::move(handlers))) return;
    // What the previous statement gave is not shown while the next one runs; it comes
    // back when the server rejects that one.
    shelvedGrid_ = grid_.takeContents();
    shelvedOutcome_ = lblRpt->text();
    lblRpt->clear();
    showRunning(true);
}

// The columns appear with the first rows: a result without rows leaves the grid empty.
void mdiQ::onRowsArrived(ResultRows&& rows) {
    // Read before setColumns, which would make the test false; both the columns and the width
    // adjustment belong to the first batch only. Measuring again for each batch would move the
    // columns while the user reads.
    const bool first = grid_.columnCount() == 0;
    if (first) grid_.setColumns(pendingFields_, pendingBinary_);
    grid_.appendRows(rows);
    // Columns as wide as their captions and the first rows.
    if (first) lvQR->resizeColumnsToContents();
    // %L1 writes the number with the locale's digit grouping, for example 12,345 in English.
    lblRun->setText(QStringLiteral("%L1 rows").arg(grid_.rowCount()));
}

void mdiQ::onStatementFinished(const StatementResult& result, const std::string& database) {
    database_ = database;
    ResultTableModel::Contents shelved = std::move(shelvedGrid_);
    shelvedGrid_ = ResultTableModel::Contents{QStringList(), ResultRows(), {}};
    if (auto line = queryOutcomeText(result)) {
        // A statement cancelled before its first row leaves the previous result shown.
        if (result.outcome == RunOutcome::Cancelled && grid_.columnCount() == 0) {
            grid_.restoreContents(std::move(shelved));
            lvQR->resizeColumnsToContents();
        }
        lblRpt->setText(qText(*line));
        return;
    }
    // A failure keeps what the grid held before, or what was filled so far.
    if (grid_.columnCount() == 0) {
        grid_.restoreContents(std::move(shelved));
        lvQR->resizeColumnsToContents();
        lblRpt->setText(shelvedOutcome_);
    }
    messageBox(this, MessageIcon::Critical, QString(), qText(result.outcome.text()));
}

void mdiQ::showRunning(bool running) {
    cmdStop->setEnabled(running);
    pbRun->setVisible(running);
    lblRun->setVisible(running);
    if (running) lblRun->setText(QStringLiteral("Running"));
}

void mdiQ::CopyToSpreadsheet() {
    // The worker reads grid_ directly during a copy. It does not change meanwhile because
    // runFromLine also returns while run_ is busy.
    if (run_.running()) return;
    if (grid_.rowCount() == 0) {
        messageBox(this, MessageIcon::Critical, QString(), QLatin1String(kNothingToSave));
        return;
    }
    std::filesystem::path path;
    try {
        path = freshWorkbookPath(ensureWorkFolder());
    } catch (const std::exception& error) {
        messageBox(this, MessageIcon::Critical, QString(), QString::fromLocal8Bit(error.what()));
        return;
    }
    // Stored before the thread starts, since onCopyFinished reads it to name and show the file.
    lastWorkbook_ = path;
    // Override cursors form a stack, so this one needs exactly one restore, made in
    // onCopyFinished.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    pbExcel->setValue(0);
    pbExcel->setVisible(true);
    WorkerRun& run = run_;
    run_.start([this, &run, path] {
        std::string error;
        WorkbookCopy copy;
        try {
            copy = copyToWorkbook(grid_, path, [this, &run](int percent) {
                // The percentage is captured by value because a posted update may run after this
                // callback has returned. 100 is not posted: onCopyFinished hides the bar instead.
                if (percent < 100) run.bridge().post([this, percent] { pbExcel->setValue(percent); });
            });
        } catch (const std::exception& failure) {
            // The exception ends here and travels on as text, so the completion call below is made
            // after a failure too and the cursor and progress bar are put back.
            error = failure.what();
        }
        // Capturing the locals by reference relies on call waiting until the window has taken it,
        // unlike post.
        run.bridge().call([&] { onCopyFinished(error, copy.cut, copy.rowsWritten); });
    });
}

void mdiQ::onCopyFinished(const std::string& error, bool cut, long long rows) {
    pbExcel->setVisible(false);
    QApplication::restoreOverrideCursor();
    const QString path = QString::fromStdString(lastWorkbook_.string());
    if (!error.empty()) {
        messageBox(this, MessageIcon::Critical, QString(), qText(error));
    } else {
        if (cut) {
            messageBox(this, MessageIcon::Information, QString(),
                       QStringLiteral("A sheet holds no more rows: the first %L1 rows are in %2.").arg(rows).arg(path));
        }
        showFileOrSayWhere(this, lastWorkbook_.string(), QStringLiteral("The workbook"));
    }
}

}  // namespace tevra::ui
