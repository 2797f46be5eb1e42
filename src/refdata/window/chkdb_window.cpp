#include "refdata/window/chkdb_window.h"

#include "session/session.h"
#include "ui/colours.h"
#include "ui/message_box.h"
#include "ui/run_progress.h"
#include "ui/stop_cancel.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

namespace tevra::ui {

namespace {

// The order must match the header labels set in the constructor; ColumnCount stays last, as it
// sizes the list and bounds the loop that colours a row.
enum Column { NumberColumn, DatabaseColumn, TableColumn, FieldColumn, MessageColumn, ColumnCount };

}  // namespace

// The check's face on the worker thread: rows and the state of "Repair" are posted to
// the window; a message waits for the end of the run, beside the check's verdict.
class mdiChkDB::CheckView : public SystemCheckView {
public:
    CheckView(mdiChkDB& window, UiThreadBridge& bridge) : window_(window), bridge_(bridge) {}
    void clearRows() override {
        bridge_.post([window = &window_] { window->clearRows(); });
    }
    void addRow(const CheckRow& row) override {
        bridge_.post([window = &window_, row] { window->addRow(row); });
    }
    void setRepairEnabled(bool enabled) override {
        bridge_.post([window = &window_, enabled] { window->repairWanted_ = enabled; });
    }
    void showMessage(MessageIcon icon, const std::string& title, const std::string& text) override {
        window_.sayAtEndFromRun(icon, title, text);
    }

private:
    mdiChkDB& window_;
    UiThreadBridge& bridge_;
};

mdiChkDB::mdiChkDB(QWidget* parent) : RunWindow(QStringLiteral("mdiChkDB"), QStringLiteral("System DB Check"), parent) {
    holdRun(run_);
    // The failures of a long list in one line at the top: a red row among 68 is
    // easily missed.
    lblSummary = new QLabel(this);
    lblSummary->setObjectName("lblSummary");
    lblSummary->setWordWrap(true);
    QFont bold = lblSummary->font();
    bold.setBold(true);
    lblSummary->setFont(bold);
    lblSummary->setVisible(false);
    lvChk = new QTreeWidget(this);
    lvChk->setObjectName("lvChk");
    lvChk->setColumnCount(ColumnCount);
    lvChk->setHeaderLabels({"Sl.No", "Database", "Table", "Field", "Message"});
    lvChk->setRootIsDecorated(false);
    lvChk->setUniformRowHeights(true);
    lvChk->header()->setStretchLastSection(true);
    lvChk->header()->setSectionResizeMode(QHeaderView::ResizeToContents);

    auto* buttons = new QHBoxLayout;
    Command2 = new QPushButton("Check", this);
    Command2->setObjectName("Command2");
    Command2->setDefault(true);
    Command1 = new QPushButton("Repair", this);
    Command1->setObjectName("Command1");
    Command1->setEnabled(false);
    for (QPushButton* button : {Command2, Command1}) button->setMinimumWidth(110);
    buttons->addStretch(1);
    buttons->addWidget(Command2);
    buttons->addWidget(Command1);
    // The server gives no count of what a check or a repair has left: a busy bar.
    progress_ = new RunProgress(this);
    body()->addWidget(lblSummary);
    body()->addWidget(lvChk, 1);
    body()->addWidget(progress_);
    body()->addLayout(buttons);

    view_ = std::make_unique<CheckView>(*this, run_.bridge());
    check_ = std::make_unique<SystemTablesCheck>(*view_);
    connect(Command2, &QPushButton::clicked, this, [this] { startRun(false); });
    connect(Command1, &QPushButton::clicked, this, [this] { startRun(true); });
    connect(&run_, &WorkerRun::finished, this, &mdiChkDB::onRunFinished);
    connect(progress_, &RunProgress::stopClicked, &run_, &WorkerRun::requestStop);
    resize(760, 480);
}

void mdiChkDB::startRun(bool repair) {
    if (run_.running()) return;
    Command2->setEnabled(false);
    Command1->setEnabled(false);
    setCursor(Qt::BusyCursor);
    progress_->start(false);
    failed_ = false;
    const SignIn signIn = session().signIn();
    auto connection = std::make_shared<DbConnection>();
    run_.startOnConnection(
        signIn,
        [this, repair](DbConnection& connection) {
            if (repair)
                check_->repair(connection);
            else
                check_->check(connection);
        },
        [this](const DbException& e) {
            failed_ = true;
            // A statement ended by Stop is no finding of its own: the list says it stopped.
            if (!run_.stopRequested()) view_->showMessage(MessageIcon::Critical, "", e.what());
        },
        // Stop ends the statement the check waits on (a table held by another writer).
        [this, signIn, connection] { cancelRunConnection(this, signIn, connection, [] {}); }, connection);
}

void mdiChkDB::onRunFinished() {
    unsetCursor();
    const bool stopped = run_.stopRequested() || progress_->stopping();
    progress_->finish(stopped ? RunOutcome::Cancelled : failed_ ? RunOutcome::Failed : RunOutcome::Completed);
    showSummary(stopped);
    Command2->setEnabled(true);
    // A stopped check found what it found up to the stop, not what is missing.
    Command1->setEnabled(repairWanted_ && !stopped);
    showWhatTheRunSaid();
    emit runFinished();
}

// Defined here because destroying view_ needs the complete CheckView, which the header only
// declares.
mdiChkDB::~mdiChkDB() = default;

// The counters are reset with the list. A repair ends with a fresh check, which comes through here
// too, so the rows then shown describe the state after the repair.
void mdiChkDB::clearRows() {
    lvChk->clear();
    checked_ = 0;
    missing_.clear();
    lblSummary->clear();
    lblSummary->setVisible(false);
}

// "3 missing: raw, cdrhome.settings.name, cdrhome.settings.value", in red; or that
// every check found what it looked for. Said only once the check has ended: while it
// waits on a table, what is listed so far is no verdict.
void mdiChkDB::showSummary(bool stopped) {
    constexpr int kNamed = 8;
    QPalette colours = lblSummary->palette();
    const QColor background = colours.color(QPalette::Window);
    if (stopped) {
        lblSummary->setText(QStringLiteral("Stopped after %1 checks: the list is not complete").arg(checked_));
        colours.setColor(QPalette::WindowText, palette().color(QPalette::WindowText));
    } else if (missing_.isEmpty()) {
        lblSummary->setText(QStringLiteral("Nothing missing: %1 checks OK").arg(checked_));
        colours.setColor(QPalette::WindowText, palette().color(QPalette::WindowText));
    } else {
        QString names = missing_.mid(0, kNamed).join(QStringLiteral(", "));
        if (missing_.size() > kNamed) names += QStringLiteral(" and %1 more").arg(missing_.size() - kNamed);
        lblSummary->setText(QStringLiteral("%1 missing: %2").arg(missing_.size()).arg(names));
        colours.setColor(QPalette::WindowText, readableOn(background, QColor(Qt::red), QColor(255, 110, 110)));
    }
    lblSummary->setPalette(colours);
    lblSummary->setVisible(true);
}

// A failed check is drawn in red, all five cells; the database in bold.
void mdiChkDB::addRow(const CheckRow& row) {
    ++checked_;
    if (row.failed) {
        QStringList name{QString::fromStdString(row.database)};
        for (const std::string& part : {row.table, row.field})
            if (!part.empty()) name << QString::fromStdString(part);
        missing_ << name.join(QLatin1Char('.'));
    }
    auto* item = new QTreeWidgetItem(lvChk);
    item->setText(NumberColumn, QString::number(row.number));
    item->setText(DatabaseColumn, QString::fromStdString(row.database));
    item->setText(TableColumn, QString::fromStdString(row.table));
    item->setText(FieldColumn, QString::fromStdString(row.field));
    item->setText(MessageColumn, QString::fromStdString(row.message));
    QFont bold = item->font(DatabaseColumn);
    bold.setBold(true);
    item->setFont(DatabaseColumn, bold);
    if (row.failed) {
        const QColor background = lvChk->palette().color(QPalette::Base);
        const QColor red = readableOn(background, QColor(Qt::red), QColor(255, 110, 110));
        for (int column = 0; column < ColumnCount; ++column) item->setForeground(column, red);
    }
    lvChk->scrollToItem(item);
}

}  // namespace tevra::ui
