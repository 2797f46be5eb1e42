/*
 * Checks the main window as the holder of one tool window at a time: its menus and toolbar, which
 * commands are enabled, which window each command opens and where that window is placed. A command
 * runs through its QAction, and the tests read the result from currentToolWindow() and the
 * QMdiSubWindow around it. The connected flag is set through SessionState without signing in to a
 * server, and SetToolBar() then brings the commands in line with it. Unloaded windows go by
 * deferred deletes, so a test that counts windows calls flushDeletes() first.
 */
#include "app/window/main_window.h"
#include "app/window/centre_rule.h"
#include "platform/settings.h"
#include "session/session.h"
#include "support/session_state.h"
#include "support/window/message_recorder.h"
#include "support/window/window_test.h"
#include "ui/tool_window.h"
#include "ui/window_state.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QToolBar>

#include <gtest/gtest.h>

#include <set>

namespace tevra::ui {
namespace {

// Toolbar positions that are gaps, not buttons.
const std::set<int> kGaps{3, 7, 11, 14, 18, 20};

// deleteLater() only posts an event, and processEvents() outside a running event loop leaves that
// event waiting. Until this is called, an unloaded window and its frame may still exist.
void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// A tool window is the direct child of its sub-window, so the parent is the frame. The result is
// nullptr while the window has no such parent; `window` itself must not be null.
QMdiSubWindow* frameOf(ToolWindow* window) { return qobject_cast<QMdiSubWindow*>(window->parentWidget()); }

// A tool window that counts its closing actions and may refuse to go (a run going on).
class CountingWindow : public ToolWindow {
public:
    explicit CountingWindow(bool mayGo)
        : ToolWindow(QStringLiteral("mdiCounting"), QStringLiteral("Counting")), mayGo_(mayGo) {
        resize(300, 200);
    }
    // False tells the main window that a run is still going on: it may then hide the window but
    // not delete it, and the window has to see to its own end.
    bool unloadWindow() override {
        ++unloads;
        return mayGo_;
    }
    int unloads = 0;

private:
    bool mayGo_;
};

class MainWindowTest : public ::testing::Test {
protected:
    // The flag is cleared before the window is made, because the tests of the start state read the
    // enabled commands without calling SetToolBar() themselves. The callback keeps `this`, which
    // holds because TearDown() destroys the main window before the fixture goes.
    void SetUp() override {
        SessionState::setConnected(false);
        main = std::make_unique<MainWindow>();
        main->setEndProgram([this] { ++ends; });
        main->resize(1100, 800);
        main->show();
        QApplication::processEvents();
    }
    // The main window goes before the flush, so that deletes posted while it is being destroyed
    // are carried out too. The flag is shared by the program and is put back for the tests that
    // follow.
    void TearDown() override {
        main.reset();
        flushDeletes();
        SessionState::setConnected(false);
    }

    // Uses the same centrePosition() that the CentreRule test checks with fixed numbers, on the
    // outer sizes at the time of the call. The window tests therefore check that the rule is
    // applied, not its arithmetic, and must call this after any resize.
    QPoint rulePosition(ToolWindow* window) const {
        return centrePosition(main->frameGeometry().size(), frameOf(window)->frameGeometry().size());
    }

