#include "cdrtables/window/mkcdr_window.h"

#include "platform/settings.h"
#include "platform/work_folder.h"
#include "session/db.h"
#include "session/session.h"
#include "ui/message_box.h"
#include "ui/stop_cancel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTreeWidget>
#include <QUrl>

#include <exception>

namespace tevra::ui {

namespace {

enum Column { TaskColumn, StatusColumn, StartColumn, DurationColumn };

QString qText(const std::string& text) { return QString::fromStdString(text); }

void fillList(QComboBox* list, const std::vector<std::string>& items) {
    for (const std::string& item : items)
        list->addItem(qText(item));
}

}  // namespace

// The run's face on the worker thread: every change is carried over to the window's
// thread. Calls that arrive after the run has gone hold only the window.
class mdiMKCDR::RunView : public RunnerView {
public:
    RunView(mdiMKCDR& window, UiThreadBridge& bridge) : window_(window), bridge_(bridge) {}

    void rowChanged(int number, const TaskRow& row) override {
        bridge_.post([window = &window_, number, row] { window->showRow(number, row); });
    }
    void showProgress(const std::string& panel1, const std::string& panel2) override {
        bridge_.post([window = &window_, level = qText(panel1), activity = qText(panel2)] {
            window->showProgress(level, activity);
        });
    }
    void showMessage(MessageIcon icon, const std::string& title, const std::string& text) override {
        bridge_.call([&] { window_.showRunMessage(icon, qText(title), qText(text)); });
    }
    void setBusy(bool busy) override {
        bridge_.post([window = &window_, busy] {
            if (busy)
                window->setCursor(Qt::BusyCursor);
            else
                window->unsetCursor();
        });
    }
    void setButtonCaption(const std::string& caption) override {
        bridge_.post([button = window_.cmdGo, caption = qText(caption)] { button->setText(caption); });
    }
    void openFile(const std::string& path) override {
        bridge_.post([path = qText(path)] { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); });
    }

private:
    mdiMKCDR& window_;
    UiThreadBridge& bridge_;
};

mdiMKCDR::mdiMKCDR(QWidget* parent) : mdiMKCDR(systemClock(), parent) {}

mdiMKCDR::mdiMKCDR(const Clock& clock, QWidget* parent) : ToolWindow("mdiMKCDR", "CDR Table Maker", parent) {
    buildControls();
    resize(760, 410);
    connect(&worker_, &WorkerRun::finished, this, &mdiMKCDR::onRunFinished);
    Load(clock);
}

mdiMKCDR::~mdiMKCDR() = default;

bool mdiMKCDR::unloadWindow() { return worker_.unloadWhenDone(); }

QString mdiMKCDR::levelText() const { return sbPanel1->text(); }
QString mdiMKCDR::activityText() const { return sbPanel2->text(); }

void mdiMKCDR::buildControls() {
    body()->addWidget(buildSelectionLine());
    body()->addWidget(buildTaskList(), 1);
    body()->addWidget(buildBottomLine());
    sbRpt = new QStatusBar(this);
    sbRpt->setObjectName("sbRpt");
    sbRpt->setSizeGripEnabled(false);
    sbPanel1 = new QLabel(this);
    sbPanel1->setObjectName("panel1");
    sbPanel1->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    sbPanel1->setMinimumWidth(90);
    sbPanel2 = new QLabel(this);
    sbPanel2->setObjectName("panel2");
    sbPanel2->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    sbRpt->addWidget(sbPanel1);
    sbRpt->addWidget(sbPanel2, 1);
    layout()->addWidget(sbRpt);
}

