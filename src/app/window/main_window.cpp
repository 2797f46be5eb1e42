/*
 * Builds the main window and decides which tool window fills its workspace. Toolbar buttons and
 * menu entries share the same click handlers; most of these call ShowForm, which unloads the open
 * tool window, then finds or makes the next one and passes it to showWindow. current_ and
 * currentFrame_ hold the window on show and its frame, and the centring, resizing and closing code
 * works on them. SetToolBar reads the session and brings buttons, menus and status bar into line
 * with it, so it must run after the build steps and again whenever the connection changes.
 */
#include "app/window/main_window.h"

#include "app/window/about_window.h"
#include "app/window/centre_rule.h"
#include "app/window/tool_windows.h"
#include "dbtools/window/empty_drop.h"
#include "platform/program.h"
#include "platform/settings.h"
#include "platform/window/desktop_viewer.h"
#include "ui/icons.h"
#include "ui/message_box.h"
#include "ui/tool_window.h"
#include "ui/window_state.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

#include <exception>

namespace tevra::ui {
namespace {

// picCaption is 550 twips high; a toolbar gap is a placeholder 300 twips wide.
constexpr int kBannerHeight = pixelsFromTwips(550);
constexpr int kGapWidth = pixelsFromTwips(300);

// The tooltip does double duty: the user reads it, and in capitals it is the key by which
// onToolbarClick finds the handler. A row therefore names no handler of its own.
struct ToolbarEntry {
    const char* tooltip;  // nullptr: a gap
    Picture picture;
};

// A gap has no tooltip; its picture is never drawn.
constexpr ToolbarEntry kGap{nullptr, Picture::Connect};

// A row's place is its button number, counted from 1 with the gaps included: Connect is 1, the
// first gap 3, Empty Table 8, Launch Morvil Oven 19, About Tevra 21. SetToolBar uses these
// numbers, so adding or removing a row means adjusting them there.
constexpr ToolbarEntry kToolbar[] = {
    {"Connect to MySQL Server", Picture::Connect},
    {"Disconnect", Picture::Disconnect},
    kGap,
    {"Explore Database", Picture::ExploreDatabase},
    {"Create New Database", Picture::NewDatabase},
    {"Create New Table", Picture::NewTable},
    kGap,
    {"Empty Table", Picture::EmptyTable},
    {"Drop Database", Picture::DropDatabase},
    {"Drop Table", Picture::DropTable},
    kGap,
    {"Import Text File", Picture::ImportText},
    {"Export Data", Picture::ExportData},
    kGap,
    {"Select CDR", Picture::SelectCdr},
    {"Make CDR Table", Picture::MakeCdrTable},
    {"Query Window", Picture::Query},
    kGap,
    {"Launch Morvil Oven", Picture::MorvilOven},
    kGap,
    {"About Tevra", Picture::About},
};

using Handler = void (MainWindow::*)();

// One row of the lookup in onToolbarClick. The text has to equal the button's whole tooltip after
// toUpper, spaces included.
struct ToolbarCommand {
    const char* tooltip;  // in capitals
    Handler handler;
};

// showWindow asks with the window's objectName, so a window handed to ShowForm ready-made follows
// the same rule as one asked for by name.
bool opensMaximised(const QString& name) { return name == QLatin1String("mdiQ") || name == QLatin1String("mdiExp"); }

}  // namespace

// The order of the steps matters: the workspace must exist before ShowForm adds a frame to it, and
// the menus, toolbar and status labels before SetToolBar changes them.
MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("mdiMain"));
    setWindowIcon(programIcon());
    sharedWindowState().titleColour = Rgb{0, 64, 64};
    // Has to come before SetToolBar, which takes the first state of buttons, menus and status bar
    // from the session.
    session().startSignedOut();

    buildMenus();
    buildContextMenu();
    auto* centre = new QWidget(this);
    auto* column = new QVBoxLayout(centre);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildBanner());
    // The toolbar is an ordinary widget in this column, not one added with addToolBar; that is
    // what puts it below the banner and directly above the workspace.
    column->addWidget(buildToolbar());
    workspace_ = new QMdiArea(centre);
    workspace_->setObjectName(QStringLiteral("workspace"));
    workspace_->setBackground(QBrush(backgroundTile()));
    // A tool window larger than a small screen's workspace is scrolled into view.
    workspace_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    workspace_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The stretch of 1 gives the workspace the spare height, so enlarging the window enlarges the
    // workspace and not the strips above it.
    column->addWidget(workspace_, 1);
    setCentralWidget(centre);
    buildStatusBar();

    setEmptyOrDrop([this](int code) { EmptyOrDrop(code, *this, this); });
    ShowForm(QStringLiteral("mdiLogin"));
    SetToolBar();
    setWindowTitle(programCaption());
    resize(1024, 720);
}