    std::unique_ptr<MainWindow> main;
    // Counts how often the main window asked to end the program.
    int ends = 0;
};

TEST(CentreRule, PlacesByOuterSizes) {
    struct Case {
        const char* rule;
        QSize mainWindow;
        QSize window;
        QPoint expected;
    };
    // Left is half the spare width and top is half of what remains of the spare height after 133
    // pixels, neither going below 0. In the first case left is (1000 - 400) / 2 = 300 and top is
    // 367 / 2 = 183. With heights 500 and 450 the remainder is 50 - 133 = -83, so top is 0. In the
    // last case 601 / 2 gives 300 and 368 / 2 gives 184.
    const Case cases[] = {
        {"centred, lifted by 2000 twips", {1000, 800}, {400, 300}, {300, (800 - 300 - 133) / 2}},
        {"wider than the main window: left 0", {600, 800}, {700, 300}, {0, (800 - 300 - 133) / 2}},
        {"as tall as the main window: top 0", {1000, 500}, {400, 500}, {300, 0}},
        {"taller than the main window: top 0", {1000, 500}, {400, 900}, {300, 0}},
        {"within 2000 twips of the height: kept at the top", {1000, 500}, {400, 450}, {300, 0}},
        {"odd differences round toward zero", {1001, 801}, {400, 300}, {300, 184}},
    };
    for (const Case& c : cases) EXPECT_EQ(centrePosition(c.mainWindow, c.window), c.expected) << c.rule;
    // At 15 twips to a pixel, 2000 twips are 133.3 pixels; the fraction is dropped.
    EXPECT_EQ(pixelsFromTwips(2000), 133);
}

// The note counts as visible only when the windows around it are shown as well, which is why
// SetUp() shows the main window.
TEST_F(MainWindowTest, LoadsWithCaptionLoginAndTicks) {
    EXPECT_EQ(main->windowTitle(), QStringLiteral("Tevra 2.8"));
    ASSERT_NE(main->currentToolWindow(), nullptr);
    EXPECT_EQ(main->currentToolWindow()->objectName(), QStringLiteral("mdiLogin"));
    EXPECT_TRUE(main->menuCommand(QStringLiteral("menTB"))->isChecked());
    EXPECT_TRUE(main->menuCommand(QStringLiteral("menBanner"))->isChecked());
    EXPECT_EQ(sharedWindowState().titleColour.green, 64);
    auto* note = main->findChild<QLabel*>(QStringLiteral("lblConnection"));
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->text(), QStringLiteral("Not connected"));
    EXPECT_TRUE(note->isVisible()) << "in the main window's status bar";
}

// Each menu is turned into a list of "name=caption" texts and compared as a whole, so a missing,
// added or moved entry fails as surely as a changed caption. The ampersands mark the access keys
// and are part of the caption.
TEST_F(MainWindowTest, MenuTreeCarriesCaptionsAndNames) {
    struct Case {
        const char* menu;
        QStringList entries;  // name=caption, "-" for a separator
    };
    const Case cases[] = {
        {"menSQL", {"menCNX=&Connect", "menDis=&Disconnect", "menDash1=-", "menEnd=E&xit"}},
        {"menView", {"menTB=&Tool Bar", "menBanner=&Banner"}},
        {"menData",
         {"menExp=Database E&xplorer", "menNDB=New &Database", "menNTB=New &Table", "menDash3=-",
          "menEmpty=&Empty Table", "menDDB=Drop Data&base", "menDTBL=Drop Tab&le", "menDash5=-",
          "menImport=&Import Text File", "menExport=&Export Data"}},
        {"menTools",
         {"menSel=&Select CDR", "menCDR=&Make CDR Table", "menSPL=Sp&ecial Services Report", "menAudit=Month &Audit",
          "menQ=&Query", "menDash6=-", "menUpCUG=&Update CUG Tables", "menUpFil=Update &Filter",
          "menMorvil=&Morvil Oven", "menDash7=-", "menCheckST=&Check System Tables"}},
        {"menHelp", {"menHlp=&Tevra Help", "menAbout=&About", "menDash4=-", "menUpdate=&Updates Online"}},
    };
    QStringList barCaptions;
    for (QAction* top : main->menuBar()->actions()) barCaptions << top->text();
    EXPECT_EQ(barCaptions, (QStringList{"&MySQL", "&View", "&Data", "&Tools", "&Help"}));
    for (const Case& c : cases) {
        auto* menu = main->findChild<QMenu*>(QString::fromLatin1(c.menu));
        ASSERT_NE(menu, nullptr) << c.menu;
        QStringList entries;
        // Separators have names too; their text is replaced by "-" so that the list shows where
        // they stand.
        for (QAction* entry : menu->actions())
            entries << entry->objectName() + '=' + (entry->isSeparator() ? QStringLiteral("-") : entry->text());
        EXPECT_EQ(entries, c.entries) << c.menu;
    }
    QStringList popup;
    for (QAction* entry : main->contextMenu()->actions()) {
        // Hidden entries are left out: the test fixes what the user sees in the context menu, not
        // all that it holds.
        if (entry->isVisible()) popup << entry->objectName() + '=' + entry->text();
    }
    EXPECT_EQ(main->contextMenu()->title(), QStringLiteral("PopUp1"));
    EXPECT_EQ(popup, (QStringList{"PopEmpty=Empty Table", "PopDTB=Drop Table"}));
}

// Button numbers start at 1 and the list at 0, so button 8 is compared with tooltips.at(7), "Empty
// Table". The empty texts stand at the positions in kGaps, and a gap must have no icon either.
TEST_F(MainWindowTest, ToolbarHasTwentyOneItemsWithTooltipsAndGaps) {
    const QStringList tooltips{"Connect to MySQL Server",
                               "Disconnect",
                               "",
                               "Explore Database",
                               "Create New Database",
                               "Create New Table",
                               "",
                               "Empty Table",
                               "Drop Database",
                               "Drop Table",
                               "",
                               "Import Text File",
                               "Export Data",
                               "",
                               "Select CDR",
                               "Make CDR Table",
                               "Query Window",
                               "",
                               "Launch Morvil Oven",
                               "",
                               "About Tevra"};
    // An assertion rather than an expectation: with another number of items the loop below would
    // ask for buttons that do not match the list.
    ASSERT_EQ(tevra::test::child<QToolBar>(main, "Toolbar1")->actions().size(), 21);
    for (int number = 1; number <= 21; ++number) {
        QAction* item = main->button(number);
        EXPECT_EQ(item->toolTip(), tooltips.at(number - 1)) << number;
        const bool gap = kGaps.count(number) == 1;
        EXPECT_EQ(item->icon().isNull(), gap) << number;
        if (gap) {
            // An action has no size of its own; the width is that of the widget the toolbar made
            // for it.
            EXPECT_EQ(tevra::test::child<QToolBar>(main, "Toolbar1")->widgetForAction(item)->width(), 20) << number;
        }
    }
}

// Button 1 is Connect and 19 is Launch Morvil Oven, the two that make sense without a session.
// Gaps are skipped, as their enabled state means nothing to the user.
TEST_F(MainWindowTest, AtStartOnlyConnectAndMorvilOvenCanBeClicked) {
    for (int number = 1; number <= 21; ++number) {
        if (kGaps.count(number) == 0) {
            EXPECT_EQ(main->button(number)->isEnabled(), number == 1 || number == 19) << "button " << number;
        }
    }
    struct Case {
        const char* menu;
        bool enabled;
    };
    for (const Case& c : {Case{"menSQL", true}, Case{"menView", true}, Case{"menData", false}, Case{"menTools", false},
                          Case{"menHelp", true}}) {
        EXPECT_EQ(main->findChild<QMenu*>(QString::fromLatin1(c.menu))->menuAction()->isEnabled(), c.enabled) << c.menu;
    }
    // These three are disabled in their own right, not only through the Data menu above them. That
    // matters once the menu is enabled by a connection.
    for (const char* name : {"menEmpty", "menDDB", "menDTBL"})
        EXPECT_FALSE(main->menuCommand(QString::fromLatin1(name))->isEnabled()) << name;
}

TEST_F(MainWindowTest, ConnectedStateEnablesAllButConnectAndTheEmptyAndDropButtons) {
    SessionState::setConnected(true);
    // Setting the flag is not enough for the test; this call carries it over to the menus and
    // buttons.
    main->SetToolBar();
    for (int number = 1; number <= 21; ++number) {
        const bool expected = number != 1 && number != 8 && number != 9 && number != 10;
        if (kGaps.count(number) == 0) {
            EXPECT_EQ(main->button(number)->isEnabled(), expected) << "button " << number;
        }
    }
    EXPECT_TRUE(main->findChild<QMenu*>(QStringLiteral("menData"))->menuAction()->isEnabled());
    EXPECT_TRUE(main->findChild<QMenu*>(QStringLiteral("menTools"))->menuAction()->isEnabled());
    // A connection opens the Data menu but not these entries, in step with buttons 8 to 10. They
    // act on a chosen database or table, and the explorer is what switches them on.
    for (const char* name : {"menEmpty", "menDDB", "menDTBL"})
        EXPECT_FALSE(main->menuCommand(QString::fromLatin1(name))->isEnabled()) << name;
}

// The commands are triggered directly on their actions, so the test can open every window listed
// without a connection, although the Data and Tools menus above some of them are disabled.
TEST_F(MainWindowTest, QueryAndExplorerOpenMaximisedOthersCentred) {
    struct Case {
        const char* command;
        const char* window;
        bool maximised;
    };
    const Case cases[] = {
        {"menQ", "mdiQ", true},
        {"menExp", "mdiExp", true},
        {"menCNX", "mdiLogin", false},
        {"menNDB", "mdiNewDB", false},
        {"menNTB", "mdiNewTb", false},
        {"menImport", "mdiITF", false},
        {"menExport", "mdiET", false},
        {"menSel", "mdiCDRSEL", false},
        {"menCDR", "mdiMKCDR", false},
        {"menSPL", "mdiSPL", false},
        {"menUpCUG", "mdiUpdateCUG", false},
        {"menUpFil", "mdiUpFil", false},
        {"menMorvil", "mdiMorvil", false},
        {"menCheckST", "mdiChkDB", false},
        {"menAbout", "mdiAbout", false},
    };
    for (const Case& c : cases) {
        main->menuCommand(QString::fromLatin1(c.command))->trigger();
        ToolWindow* window = main->currentToolWindow();
        ASSERT_NE(window, nullptr) << c.command;
        EXPECT_EQ(window->objectName(), QString::fromLatin1(c.window)) << c.command;
        QMdiSubWindow* frame = frameOf(window);
        ASSERT_NE(frame, nullptr) << c.window;
        EXPECT_TRUE(frame->isVisible()) << c.window;
        EXPECT_EQ(frame->isMaximized(), c.maximised) << c.window;
        // A maximised frame fills the workspace, so the centring rule is checked for the others
        // only.
        if (!c.maximised) {
            EXPECT_EQ(frame->pos(), rulePosition(window)) << c.window;
        }
        // The window replaced by this command may still be waiting for its deferred delete, and
        // its frame would be counted in the list. After the flush only the new one may be left.
        flushDeletes();
        EXPECT_EQ(tevra::test::child<QMdiArea>(main, "workspace")->subWindowList().size(), 1)
            << "one tool window at a time, after " << c.window;
    }
}

// The query window is there to type statements: opened, its statement line has the
// focus, so that what the clerk types goes there and not to the grid.
TEST_F(MainWindowTest, TheQueryWindowOpensWithTheFocusOnItsStatementLine) {
    ToolWindow* window = main->ShowForm(QStringLiteral("mdiQ"));
    ASSERT_NE(window, nullptr);
    QApplication::processEvents();
    // focusWidget() names the child that has the focus or would get it within this window, so the
    // check does not depend on the desktop making the test's window active.
    const QWidget* focused = window->focusWidget();
    EXPECT_EQ(focused ? focused->objectName().toStdString() : "(none)", "txtQ");
}

TEST_F(MainWindowTest, ToolbarClickRunsTheCommandOfItsTooltip) {
    SessionState::setConnected(true);
    main->SetToolBar();
    struct Case {
        const char* tooltip;
        const char* window;
    };
    const Case cases[] = {
        {"Explore Database", "mdiExp"},
        {"Create New Database", "mdiNewDB"},
        {"Create New Table", "mdiNewTb"},
        {"Import Text File", "mdiITF"},
        {"Export Data", "mdiET"},
        {"Select CDR", "mdiCDRSEL"},
        {"Make CDR Table", "mdiMKCDR"},
        {"Query Window", "mdiQ"},
        {"Launch Morvil Oven", "mdiMorvil"},
        {"About Tevra", "mdiAbout"},
        {"Connect to MySQL Server", "mdiLogin"},
    };
    for (const Case& c : cases) {
        QAction* button = main->toolbarButton(QString::fromLatin1(c.tooltip));
        ASSERT_NE(button, nullptr) << c.tooltip;
        // A disabled action can ignore a trigger, and Connect is grey while connected. Enabling
        // each button first makes the test one of the command behind it alone.
        button->setEnabled(true);
        button->trigger();
        ASSERT_NE(main->currentToolWindow(), nullptr) << c.tooltip;
        EXPECT_EQ(main->currentToolWindow()->objectName(), QString::fromLatin1(c.window)) << c.tooltip;
    }
}

// The code tells the one handler what to do: 1 empties a table, 2 drops a database, 3 drops a
// table. The same code must come from the menu, the context menu and the toolbar.
TEST_F(MainWindowTest, EmptyAndDropCommandsCarryTheirOperationCodes) {
    std::vector<int> codes;
    // The recording handler takes the place of the real action, so nothing is emptied or dropped.
    // It refers to the local `codes`, so none of these commands may run after the test body has
    // ended.
    main->setEmptyOrDrop([&codes](int code) { codes.push_back(code); });
    for (const char* name : {"menEmpty", "menDDB", "menDTBL", "PopEmpty", "PopDTB"}) {
        QAction* entry = main->menuCommand(QString::fromLatin1(name));
        entry->setEnabled(true);
        entry->trigger();
    }
    for (const char* tooltip : {"Empty Table", "Drop Database", "Drop Table"}) {
        QAction* button = main->toolbarButton(QString::fromLatin1(tooltip));
        button->setEnabled(true);
        button->trigger();
    }
    // The first five codes come from the menu entries and the last three from the buttons, in the
    // order of the two loops.
    EXPECT_EQ(codes, (std::vector<int>{1, 2, 3, 1, 3, 1, 2, 3}));
}

// Both windows have the same name, so only the pointers can tell a reload from a window left in
// place. A QPointer turns null when its object is deleted, which makes it possible to look at the
// first one after the flush.
TEST_F(MainWindowTest, ChoosingTheOpenWindowsCommandReloadsIt) {
    main->menuCommand(QStringLiteral("menAbout"))->trigger();
    QPointer<ToolWindow> first = main->currentToolWindow();
    main->menuCommand(QStringLiteral("menAbout"))->trigger();
    QPointer<ToolWindow> second = main->currentToolWindow();
    flushDeletes();
    EXPECT_TRUE(first.isNull()) << "the first window was unloaded";
    ASSERT_FALSE(second.isNull());
    EXPECT_EQ(second->objectName(), QStringLiteral("mdiAbout"));
    EXPECT_EQ(tevra::test::child<QMdiArea>(main, "workspace")->subWindowList().size(), 1);
}

TEST_F(MainWindowTest, HidingTheToolbarRecentresHidingTheBannerDoesNot) {
    ToolWindow* window = main->ShowForm(QStringLiteral("mdiAbout"));
    QMdiSubWindow* frame = frameOf(window);
    // A marked spot: the frame staying there shows that nothing was recentred, and the frame
    // leaving it for the rule's position shows that it was.
    const QPoint moved(7, 9);
    frame->move(moved);

    main->menuCommand(QStringLiteral("menBanner"))->trigger();
    EXPECT_FALSE(main->menuCommand(QStringLiteral("menBanner"))->isChecked());
    EXPECT_FALSE(tevra::test::child<QWidget>(main, "picCaption")->isVisible());
    EXPECT_EQ(frame->pos(), moved);

    // Hiding the toolbar does not change the outer size of the main window, yet the position is
    // worked out again and the move made by hand is lost.
    main->menuCommand(QStringLiteral("menTB"))->trigger();
    EXPECT_FALSE(main->menuCommand(QStringLiteral("menTB"))->isChecked());
    EXPECT_FALSE(tevra::test::child<QToolBar>(main, "Toolbar1")->isVisible());
    EXPECT_EQ(frame->pos(), rulePosition(window));

    main->menuCommand(QStringLiteral("menTB"))->trigger();
    main->menuCommand(QStringLiteral("menBanner"))->trigger();
    EXPECT_TRUE(tevra::test::child<QToolBar>(main, "Toolbar1")->isVisible());
    EXPECT_TRUE(tevra::test::child<QWidget>(main, "picCaption")->isVisible());
}

TEST_F(MainWindowTest, ResizeRecentresTheOpenWindow) {
    ToolWindow* window = main->ShowForm(QStringLiteral("mdiAbout"));
    main->resize(1300, 900);
    QApplication::processEvents();
    // The expected position is worked out from the new outer size, so a window left where it was
    // for 1100 by 800 would fail.
    EXPECT_EQ(frameOf(window)->pos(), rulePosition(window));
}

// The X differs from opening another window: nothing is unloaded, and the same object stays
// current with its frame hidden.
TEST_F(MainWindowTest, XOnlyHidesTheWindowItStaysCurrent) {
    ToolWindow* window = main->ShowForm(QStringLiteral("mdiAbout"));
    window->findChild<QPushButton*>(QStringLiteral("cmdHide"))->click();
    EXPECT_FALSE(frameOf(window)->isVisible());
    EXPECT_EQ(main->currentToolWindow(), window);
}

// Follows a window that refuses to be unloaded. ShowForm() asks it once, hides its frame and moves
// on to the new window, leaving the old one alive even after the deferred deletes have run.
TEST_F(MainWindowTest, AWindowWithARunGoingOutlivesShowFormUntilItGoes) {
    QPointer<CountingWindow> running = new CountingWindow(false);
    main->ShowForm(running.data());
    QPointer<QMdiSubWindow> frame = frameOf(running);

    main->ShowForm(QStringLiteral("mdiAbout"));
    flushDeletes();
    ASSERT_FALSE(running.isNull()) << "ShowForm never ends a run";
    EXPECT_EQ(running->unloads, 1);
    EXPECT_FALSE(frame->isVisible());
    EXPECT_EQ(main->currentToolWindow()->objectName(), QStringLiteral("mdiAbout"));

    // Plays the end of the run, where WorkerRun calls deleteLater() on its window. The second
    // flush is for a delete of the frame that is posted only while the window goes.
    running->deleteLater();
    flushDeletes();
    flushDeletes();
    EXPECT_TRUE(frame.isNull()) << "the frame goes with the window";
}

// Exit asks for the end of the program without calling unloadWindow(). Since the test's callback
// returns, the main window is still there to be closed, and closing must unload the tool window
// before it asks for the end a second time.
TEST_F(MainWindowTest, ExitEndsAtOnceClosingRunsTheClosingActionsFirst) {
    auto* window = new CountingWindow(true);
    main->ShowForm(window);
    main->menuCommand(QStringLiteral("menEnd"))->trigger();
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(window->unloads, 0);

    main->close();
    EXPECT_EQ(ends, 2);
    // `window` is a plain pointer, so its count is read before any deferred deletes are flushed.
    EXPECT_EQ(window->unloads, 1);
}

// The setting outlasts the test, so it is cleared at the start and again at the end. Without an
// address the message has to name both the key, UpdatePage, and the settings file, as the user
// needs the two together to set one.
TEST_F(MainWindowTest, UpdatesOnlineSaysWhereToSetAnAddressUntilOneIsSet) {
    EXPECT_EQ(setUpdatePageSetting(""), "");
    test::MessageRecorder messages;
    main->menuCommand(QStringLiteral("menUpdate"))->trigger();
    ASSERT_EQ(messages.messages.size(), 1u) << "nothing is opened without an address";
    EXPECT_EQ(messages.messages[0].icon, MessageIcon::Information);
    EXPECT_TRUE(messages.messages[0].text.contains(QStringLiteral("UpdatePage")));
    EXPECT_TRUE(messages.messages[0].text.contains(QString::fromStdString(settingsFileName())));

    EXPECT_EQ(setUpdatePageSetting("https://updates.billing.example/tevra"), "");
    // Emptied so that the next check sees only what the second trigger shows.
    messages.messages.clear();
    main->menuCommand(QStringLiteral("menUpdate"))->trigger();
    EXPECT_TRUE(messages.messages.empty()) << "a set address is opened, not talked about";
    EXPECT_EQ(setUpdatePageSetting(""), "");
}

TEST_F(MainWindowTest, DisconnectWhileNotConnectedDoesNothing) {
    ToolWindow* about = main->ShowForm(QStringLiteral("mdiAbout"));
    test::MessageRecorder messages;
    main->menuCommand(QStringLiteral("menDis"))->trigger();
    // Comparing pointers also catches a reload: a disconnect that went through would have put a
    // new login window in the place of this one.
    EXPECT_EQ(main->currentToolWindow(), about);
    EXPECT_TRUE(messages.messages.empty());
}

}  // namespace
}  // namespace tevra::ui
