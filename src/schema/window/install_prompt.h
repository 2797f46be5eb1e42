#pragma once
// frmInstall: offers the first-time setup when the system databases are missing. A
// small window of its own, beside the main window, that blocks nothing.

#include "session/session.h"

#include <QDialog>

namespace tevra::ui {

class InstallPrompt : public QDialog, public SessionView {
    Q_OBJECT
public:
    explicit InstallPrompt(QWidget* parent = nullptr);

    // "Yes": the first-time setup, then the prompt hides.
    void Command1_Click();
    // "No": hides the prompt; nothing changes.
    void Command2_Click();

    void showMessage(MessageIcon icon, const std::string& title, const std::string& text) override;
};

// Shows the one setup prompt of the program, centred on the screen, without waiting.
InstallPrompt* showInstallPrompt();

}  // namespace tevra::ui