// The object name is the key menuCommand searches by, so it must be unique among the window's
// actions. The entry is returned for callers that go on to make it checkable or hide it.
QAction* MainWindow::addEntry(QMenu* menu, const char* name, const char* caption, Handler handler) {
    QAction* entry = menu->addAction(QString::fromLatin1(caption));
    entry->setObjectName(QString::fromLatin1(name));
    connect(entry, &QAction::triggered, this, handler);
    return entry;
}

void MainWindow::addSeparator(QMenu* menu, const char* name) {
    menu->addSeparator()->setObjectName(QString::fromLatin1(name));
}

void MainWindow::buildMenus() {
    QMenu* sql = menuBar()->addMenu(QStringLiteral("&MySQL"));
    sql->setObjectName(QStringLiteral("menSQL"));
    addEntry(sql, "menCNX", "&Connect", &MainWindow::menCNX_Click);
    addEntry(sql, "menDis", "&Disconnect", &MainWindow::menDis_Click);
    addSeparator(sql, "menDash1");
    addEntry(sql, "menEnd", "E&xit", &MainWindow::menEnd_Click);

    QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
    view->setObjectName(QStringLiteral("menView"));
    menTB_ = addEntry(view, "menTB", "&Tool Bar", &MainWindow::menTB_Click);
    menBanner_ = addEntry(view, "menBanner", "&Banner", &MainWindow::menBanner_Click);
    // setChecked emits toggled, not triggered, so the click handlers do not run here. They must
    // not: the toolbar and banner they show or hide are built only after the menus.
    for (QAction* tick : {menTB_, menBanner_}) {
        tick->setCheckable(true);
        tick->setChecked(true);
    }

    // Kept in a member, as menTools_ is, because SetToolBar switches the whole menu on and off
    // through its menuAction.
    menData_ = menuBar()->addMenu(QStringLiteral("&Data"));
    menData_->setObjectName(QStringLiteral("menData"));
    addEntry(menData_, "menExp", "Database E&xplorer", &MainWindow::menExp_Click);
    addEntry(menData_, "menNDB", "New &Database", &MainWindow::menNDB_Click);
    addEntry(menData_, "menNTB", "New &Table", &MainWindow::menNTB_Click);
    addSeparator(menData_, "menDash3");
    addEntry(menData_, "menEmpty", "&Empty Table", &MainWindow::menEmpty_Click);
    addEntry(menData_, "menDDB", "Drop Data&base", &MainWindow::menDDB_Click);
    addEntry(menData_, "menDTBL", "Drop Tab&le", &MainWindow::menDTBL_Click);
    addSeparator(menData_, "menDash5");
    addEntry(menData_, "menImport", "&Import Text File", &MainWindow::menImport_Click);
    addEntry(menData_, "menExport", "&Export Data", &MainWindow::menExport_Click);

    menTools_ = menuBar()->addMenu(QStringLiteral("&Tools"));
    menTools_->setObjectName(QStringLiteral("menTools"));
    addEntry(menTools_, "menSel", "&Select CDR", &MainWindow::menSel_Click);
    addEntry(menTools_, "menCDR", "&Make CDR Table", &MainWindow::menCDR_Click);
    addEntry(menTools_, "menSPL", "Sp&ecial Services Report", &MainWindow::menSPL_Click);
    addEntry(menTools_, "menAudit", "Month &Audit", &MainWindow::menAudit_Click);
    addEntry(menTools_, "menQ", "&Query", &MainWindow::menQ_Click);
    addSeparator(menTools_, "menDash6");
    addEntry(menTools_, "menUpCUG", "&Update CUG Tables", &MainWindow::menUpCUG_Click);
    addEntry(menTools_, "menUpFil", "Update &Filter", &MainWindow::menUpFil_Click);
    addEntry(menTools_, "menMorvil", "&Morvil Oven", &MainWindow::menMorvil_Click);
    addSeparator(menTools_, "menDash7");
    addEntry(menTools_, "menCheckST", "&Check System Tables", &MainWindow::menCheckST_Click);

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("menHelp"));
    help->addAction(QStringLiteral("&Tevra Help"))->setObjectName(QStringLiteral("menHlp"));
    addEntry(help, "menAbout", "&About", &MainWindow::menAbout_Click);
    addSeparator(help, "menDash4");
    addEntry(help, "menUpdate", "&Updates Online", &MainWindow::menUpdate_Click);
}

