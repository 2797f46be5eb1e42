/*
 * Shows the sign-in form and passes its entries to the shared session. The constructor fills the
 * boxes from the last session, and SignIn checks them, connects and stores what worked. The window
 * is also the session's view: it hands itself to connect, and the session's requests to show a
 * message, hide the form or refresh the commands arrive at the short methods at the end. Those
 * pass them on to message boxes, the install prompt or the window host.
 */
#include "app/window/login_window.h"

#include "platform/settings.h"
#include "schema/window/install_prompt.h"
#include "session/server_settings.h"
#include "ui/icons.h"
#include "ui/message_box.h"
#include "ui/tls_options_dialog.h"
#include "ui/window_host.h"
#include "ui/window_state.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace tevra::ui {
namespace {

QLineEdit* makeBox(const char* name, QWidget* parent) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setMinimumWidth(220);
    return box;
}

}  // namespace

LoginWindow::LoginWindow(WindowHost& host, QWidget* parent)
    : ToolWindow(QStringLiteral("mdiLogin"), QStringLiteral("Login"), parent), host_(host) {
    auto* row = new QHBoxLayout;
    auto* image = new QLabel(this);
    image->setObjectName(QStringLiteral("Image1"));
    image->setPixmap(loginPicture(72));
    image->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    row->addWidget(image);
    row->addSpacing(12);

    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight);
    txtHost_ = makeBox("txtHost", this);
    txtUsr_ = makeBox("txtUsr", this);
    txtPwd_ = makeBox("txtPwd", this);
    txtPwd_->setEchoMode(QLineEdit::Password);
    // Qt takes the mask character as its Unicode number; 42 is the asterisk.
    txtPwd_->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    form->addRow(QStringLiteral("Host"), txtHost_);
    form->addRow(QStringLiteral("User ID"), txtUsr_);
    form->addRow(QStringLiteral("Password"), txtPwd_);
    row->addLayout(form, 1);
    body()->addLayout(row);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cmdOptions_ = new TlsOptionsButton(QStringLiteral("MySQL Server"), this);
    buttons->addWidget(cmdOptions_);
    cmdSignIn_ = new QPushButton(QStringLiteral("Sign In"), this);
    cmdSignIn_->setObjectName(QStringLiteral("cmdSignIn"));
    cmdSignIn_->setMinimumWidth(96);
    buttons->addWidget(cmdSignIn_);
    body()->addLayout(buttons);

    const LastSession last = readLastSession();
    txtHost_->setText(QString::fromStdString(last.host));
    txtUsr_->setText(QString::fromStdString(last.user));
    // The TLS choice comes from the record of the Database role, the same one SignIn writes after
    // a successful sign-in.
    cmdOptions_->setOptions(readRememberedServer(ServerRole::Database).tls);
    const Rgb& colour = sharedWindowState().titleColour;
    setTitleColour(QColor(colour.red, colour.green, colour.blue));

    connect(cmdSignIn_, &QPushButton::clicked, this, &LoginWindow::SignIn);
    // Return in the password box takes the same path as the button, so the checks in SignIn hold
    // for both.
    connect(txtPwd_, &QLineEdit::returnPressed, this, &LoginWindow::SignIn);
    // Only the width has a lower limit: a hint of 350 by 180 becomes 400 by 180, as a height of 0
    // never raises the hint.
    resize(sizeHint().expandedTo(QSize(400, 0)));
}

void LoginWindow::showEvent(QShowEvent* event) {
    ToolWindow::showEvent(event);
    // With host and user remembered the cursor lands in the password box, which is also the choice
    // when all three are filled.
    QLineEdit* first = txtHost_->text().isEmpty() ? txtHost_ : txtUsr_->text().isEmpty() ? txtUsr_ : txtPwd_;
    first->setFocus();
}

// The boxes are tested from top to bottom, so one message appears at a time. SignIn takes the
// empty text as leave to go on, so each missing entry must return some text.
QString LoginWindow::missingEntry() const {
    if (txtHost_->text().isEmpty()) return QStringLiteral("Please Enter Host Name");
    if (txtUsr_->text().isEmpty()) return QStringLiteral("Please Enter User Name");
    if (txtPwd_->text().isEmpty()) return QStringLiteral("Please Enter Password");
    return {};
}

void LoginWindow::SignIn() {
    const QString missing = missingEntry();
    if (!missing.isEmpty()) {
        messageBox(this, MessageIcon::Critical, QString(), missing);
        return;
    }
    // Host, user and TLS choice are copied before connecting, so what is stored later is exactly
    // what the sign-in used.
    const std::string host = txtHost_->text().toStdString();
    const std::string user = txtUsr_->text().toStdString();
    // Signing in again while connected changes nothing, so nothing is stored either.
    const bool wasConnected = session().connected();
    const TlsOptions tls = cmdOptions_->options();
    // The outcome is not returned here but read from connected() afterwards; messages reach the
    // user through this object during the call.
    session().connect(host, user, txtPwd_->text().toStdString(), *this, 3306, tls);
    // connected() alone cannot tell a new sign-in from an older one still open, hence the flag
    // taken before the call. After a failure the password stays in its box for another try.
    if (!session().connected() || wasConnected) return;
    txtPwd_->clear();
    // The returned text is empty when storing worked. Otherwise it is shown for information only:
    // the session stays open and the toolbar is still updated.
    const std::string notStored = rememberServer(ServerRole::Database, {host, user, tls});
    if (!notStored.empty()) messageBox(this, MessageIcon::Information, QString(), QString::fromStdString(notStored));
    host_.SetToolBar();
}

void LoginWindow::showMessage(MessageIcon icon, const std::string& title, const std::string& text) {
    messageBox(this, icon, title, text);
}

void LoginWindow::hideLogin() { hideWindow(); }

void LoginWindow::offerSetup() { showInstallPrompt(); }

void LoginWindow::refreshCommands() { host_.SetToolBar(); }

// The window is brought up through the host, which is given its object name, rather than shown
// directly.
void LoginWindow::showLogin() { host_.ShowForm(objectName()); }

}  // namespace tevra::ui
