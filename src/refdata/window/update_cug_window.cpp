#include "refdata/window/update_cug_window.h"

#include "session/server_settings.h"
#include "session/session.h"
#include "ui/message_box.h"
#include "ui/month_edit.h"
#include "ui/run_progress.h"
#include "ui/stop_cancel.h"
#include "ui/tls_options_dialog.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>

#include <chrono>

namespace tevra::ui {

// The update's face on the worker thread: progress and the pointer are posted to the
// window; its messages wait for the end of the run, so that the run ends (its time
// and "Completed" shown) while the user reads them.
class mdiUpdateCUG::RunView : public CugUpdateView {
public:
    RunView(mdiUpdateCUG& window, UiThreadBridge& bridge) : window_(window), bridge_(bridge) {}
    void setProgress(int percent) override {
        bridge_.post([progress = window_.progress_, percent] { progress->setPercent(percent); });
    }
    void setBusy(bool busy) override { postBusyCursor(bridge_, &window_, busy); }
    void showMessage(MessageIcon icon, const std::string& title, const std::string& text) override {
        window_.sayAtEndFromRun(icon, title, text);
    }

private:
    mdiUpdateCUG& window_;
    UiThreadBridge& bridge_;
};

mdiUpdateCUG::mdiUpdateCUG(QWidget* parent) : mdiUpdateCUG(QDate::currentDate(), parent) {}

mdiUpdateCUG::mdiUpdateCUG(const QDate& today, QWidget* parent)
    : RunWindow(QStringLiteral("mdiUpdateCUG"), QStringLiteral("Update CUG Data"), parent) {
    holdRun(run_);
    body()->addWidget(buildLoginFrame());

    auto* form = new QFormLayout;
    dtp1 = new MonthEdit(today, this);
    dtp1->setObjectName("dtp1");
    form->addRow("CDR Month", dtp1);
    body()->addLayout(form);

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName("ProgressBar1");
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    body()->addWidget(ProgressBar1);
    progress_ = new RunProgress(this, ProgressBar1);
    body()->addWidget(progress_);

    auto* line = new QHBoxLayout;
    chkKeep = new QCheckBox("Keep a Copy of Existing Table", this);
    chkKeep->setObjectName("chkKeep");
    chkKeep->setChecked(true);
    // Unticked: a month that reads no member leaves the table as it is.
    chkEmpty = new QCheckBox("Allow an Empty Table", this);
    chkEmpty->setObjectName("chkEmpty");
    Command1 = new QPushButton("Update", this);
    Command1->setObjectName("Command1");
    Command1->setDefault(true);
    Command1->setMinimumWidth(110);
    line->addWidget(chkKeep);
    line->addWidget(chkEmpty);
    line->addStretch(1);
    line->addWidget(Command1);
    body()->addLayout(line);

    view_ = std::make_unique<RunView>(*this, run_.bridge());
    connect(Command1, &QPushButton::clicked, this, &mdiUpdateCUG::onUpdate);
    connect(progress_, &RunProgress::stopClicked, &run_, &WorkerRun::requestStop);
    connect(&run_, &WorkerRun::finished, this, [this] {
        progress_->finish(run_.stopRequested() ? RunOutcome::Cancelled : ended_);
        Command1->setEnabled(true);
        showWhatTheRunSaid();
        emit runFinished();
    });
    // As high as its controls, whatever the font: no empty area under "Update".
    resize(460, sizeHint().height());
}

// Defined here because RunView is complete in this file, and unique_ptr needs the complete type to
// delete it.
mdiUpdateCUG::~mdiUpdateCUG() = default;

QWidget* mdiUpdateCUG::buildLoginFrame() {
    auto* frame = new QGroupBox("CUG Server Login", this);
    auto* form = new QFormLayout(frame);
    txtHost = new QLineEdit(frame);
    txtHost->setObjectName("txtHost");
    txtHost->setPlaceholderText("name or name:port");
    txtUser = new QLineEdit(frame);
    txtUser->setObjectName("txtUser");
    txtPwd = new QLineEdit(frame);
    txtPwd->setObjectName("txtPwd");
    txtPwd->setEchoMode(QLineEdit::Password);
    txtPwd->setStyleSheet("lineedit-password-character: 42");
    form->addRow("Host", txtHost);
    form->addRow("User ID", txtUser);
    form->addRow("Password", txtPwd);
    cmdOptions = new TlsOptionsButton("CUG Server", frame);
    form->addRow(QString(), cmdOptions);
    form->setAlignment(cmdOptions, Qt::AlignRight);
    // The CUG server of the last successful update, as the login window keeps the database's.
    const RememberedServer last = readRememberedServer(ServerRole::Cug);
    txtHost->setText(QString::fromStdString(last.host));
    txtUser->setText(QString::fromStdString(last.user));
    cmdOptions->setOptions(last.tls);
    return frame;
}

CugUpdateRequest mdiUpdateCUG::request() const {
    CugUpdateRequest request;
    request.login = {txtHost->text().toStdString(), txtUser->text().toStdString(), txtPwd->text().toStdString(), 3306,
                     cmdOptions->options()};
    request.month = {dtp1->date().year(), dtp1->date().month()};
    request.keepCopy = chkKeep->isChecked();
    request.allowEmpty = chkEmpty->isChecked();
    request.copyStamp = cugCopyStamp(std::chrono::system_clock::now());
    return request;
}

// The month the table is built for, named whole: a month picked by a slip of the
// keyboard is seen before the table is replaced.
QString mdiUpdateCUG::confirmation(const CugUpdateRequest& chosen) const {
    const QString month =
        QLocale::c().monthName(chosen.month.month) + QLatin1Char(' ') + QString::number(chosen.month.year);
    const QString old = chosen.keepCopy ? QStringLiteral("the table there now is kept as cdrhome.cug_%1.")
                                              .arg(QString::fromStdString(chosen.copyStamp))
                                        : QStringLiteral("the table there now is dropped.");
    return QStringLiteral(
               "Build cdrhome.cug for %1 from the CUG server %2?\n\n"
               "Yes: replaces cdrhome.cug with the CUG members of %1; %3\n"
               "No: changes nothing.")
        .arg(month, txtHost->text(), old);
}

// The boxes are not checked for emptiness: the CUG server answers an empty user itself.
void mdiUpdateCUG::onUpdate() {
    if (run_.running()) return;
    const CugUpdateRequest chosen = request();
    if (messageBox(this, MessageIcon::Question, QString(), confirmation(chosen), true) != QMessageBox::Yes) return;
    Command1->setEnabled(false);
    // Busy while the CUG server is asked for the members; a count once they are copied.
    progress_->start(false);
    ended_ = RunOutcome::Failed;
    // Stop cancels what the home server runs for the update; the new rows go in place
    // only when every row is in, so a stopped update leaves cdrhome.cug as it was.
    const SignIn signIn = session().signIn();
    auto connection = std::make_shared<DbConnection>();
    run_.startOnConnection(
        signIn,
        [this, request = chosen](DbConnection& home) {
            ended_ = updateCug(home, request, *view_).outcome.kind();
            if (ended_ != RunOutcome::Completed) return;
            const std::string notStored =
                rememberServer(ServerRole::Cug, {request.login.host, request.login.user, request.login.tls});
            if (!notStored.empty()) view_->showMessage(MessageIcon::Information, std::string(), notStored);
        },
        [this](const DbException& e) { view_->showMessage(MessageIcon::Critical, kCugErrorTitle, e.what()); },
        [this, signIn, connection] { cancelRunConnection(this, signIn, connection, [] {}); }, connection);
}

}  // namespace tevra::ui