// menPop1 "PopUp1" is never in the menu bar: the explorer pops it up over its tables.
void MainWindow::buildContextMenu() {
    // These entries share the Data menu's handlers but carry names of their own. menuCommand
    // searches every descendant of the window, and a repeated name would make its answer
    // ambiguous.
    menPop1_ = new QMenu(QStringLiteral("PopUp1"), this);
    menPop1_->setObjectName(QStringLiteral("menPop1"));
    addEntry(menPop1_, "PopEmpty", "Empty Table", &MainWindow::menEmpty_Click);
    addEntry(menPop1_, "PopDDB", "Drop Database", &MainWindow::menDDB_Click)->setVisible(false);
    addEntry(menPop1_, "PopDTB", "Drop Table", &MainWindow::menDTBL_Click);
}

QWidget* MainWindow::buildBanner() {
    // Made without a parent; adding it to the column layout in the constructor gives it one, and
    // with it an owner.
    picCaption_ = new QWidget;
    picCaption_->setObjectName(QStringLiteral("picCaption"));
    picCaption_->setFixedHeight(kBannerHeight);
    // A child widget does not paint its palette's Window colour by itself; without this the white
    // set below would not show.
    picCaption_->setAutoFillBackground(true);
    QPalette white = picCaption_->palette();
    white.setColor(QPalette::Window, Qt::white);
    picCaption_->setPalette(white);
    imgCaption_ = new QLabel(picCaption_);
    imgCaption_->setObjectName(QStringLiteral("imgCaption"));
    imgCaption_->setPixmap(bannerPicture());
    // The label is in no layout, so it is sized to its picture by hand, before its height is used
    // to centre it vertically. Its x stays 0 until resizeEvent sets it.
    imgCaption_->adjustSize();
    imgCaption_->move(0, (kBannerHeight - imgCaption_->height()) / 2);
    return picCaption_;
}

// Only the empty labels are made here; SetToolBar writes their text on each call.
void MainWindow::buildStatusBar() {
    statusBar()->setObjectName(QStringLiteral("sbMain"));
    // Two sunken panels, so that the server and the state of its encryption read as two
    // things, not one run of words.
    lblConnection_ = new QLabel(statusBar());
    lblConnection_->setObjectName(QStringLiteral("lblConnection"));
    lblConnection_->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    statusBar()->addWidget(lblConnection_);
    lblTls_ = new QLabel(statusBar());
    lblTls_->setObjectName(QStringLiteral("lblTls"));
    lblTls_->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    statusBar()->addWidget(lblTls_);
}

// Turns kToolbar into actions and records one entry in buttons_ per row, which is what
// button(number) counts on.
QToolBar* MainWindow::buildToolbar() {
    toolbar_ = new QToolBar(QStringLiteral("Toolbar"));
    toolbar_->setObjectName(QStringLiteral("Toolbar1"));
    toolbar_->setIconSize(QSize(24, 24));
    toolbar_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    toolbar_->setMovable(false);
    toolbar_->setFloatable(false);
    for (const ToolbarEntry& entry : kToolbar) {
        if (entry.tooltip == nullptr) {
            auto* gap = new QWidget(toolbar_);
            gap->setFixedWidth(kGapWidth);
            // The gap's action goes into the list as well; leaving it out would move every later
            // button down a number, and Explore Database would be 3 instead of 4.
            buttons_.push_back(toolbar_->addWidget(gap));
            continue;
        }
        const QString tooltip = QString::fromLatin1(entry.tooltip);
        QAction* button = toolbar_->addAction(toolbarIcon(entry.picture), tooltip);
        button->setToolTip(tooltip);
        buttons_.push_back(button);
    }
    // One connection serves all buttons: the signal passes the action that was clicked, and
    // onToolbarClick works out the command from it.
    connect(toolbar_, &QToolBar::actionTriggered, this, &MainWindow::onToolbarClick);
    return toolbar_;
}

