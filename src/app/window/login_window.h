#pragma once
// mdiLogin: host, user and password for the sign-in to the MySQL server.

#include "session/session.h"
#include "ui/tool_window.h"

class QLineEdit;
class QPushButton;

namespace tevra::ui {

class TlsOptionsButton;
class WindowHost;

class LoginWindow : public ToolWindow, public SessionView {
    Q_OBJECT
public:
    explicit LoginWindow(WindowHost& host, QWidget* parent = nullptr);

    // Sign In: the three boxes must be filled (blanks count), then the session signs
    // in; after a successful sign-in host, user and the TLS choice are stored (never the password) and
    // the main window's commands follow the new state.
    void SignIn();

    // SessionView
    void showMessage(MessageIcon icon, const std::string& title, const std::string& text) override;
    void hideLogin() override;
    void offerSetup() override;
    void refreshCommands() override;
    void showLogin() override;

protected:
    // The cursor goes to the first box still to be filled.
    void showEvent(QShowEvent* event) override;

private:
    // The first empty box's message, or an empty text when all three are filled.
    QString missingEntry() const;

    WindowHost& host_;
    QLineEdit* txtHost_;
    QLineEdit* txtUsr_;
    QLineEdit* txtPwd_;
    QPushButton* cmdSignIn_;
    // The TLS choice, remembered with host and user.
    TlsOptionsButton* cmdOptions_;
};

}  // namespace tevra::ui
