#include "cdrtables/window/task_list_window.h"

#include "cdrtables/task_runner.h"
#include "platform/work_folder.h"
#include "session/db.h"
#include "session/session.h"
#include "ui/message_box.h"
#include "ui/run_progress.h"
#include "ui/show_file.h"
#include "ui/status_panels.h"
#include "ui/stop_cancel.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QTreeWidget>

#include <algorithm>
#include <exception>

namespace tevra::ui {

namespace {

enum Column { TaskColumn, StatusColumn, StartColumn, DurationColumn };

QString qText(const std::string& text) { return QString::fromStdString(text); }

void fillList(QComboBox* list, const std::vector<std::string>& items) {
    for (const std::string& item : items) list->addItem(qText(item));
}

}  // namespace

// The run's face on the worker thread: every change is carried over to the window's
// thread. Calls that arrive after the run has gone hold only the window.
class TaskListWindow::RunView : public RunnerView {
public:
    RunView(TaskListWindow& window, UiThreadBridge& bridge) : window_(window), bridge_(bridge) {}

    void rowChanged(int number, const TaskRow& row) override {
        bridge_.post([window = &window_, number, row] { window->showRow(number, row); });
    }
    void showProgress(const std::string& panel1, const std::string& panel2) override {
        bridge_.post([window = &window_, level = qText(panel1), activity = qText(panel2)] {
            window->showProgress(level, activity);
        });
    }
    // Said when the run has ended, so that no row waits for an OK.
    void showMessage(MessageIcon icon, const std::string& title, const std::string& text) override {
        window_.sayAtEndFromRun(icon, title, text);
    }
    // The closing message says where the run's reports went.
    void showClosingMessage(const std::string& text) override {
        bridge_.post([window = &window_, shown = qText(text) + reportList()] {
            window->sayAtEnd(MessageIcon::Information, QString::fromLatin1(kProgramTitle), shown);
        });
    }
    void reportWritten(const std::string& path) override { reports_.push_back(path); }
    void setBusy(bool busy) override { postBusyCursor(bridge_, &window_, busy); }
    void setRunning(bool running) override {
        bridge_.post([window = &window_, running] { window->showRunning(running); });
    }
    // The report is handed to the viewer without holding up the run; where nothing
    // shows it, the run's end says where it is.
    void openFile(const std::string& path) override {
        bridge_.post([window = &window_, path] {
            const QString note = showFileOrNote(path, QStringLiteral("The CUG report"));
            if (!note.isEmpty()) window->sayAtEnd(MessageIcon::Information, QString(), note);
        });
    }

private:
    QString reportList() const {
        if (reports_.empty()) return QString();
        QString list = QStringLiteral("\r\n\r\nReports written:");
        for (const std::string& path : reports_) list += QStringLiteral("\r\n") + qText(path);
        return list;
    }