// The window that was open is unloaded before the new one is made, so that what it
// saves on closing (the query history) is there for its successor.
ToolWindow* MainWindow::ShowForm(const QString& name) {
    // Checked before anything is unloaded, so an unknown name leaves the open window as it was and
    // the caller gets nullptr.
    if (!toolWindowNames().contains(name)) return nullptr;
    unloadCurrent();
    // Searched after unloadCurrent, so the window just put away is a candidate too: asking again
    // for a window whose run is going can bring back that same window instead of making a second.
    if (ToolWindow* kept = windowStillRunning(name)) return showWindow(kept);
    return showWindow(createToolWindow(name, *this));
}

// A window put away during its run stays in the workspace, hidden, until the run ends.
ToolWindow* MainWindow::windowStillRunning(const QString& name) const {
    for (QMdiSubWindow* frame : workspace_->subWindowList()) {
        // The cast gives nullptr for a frame with no widget or with another kind of widget, and
        // such frames are passed over. A window with the right name is still skipped when
        // takeBack() refuses.
        auto* window = qobject_cast<ToolWindow*>(frame->widget());
        if (window != nullptr && window->objectName() == name && window->takeBack()) return window;
    }
    return nullptr;
}

// Neither checks the name nor looks for a running window of that name: the window given is the one
// shown.
ToolWindow* MainWindow::ShowForm(ToolWindow* window) {
    unloadCurrent();
    return showWindow(window);
}

// The last step for new, taken-back and ready-made windows alike. The caller must have run
// unloadCurrent already, since the members are simply overwritten here.
ToolWindow* MainWindow::showWindow(ToolWindow* window) {
    const QString name = window->objectName();
    // A window taken back still sits in its frame and keeps the frame's size; only a window
    // without one is measured, fitted and added to the workspace.
    auto* frame = qobject_cast<QMdiSubWindow*>(window->parentWidget());
    if (frame == nullptr) {
        // WA_Resized is set once a widget has been given a size explicitly; that size is
        // respected, and otherwise the size hint is used.
        const QSize wanted = window->testAttribute(Qt::WA_Resized) ? window->size() : window->sizeHint();
        const QSize size = fittedSize(*window, wanted, workspaceRoom());
        frame = workspace_->addSubWindow(window, Qt::FramelessWindowHint);
        frame->setObjectName(name + QStringLiteral("Frame"));
        frame->resize(size);
    }
    // Set before Centre is called, because Centre ignores any window that is not current_ and
    // needs currentFrame_ to move.
    current_ = window;
    currentFrame_ = frame;
    if (opensMaximised(name)) {
        frame->showMaximized();
    } else {
        Centre(window);
        frame->show();
    }
    workspace_->setActiveSubWindow(frame);
    return window;
}

// The frame goes after the event in progress: ShowForm may be called from inside a
// handler of the very window it unloads (the new-database window opens the explorer).
void MainWindow::unloadCurrent() {
    // The members are cleared before the window is told anything, so code that runs during putAway
    // or unloadWindow finds no current window. The QPointer copies turn null if either object is
    // deleted meanwhile.
    QPointer<ToolWindow> window = current_;
    QPointer<QMdiSubWindow> frame = currentFrame_;
    current_ = nullptr;
    currentFrame_ = nullptr;
    if (frame.isNull()) return;
    if (window.isNull())
        frame->hide();
    else
        window->putAway();
    // True from unloadWindow means the window can go, and it goes with its frame, which is its
    // parent. A frame whose window is already gone is dropped the same way.
    if (window.isNull() || window->unloadWindow()) {
        frame->deleteLater();
        return;
    }
    // The window refused to unload because its run is going. Its frame stays in the workspace,
    // where windowStillRunning can find it, and is deleted once the window itself is destroyed.
    connect(window.data(), &QObject::destroyed, frame.data(), &QObject::deleteLater);
}

// Before the main window is shown its workspace has no size worth fitting into.
QSize MainWindow::workspaceRoom() const {
    // The largest size a widget may have stands for "no limit", so a window opened this early
    // keeps the size it wants.
    if (!workspace_->isVisible()) return QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    return workspace_->contentsRect().size();
}

// Does nothing for nullptr, for a window that is not the current one, or for a maximised frame.
// Callers can therefore pass current_ without checking it.
void MainWindow::Centre(ToolWindow* window) {
    if (window == nullptr || window != current_ || currentFrame_.isNull() || currentFrame_->isMaximized()) return;
    const QSize frame = currentFrame_->frameGeometry().size();
    // The centre is worked out from the main window's outer size, not the workspace's; keptInside
    // then adjusts the position to the room the workspace has.
    currentFrame_->move(keptInside(centrePosition(frameGeometry().size(), frame), frame, workspaceRoom()));
}

