#pragma once
// mdiMain: the program's only top-level window. Menu bar, banner strip, toolbar and a
// workspace with a tiled background that holds at most one tool window at a time.

#include "session/session.h"
#include "ui/window_host.h"

#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <vector>

class QAction;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QToolBar;

namespace tevra::ui {

class ToolWindow;

class MainWindow : public QMainWindow, public WindowHost, public SessionView {
    Q_OBJECT
public:
    // Load: title colour, not connected, the login window through ShowForm, the
    // workspace background, SetToolBar and the caption.
    explicit MainWindow(QWidget* parent = nullptr);

    // Unloads the open tool window (its closing actions run), opens a fresh `name`,
    // maximises "mdiQ" and "mdiExp" and centres every other window. A window whose run
    // is still going stays alive, hidden, until the run ends; ShowForm never ends a run.
    ToolWindow* ShowForm(const QString& name) override;
    // The same for a window already made (the window named by its objectName); the
    // workspace takes it over.
    ToolWindow* ShowForm(ToolWindow* window);
    void SetToolBar() override;
    // Places the tool window by the centre rule; a maximised window stays as it is.
    void Centre(ToolWindow* window);

    QAction* toolbarButton(const QString& tooltip) const override;
    QAction* menuCommand(const QString& name) const override;
    QMenu* contextMenu() const override { return menPop1_; }

    // Toolbar button 1 to 21 in toolbar order; the gaps are empty placeholders.
    QAction* button(int number) const { return buttons_.at(number - 1); }
    // The tool window ShowForm showed last, nullptr once it is unloaded. Kept for the
    // tests: the workspace's active frame follows the desktop's focus, which a test
    // without a desktop does not have.
    ToolWindow* currentToolWindow() const { return current_; }

    // The empty-or-drop operation behind menEmpty, menDDB, menDTBL, PopEmpty and PopDTB
    // (code 1 empty table, 2 drop database, 3 drop table), given by the database tools.
    // Public for the tests, which record the code of each command without a server.
    void setEmptyOrDrop(std::function<void(int code)> operation) { emptyOrDrop_ = std::move(operation); }
    // How the program ends ("E&xit" and closing). Kept for the tests, which put a
    // recorder here: the real end would end the test program.
    void setEndProgram(std::function<void()> end) { endProgram_ = std::move(end); }

    // SessionView, for the disconnect.
    void showMessage(MessageIcon icon, const std::string& title, const std::string& text) override;
    void refreshCommands() override { SetToolBar(); }
    void showLogin() override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildMenus();
    void buildContextMenu();
    QWidget* buildBanner();
    QToolBar* buildToolbar();
    void buildStatusBar();
    // The status bar's note of the connection: "HOST as USER", or "Not connected".
    static QString connectionText();
    // Whether the session's connection is encrypted: "Encrypted (CIPHER)", "Not
    // encrypted", or nothing when not connected.
    static QString encryptionText();
    QAction* addEntry(QMenu* menu, const char* name, const char* caption, void (MainWindow::*handler)());
    void addSeparator(QMenu* menu, const char* name);
    void unloadCurrent();
    ToolWindow* windowStillRunning(const QString& name) const;
    QSize workspaceRoom() const;
    ToolWindow* showWindow(ToolWindow* window);
    void onToolbarClick(QAction* button);
    void runEmptyOrDrop(int code);

    void menCNX_Click();
    void menDis_Click();
    void menEnd_Click();
    void menTB_Click();
    void menBanner_Click();
    void menExp_Click();
    void menNDB_Click();
    void menNTB_Click();
    void menEmpty_Click();
    void menDDB_Click();
    void menDTBL_Click();
    void menImport_Click();
    void menExport_Click();
    void menSel_Click();
    void menCDR_Click();
    void menSPL_Click();
    void menAudit_Click();
    void menQ_Click();
    void menUpCUG_Click();
    void menUpFil_Click();
    void menMorvil_Click();
    void menCheckST_Click();
    void menAbout_Click();
    void menUpdate_Click();

    QMenu* menData_ = nullptr;
    QMenu* menTools_ = nullptr;
    QMenu* menPop1_ = nullptr;
    QAction* menTB_ = nullptr;
    QAction* menBanner_ = nullptr;
    QWidget* picCaption_ = nullptr;
    QLabel* imgCaption_ = nullptr;
    QToolBar* toolbar_ = nullptr;
    QLabel* lblConnection_ = nullptr;
    QLabel* lblTls_ = nullptr;
    std::vector<QAction*> buttons_;
    QMdiArea* workspace_ = nullptr;
    QPointer<ToolWindow> current_;
    QPointer<QMdiSubWindow> currentFrame_;
    std::function<void(int)> emptyOrDrop_;
    std::function<void()> endProgram_;
};

}  // namespace tevra::ui