QWidget* mdiMKCDR::buildSelectionLine() {
    auto* line = new QWidget(this);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    lblMonth = new QLabel("CDR Month", line);
    Combo1 = new QComboBox(line);
    Combo1->setObjectName("Combo1");
    lblYear = new QLabel("CDR Year", line);
    Combo2 = new QComboBox(line);
    Combo2->setObjectName("Combo2");
    lblAreaCodes = new QLabel("3 Digit Area Codes", line);
    Text1 = new QLineEdit(line);
    Text1->setObjectName("Text1");
    row->addWidget(lblMonth);
    row->addWidget(Combo1);
    row->addSpacing(12);
    row->addWidget(lblYear);
    row->addWidget(Combo2);
    row->addSpacing(12);
    row->addWidget(lblAreaCodes);
    row->addWidget(Text1, 1);
    return line;
}

QWidget* mdiMKCDR::buildTaskList() {
    LV = new QTreeWidget(this);
    LV->setObjectName("LV");
    LV->setColumnCount(4);
    LV->setHeaderLabels({"Task", "Status", "Start Time", "Duration"});
    LV->setRootIsDecorated(false);
    LV->setUniformRowHeights(true);
    LV->setSelectionMode(QAbstractItemView::SingleSelection);
    LV->header()->setStretchLastSection(false);
    LV->header()->setSectionResizeMode(TaskColumn, QHeaderView::Stretch);
    // As wide as their captions and cells at the window's font.
    for (int column : {StatusColumn, StartColumn, DurationColumn})
        LV->header()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    return LV;
}

QWidget* mdiMKCDR::buildBottomLine() {
    auto* line = new QWidget(this);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    Check1 = new QCheckBox("Check All", line);
    Check1->setObjectName("Check1");
    Check1->setChecked(true);
    lblDump = new QLabel("Type of Calls to Dump", line);
    comDump = new QComboBox(line);
    comDump->setObjectName("comDump");
    chkFilterDump = new QCheckBox("Dump Filtered Only", line);
    chkFilterDump->setObjectName("chkFilterDump");
    cmdGo = new QPushButton("Execute", line);
    cmdGo->setObjectName("cmdGo");
    cmdGo->setDefault(true);
    cmdGo->setMinimumWidth(110);
    row->addWidget(Check1);
    row->addSpacing(12);
    row->addWidget(lblDump);
    row->addWidget(comDump);
    row->addWidget(chkFilterDump);
    row->addStretch(1);
    row->addWidget(cmdGo);
    connect(Check1, &QCheckBox::clicked, this, &mdiMKCDR::onCheckAll);
    connect(cmdGo, &QPushButton::clicked, this, &mdiMKCDR::onGo);
    return line;
}

void mdiMKCDR::Load(const Clock& clock) {
    const ClockReading now = clock();
    fillList(Combo1, monthItems());
    fillList(Combo2, yearItems(now.year));
    const TaskList tasks = cdrTableTasks();
    for (int number = 1; number <= tasks.size(); ++number) {
        auto* item = new QTreeWidgetItem(LV);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        showRow(number, tasks.row(number));
    }
    const PeriodSelection period = defaultPeriod(now);
    Combo1->setCurrentText(qText(period.month));
    Combo2->setCurrentText(qText(period.year));
    fillList(comDump, dumpChoiceItems());
    comDump->setCurrentIndex(0);
    Text1->setText(kDefaultAreaCodes);
    // Nothing reaches the server before sign-in; the window keeps its default codes.
    if (!session().connected() || !session().connection().isOpen())
        return;
    try {
        Text1->setText(qText(loadAreaCodes(session().connection())));
    } catch (const std::exception& failure) {
        messageBox(this, Icon::Critical, QString(), failure.what());
    }
}

void mdiMKCDR::showRow(int number, const TaskRow& row) {
    QTreeWidgetItem* item = LV->topLevelItem(number - 1);
    if (!item)
        return;
    item->setText(TaskColumn, qText(row.caption));
    item->setCheckState(TaskColumn, row.ticked ? Qt::Checked : Qt::Unchecked);
    item->setText(StatusColumn, qText(row.status));
    item->setText(StartColumn, qText(row.startTime));
    item->setText(DurationColumn, qText(row.duration));
}