// Recomputes everything from the session instead of switching single items, so it may be called at
// any time and as often as needed.
void MainWindow::SetToolBar() {
    toolbar_->setEnabled(true);
    const bool connected = session().connected();
    // Covers the gaps too, where it has no visible effect. The exceptions below must follow this
    // loop, which would otherwise overwrite them.
    for (int number = 2; number <= 21; ++number) button(number)->setEnabled(connected);
    button(1)->setEnabled(!connected);
    menData_->menuAction()->setEnabled(connected);
    menTools_->menuAction()->setEnabled(connected);
    // Empty Table, Drop Database and Drop Table go off on every refresh, connected or not,
    // together with their Data menu entries. The three names must match those given in buildMenus.
    for (int number : {8, 9, 10}) button(number)->setEnabled(false);
    for (const char* name : {"menEmpty", "menDDB", "menDTBL"})
        menuCommand(QString::fromLatin1(name))->setEnabled(false);
    // Launch Morvil Oven works without a server. While not connected the button is the way in, as
    // the Tools menu with its own entry is off.
    button(19)->setEnabled(true);
    lblConnection_->setText(connectionText());
    lblTls_->setText(encryptionText());
}

QString MainWindow::connectionText() {
    if (!session().connected()) return QStringLiteral("Not connected");
    return QString::fromStdString(session().host()) + QStringLiteral(" as ") + QString::fromStdString(session().user());
}

QString MainWindow::encryptionText() {
    // Asked first, so that the connection is questioned about its cipher only when there is one.
    if (!session().connected()) return {};
    const std::string cipher = session().connection().tlsCipher();
    return cipher.empty() ? QStringLiteral("Not encrypted")
                          : QStringLiteral("Encrypted (%1)").arg(QString::fromStdString(cipher));
}

QAction* MainWindow::toolbarButton(const QString& tooltip) const {
    for (QAction* button : buttons_) {
        // Gaps have an empty tooltip; without the first test, a search for an empty string would
        // return a gap.
        if (!button->toolTip().isEmpty() && button->toolTip() == tooltip) return button;
    }
    return nullptr;
}

QAction* MainWindow::menuCommand(const QString& name) const { return findChild<QAction*>(name); }

// The clicked button's tooltip in capitals is compared with these, in this order.
void MainWindow::onToolbarClick(QAction* button) {
    static const ToolbarCommand commands[] = {
        {"CONNECT TO MYSQL SERVER", &MainWindow::menCNX_Click},
        {"DISCONNECT", &MainWindow::menDis_Click},
        {"CREATE NEW DATABASE", &MainWindow::menNDB_Click},
        {"QUERY WINDOW", &MainWindow::menQ_Click},
        {"EXPLORE DATABASE", &MainWindow::menExp_Click},
        {"CREATE NEW TABLE", &MainWindow::menNTB_Click},
        {"EMPTY TABLE", &MainWindow::menEmpty_Click},
        {"DROP DATABASE", &MainWindow::menDDB_Click},
        {"DROP TABLE", &MainWindow::menDTBL_Click},
        {"IMPORT TEXT FILE", &MainWindow::menImport_Click},
        {"EXPORT DATA", &MainWindow::menExport_Click},
        {"SELECT CDR", &MainWindow::menSel_Click},
        {"MAKE CDR TABLE", &MainWindow::menCDR_Click},
        {"ABOUT TEVRA", &MainWindow::menAbout_Click},
        {"LAUNCH MORVIL OVEN", &MainWindow::menMorvil_Click},
    };
    // For example "Create New Database" becomes "CREATE NEW DATABASE", which leads to
    // menNDB_Click. A tooltip changed in kToolbar but not in this table matches no row, and the
    // click passes without effect.
    const QString key = button->toolTip().toUpper();
    for (const ToolbarCommand& command : commands) {
        if (key != QLatin1String(command.tooltip)) continue;
        // A command reports its own failures; one that escapes it is still shown, with
        // the critical icon, rather than lost with the click.
        try {
            (this->*command.handler)();
        } catch (const std::exception& failure) {
            showMessage(MessageIcon::Critical, kProgramTitle, failure.what());
        }
        return;
    }
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    // Only x changes; y stays as buildBanner set it. With a window 1000 wide and a picture 600
    // wide, x is 200; a picture wider than the window gets a negative x and is cut equally on both
    // sides.
    imgCaption_->move((width() - imgCaption_->width()) / 2, imgCaption_->y());
    Centre(current_);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // The result is not looked at: the event is accepted either way, so a run in progress does not
    // keep the main window open.
    if (!current_.isNull()) current_->unloadWindow();
    event->accept();
    if (endProgram_)
        endProgram_();
    else
        QCoreApplication::exit(0);
}