    TaskListWindow& window_;
    UiThreadBridge& bridge_;
    // Only the run's thread adds and reads these.
    std::vector<std::string> reports_;
};

TaskListWindow::TaskListWindow(const QString& name, const QString& title, QWidget* parent)
    : RunWindow(name, title, parent) {
    holdRun(worker_);
    body()->addWidget(buildSelectionLine());
    body()->addWidget(buildTaskList(), 1);
    body()->addWidget(buildBottomLine());
    layout()->addWidget(buildStatusBar());
    connect(&worker_, &WorkerRun::finished, this, &TaskListWindow::onRunFinished);
}

TaskListWindow::~TaskListWindow() = default;

QWidget* TaskListWindow::buildSelectionLine() {
    auto* line = new QWidget(this);
    selectionLine_ = new QHBoxLayout(line);
    selectionLine_->setContentsMargins(0, 0, 0, 0);
    lblMonth = new QLabel("CDR Month", line);
    Combo1 = new QComboBox(line);
    Combo1->setObjectName("Combo1");
    lblYear = new QLabel("CDR Year", line);
    Combo2 = new QComboBox(line);
    Combo2->setObjectName("Combo2");
    selectionLine_->addWidget(lblMonth);
    selectionLine_->addWidget(Combo1);
    selectionLine_->addSpacing(12);
    selectionLine_->addWidget(lblYear);
    selectionLine_->addWidget(Combo2);
    selectionLine_->addSpacing(12);
    return line;
}

QWidget* TaskListWindow::buildTaskList() {
    LV = new QTreeWidget(this);
    LV->setObjectName("LV");
    LV->setColumnCount(4);
    LV->setHeaderLabels({"Task", "Status", "Start Time", "Duration"});
    LV->setRootIsDecorated(false);
    LV->setUniformRowHeights(true);
    LV->setSelectionMode(QAbstractItemView::SingleSelection);
    LV->header()->setStretchLastSection(false);
    LV->header()->setSectionResizeMode(TaskColumn, QHeaderView::Stretch);
    // The status, time and duration columns take the width of their heading or their
    // widest text, whatever the font.
    for (int column : {StatusColumn, StartColumn, DurationColumn})
        LV->header()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    return LV;
}

QWidget* TaskListWindow::buildBottomLine() {
    auto* line = new QWidget(this);
    bottomLine_ = new QHBoxLayout(line);
    bottomLine_->setContentsMargins(0, 0, 0, 0);
    cmdGo = new QPushButton("Execute", line);
    cmdGo->setObjectName("cmdGo");
    // Enter never starts a run: after the closing message it would run the month
    // again. A click or Space does.
    cmdGo->setAutoDefault(false);
    cmdGo->setMinimumWidth(110);
    bottomLine_->addStretch(1);
    bottomLine_->addWidget(cmdGo);
    connect(cmdGo, &QPushButton::clicked, this, &TaskListWindow::onGo);
    return line;
}

QStatusBar* TaskListWindow::buildStatusBar() {
    const StatusPanels status = makeStatusPanels(this, "sbRpt", 90);
    sbRpt = status.bar;
    sbPanel1 = status.panel1;
    sbPanel2 = status.panel2;
    // The time the run has taken, beside the rows' own durations.
    runTime_ = new ElapsedLabel(this);
    sbRpt->addPermanentWidget(runTime_);
    return sbRpt;
}

void TaskListWindow::loadTasks(const TaskList& tasks, const ClockReading& now) {
    fillList(Combo1, monthItems());
    fillList(Combo2, yearItems(now.year));
    for (int number = 1; number <= tasks.size(); ++number) {
        auto* item = new QTreeWidgetItem(LV);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        showRow(number, tasks.row(number));
    }
    const PeriodSelection chosen = defaultPeriod(now);
    Combo1->setCurrentText(qText(chosen.monthText()));
    Combo2->setCurrentText(qText(chosen.yearText()));
    // Tab into the list shows where the focus is: on its first row.
    LV->setCurrentItem(LV->topLevelItem(0));
    fitListWidth();
}

// The list is never narrower than its widest task caption beside a status, a start
// time and a duration as a run fills them in, whatever the font.
void TaskListWindow::fitListWidth() {
    const QFontMetrics metrics(LV->font());
    const int cellMargins = 2 * (LV->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, LV) + 1) + 8;
    const QString widest[] = {QString(), QString::fromLatin1(taskStatusCaption(TaskStatus::Completed)),
                              QStringLiteral("00:00:00"), QStringLiteral("00:00:00")};
    int captions = 0;
    for (int row = 0; row < LV->topLevelItemCount(); ++row)
        captions = std::max(captions, LV->sizeHintForIndex(LV->model()->index(row, TaskColumn)).width());
    int width = 2 * LV->frameWidth() + LV->verticalScrollBar()->sizeHint().width();
    for (int column = TaskColumn; column <= DurationColumn; ++column) {
        const int filled = column == TaskColumn ? captions : metrics.horizontalAdvance(widest[column]) + cellMargins;
        width += std::max(filled, LV->header()->sectionSizeHint(column));
    }
    LV->setMinimumWidth(width);
}