void mdiMKCDR::showProgress(const QString& level, const QString& activity) {
    sbPanel1->setText(level);
    sbPanel2->setText(activity);
}

void mdiMKCDR::onCheckAll(bool ticked) {
    if (running())
        return;
    for (int row = 0; row < LV->topLevelItemCount(); ++row)
        LV->topLevelItem(row)->setCheckState(TaskColumn, ticked ? Qt::Checked : Qt::Unchecked);
}

void mdiMKCDR::onGo() {
    if (!running()) {
        startRun();
        return;
    }
    // Between the closing message and the end of the worker the button already reads
    // "Execute": that click starts nothing.
    if (cmdGo->text() == "Stop")
        worker_.requestStop();
}

CdrTableOptions mdiMKCDR::runOptions() const {
    CdrTableOptions options;
    options.period = {Combo1->currentText().toStdString(), Combo2->currentText().toStdString()};
    options.areaCodes = Text1->text().toStdString();
    for (int number = 1; number <= options.tasks.size(); ++number)
        options.tasks.row(number).ticked = LV->topLevelItem(number - 1)->checkState(TaskColumn) == Qt::Checked;
    options.dump = dumpChoiceFromText(comDump->currentText().toStdString()).value_or(DumpChoice::None);
    options.dumpFilteredOnly = chkFilterDump->isChecked();
    options.workDir = workFolder().string();
    options.dumpDir = dumpFolderSetting();
    options.openWorkbook = !qEnvironmentVariableIsSet("TEVRA_NO_DESKTOP_OPEN");
    return options;
}

void mdiMKCDR::startRun() {
    try {
        ensureWorkFolder();
    } catch (const std::exception&) {
        // The run log is then not written; the run goes on without it.
    }
    // The connection is made on the worker, so that a slow server holds up the run
    // and not the window; only the worker uses it.
    auto connection = std::make_shared<DbConnection>();
    const SignIn signIn = session().signIn();
    view_ = std::make_unique<RunView>(*this, worker_.bridge());
    pipeline_ = std::make_unique<CdrTablePipeline>(*connection, *view_, runOptions());
    lockChoices(true);
    cmdGo->setText("Stop");
    worker_.start(
        [connection, signIn, pipeline = pipeline_.get(), view = view_.get()] {
            try {
                connection->connect(signIn);
            } catch (const DbException& failure) {
                view->showMessage(MessageIcon::Critical, kProgramTitle, failure.what());
                return;
            }
            pipeline->run();
            connection->close();
        },
        // Stop also ends the statement the server is running for the run, which may
        // be held up there for a long time.
        [this, connection, signIn, pipeline = pipeline_.get()] {
            pipeline->requestStop();
            cancelRunStatement(this, signIn, connection->connectionId(),
                               [this] {
                                   if (running())
                                       sbPanel2->setText(kServerDoesNotAnswer);
                               });
        });
}

// While a run goes on only "Stop" is acted on: the choices stay as the run took them.
void mdiMKCDR::lockChoices(bool locked) {
    for (QWidget* choice : std::initializer_list<QWidget*>{Combo1, Combo2, Text1, Check1, comDump, chkFilterDump})
        choice->setEnabled(!locked);
    for (int row = 0; row < LV->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = LV->topLevelItem(row);
        item->setFlags(locked ? item->flags() & ~Qt::ItemIsUserCheckable : item->flags() | Qt::ItemIsUserCheckable);
    }
}

void mdiMKCDR::showRunMessage(MessageIcon icon, const QString& title, const QString& text) {
    messageBox(this, icon, title, text);
}

void mdiMKCDR::onRunFinished() {
    pipeline_.reset();
    view_.reset();
    lockChoices(false);
    cmdGo->setText("Execute");
    unsetCursor();
    emit runFinished();
}

}  // namespace tevra::ui