void MainWindow::showMessage(MessageIcon icon, const std::string& title, const std::string& text) {
    messageBox(this, icon, title, text);
}

void MainWindow::showLogin() { ShowForm(QStringLiteral("mdiLogin")); }

void MainWindow::runEmptyOrDrop(int code) {
    // Calling an empty std::function throws, so with no operation set the command does nothing.
    if (emptyOrDrop_) emptyOrDrop_(code);
}

void MainWindow::menCNX_Click() { ShowForm(QStringLiteral("mdiLogin")); }

// The window passes itself as the SessionView, through which the session can show messages,
// refresh the commands and bring up the login window.
void MainWindow::menDis_Click() { session().disconnect(*this); }

// "E&xit" ends at once: no window's closing actions run.
void MainWindow::menEnd_Click() {
    if (endProgram_)
        endProgram_();
    else
        QCoreApplication::exit(0);
}

void MainWindow::menTB_Click() {
    // triggered arrives after the tick has changed, so isChecked() is already the state the user
    // wants.
    toolbar_->setVisible(menTB_->isChecked());
    Centre(current_);
}

void MainWindow::menBanner_Click() { picCaption_->setVisible(menBanner_->isChecked()); }

// The explorer fills itself from the server in its InitExplorer slot.
void MainWindow::menExp_Click() {
    ToolWindow* explorer = ShowForm(QStringLiteral("mdiExp"));
    // The slot is looked up by name first, so a window without it is simply shown. The direct
    // connection runs it before this handler returns.
    if (explorer != nullptr && explorer->metaObject()->indexOfMethod("InitExplorer()") >= 0)
        QMetaObject::invokeMethod(explorer, "InitExplorer", Qt::DirectConnection);
}

void MainWindow::menNDB_Click() { ShowForm(QStringLiteral("mdiNewDB")); }
void MainWindow::menNTB_Click() { ShowForm(QStringLiteral("mdiNewTb")); }
// The code is the only thing that tells the three commands apart: 1 empties a table, 2 drops a
// database, 3 drops a table. Menu bar, popup menu and toolbar all come through here.
void MainWindow::menEmpty_Click() { runEmptyOrDrop(1); }
void MainWindow::menDDB_Click() { runEmptyOrDrop(2); }
void MainWindow::menDTBL_Click() { runEmptyOrDrop(3); }
void MainWindow::menImport_Click() { ShowForm(QStringLiteral("mdiITF")); }
void MainWindow::menExport_Click() { ShowForm(QStringLiteral("mdiET")); }
void MainWindow::menSel_Click() { ShowForm(QStringLiteral("mdiCDRSEL")); }
void MainWindow::menCDR_Click() { ShowForm(QStringLiteral("mdiMKCDR")); }
void MainWindow::menSPL_Click() { ShowForm(QStringLiteral("mdiSPL")); }
void MainWindow::menAudit_Click() { ShowForm(QStringLiteral("mdiAudit")); }
void MainWindow::menQ_Click() { ShowForm(QStringLiteral("mdiQ")); }
void MainWindow::menUpCUG_Click() { ShowForm(QStringLiteral("mdiUpdateCUG")); }
void MainWindow::menUpFil_Click() { ShowForm(QStringLiteral("mdiUpFil")); }
void MainWindow::menMorvil_Click() { ShowForm(QStringLiteral("mdiMorvil")); }
void MainWindow::menCheckST_Click() { ShowForm(QStringLiteral("mdiChkDB")); }
void MainWindow::menAbout_Click() { ShowForm(QStringLiteral("mdiAbout")); }

// No address is built in: until one is set, the entry says where to set it.
void MainWindow::menUpdate_Click() {
    // Trimmed before the test, so a setting made only of spaces counts as not set.
    const QString address = QString::fromStdString(updatePageSetting()).trimmed();
    if (address.isEmpty()) {
        messageBox(this, MessageIcon::Information, QString::fromLatin1(kProgramTitle),
                   QStringLiteral("No address is set for the update page. Set it as UpdatePage in the [Help] "
                                  "group of %1.")
                       .arg(QString::fromStdString(settingsFileName())));
        return;
    }
    openAddressInDesktopViewer(address.toStdString());
}

}  // namespace tevra::ui