// The two lists hold only the items they were filled with.
PeriodSelection TaskListWindow::period() const {
    return choosePeriod(Combo1->currentText().toStdString(), Combo2->currentText().toStdString());
}

void TaskListWindow::readTicks(TaskList& tasks) const {
    for (int number = 1; number <= tasks.size(); ++number)
        tasks.row(number).ticked = LV->topLevelItem(number - 1)->checkState(TaskColumn) == Qt::Checked;
}

void TaskListWindow::setAllTicked(bool ticked) {
    if (running()) return;
    for (int row = 0; row < LV->topLevelItemCount(); ++row)
        LV->topLevelItem(row)->setCheckState(TaskColumn, ticked ? Qt::Checked : Qt::Unchecked);
}

void TaskListWindow::showRow(int number, const TaskRow& row) {
    QTreeWidgetItem* item = LV->topLevelItem(number - 1);
    if (!item) return;
    item->setText(TaskColumn, qText(row.caption));
    item->setCheckState(TaskColumn, row.ticked ? Qt::Checked : Qt::Unchecked);
    item->setText(StatusColumn, QString::fromLatin1(taskStatusCaption(row.status)));
    item->setText(StartColumn, qText(row.startTime));
    item->setText(DurationColumn, qText(row.duration));
}

void TaskListWindow::showProgress(const QString& level, const QString& activity) {
    sbPanel1->setText(level);
    sbPanel2->setText(activity);
}

void TaskListWindow::showRunning(bool running) {
    stopShown_ = running;
    cmdGo->setText(QString::fromLatin1(runButtonCaption(running, "Execute")));
}

void TaskListWindow::onGo() {
    if (!running()) {
        startRun();
        return;
    }
    // Between the closing message and the end of the worker the button already reads
    // "Execute": that click starts nothing.
    if (stopShown_) worker_.requestStop();
}

RunnerView& TaskListWindow::runView() {
    if (!view_) view_ = std::make_unique<RunView>(*this, worker_.bridge());
    return *view_;
}

// The connection is made on the worker, so that a slow server holds up the run and not
// the window; only the worker uses it.
std::shared_ptr<DbConnection> TaskListWindow::newRunConnection() { return std::make_shared<DbConnection>(); }

void TaskListWindow::launch(const std::shared_ptr<DbConnection>& connection, std::function<void()> run,
                            std::function<void()> stop, std::shared_ptr<void> pipeline) {
    try {
        ensureWorkFolder();
    } catch (const std::exception&) {
        // The run log is then not written; the run goes on without it.
    }
    pipeline_ = std::move(pipeline);
    lockChoices(true);
    showRunning(true);
    runTime_->start();
    // Stop also ends the statement the server is running for the run, which may be held
    // up there for a long time.
    worker_.setNoAnswer([this] {
        if (running()) sbPanel2->setText(kServerDoesNotAnswer);
    });
    worker_.startOnConnection(
        session().signIn(), [run = std::move(run)](DbConnection&) { run(); },
        [view = view_.get()](const DbException& failure) {
            view->showMessage(MessageIcon::Critical, kProgramTitle, failure.what());
        },
        std::move(stop), connection);
}

void TaskListWindow::lockChoices(bool locked) {
    for (QWidget* choice : std::initializer_list<QWidget*>{Combo1, Combo2}) choice->setEnabled(!locked);
    for (int row = 0; row < LV->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = LV->topLevelItem(row);
        item->setFlags(locked ? item->flags() & ~Qt::ItemIsUserCheckable : item->flags() | Qt::ItemIsUserCheckable);
    }
}

void TaskListWindow::onRunFinished() {
    runTime_->stop();
    pipeline_.reset();
    view_.reset();
    lockChoices(false);
    showRunning(false);
    unsetCursor();
    if (cmdGo->hasFocus()) LV->setFocus();
    showWhatTheRunSaid();
    emit runFinished();
}

}  // namespace tevra::ui
