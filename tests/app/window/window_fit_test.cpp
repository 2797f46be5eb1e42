// The windows as a new user meets them: every text whole from 9 to 14 point, usable in
// the workspace of a small screen, readable on a dark desktop palette.

#include "app/window/main_window.h"
#include "app/window/tool_windows.h"
#include "schema/window/install_prompt.h"
#include "support/window/window_checks.h"
#include "support/window/window_test.h"
#include "ui/colours.h"
#include "ui/tool_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPalette>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QTableView>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>

namespace tevra::ui {
namespace {

// What clippedTexts returns when nothing is cut. Comparing with an empty list, instead of testing
// for emptiness, makes a failure print the texts that were cut.
const std::vector<std::string> kAllWhole;

void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// The tool windows that open centred at a size of their own (the query window and the
// explorer open maximised and fill whatever workspace there is).
QStringList centredWindows() {
    // Starts from the full list of names, so a tool window added there is held to the workspace
    // test below unless it is taken out here too.
    QStringList names = toolWindowNames();
    names.removeAll(QStringLiteral("mdiQ"));
    names.removeAll(QStringLiteral("mdiExp"));
    return names;
}

// A main window whose workspace is exactly `workspace` large.
std::unique_ptr<MainWindow> mainWindowWithWorkspace(QSize workspace) {
    // The size is reached in two steps: a first layout at 1280x800 measures what the surroundings
    // of the workspace take, then the window is resized to the wanted workspace plus that amount.
    // If the workspace measured 1270x650, the surroundings would be 10x150, and a 1024x600
    // workspace would need a main window of 1034x750.
    auto main = std::make_unique<MainWindow>();
    main->setEndProgram([] {});
    main->resize(1280, 800);
    test::showAndSettle(*main);
    const QSize bars = main->size() - tevra::test::child<QMdiArea>(main, "workspace")->contentsRect().size();
    main->resize(workspace + bars);
    test::showAndSettle(*main);
    // Confirms that the surroundings kept their size after the resize. A mismatch fails the test
    // but still returns the window; ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(tevra::test::child<QMdiArea>(main, "workspace")->contentsRect().size(), workspace);
    return main;
}

class ToolWindowTexts : public ::testing::TestWithParam<int> {};

TEST_P(ToolWindowTexts, ShowWholeAtTheInterfaceFont) {
    // Declared ahead of the main window so that the font is in force while the windows are built
    // and lasts until they are gone.
    test::InterfaceFont font(GetParam());
    MainWindow main;
    main.setEndProgram([] {});
    main.resize(1280, 800);
    test::showAndSettle(main);
    for (const QString& name : toolWindowNames()) {
        ToolWindow* window = main.ShowForm(name);
        ASSERT_NE(window, nullptr) << name.toStdString();
        test::showAndSettle(main);
        EXPECT_EQ(test::clippedTexts(*window), kAllWhole) << name.toStdString() << " at " << GetParam() << " pt";
        flushDeletes();
    }
    InstallPrompt prompt;
    test::showAndSettle(prompt);
    EXPECT_EQ(test::clippedTexts(prompt), kAllWhole) << "frmInstall at " << GetParam() << " pt";
}

INSTANTIATE_TEST_SUITE_P(Points, ToolWindowTexts, ::testing::Values(9, 12, 14),
                         [](const auto& info) { return std::to_string(info.param) + "pt"; });

// Tests the checker itself, so that an empty result in the other tests means something. One window
// holds a text that fits, six that are cut and a hidden one.
TEST(WindowChecks, FindTextsCutByTheirWidgetOrByTheWindow) {
    test::InterfaceFont font(12);
    QWidget window;
    window.resize(300, 200);
    auto* whole = new QLabel(QStringLiteral("Whole"), &window);
    whole->setObjectName(QStringLiteral("lblWhole"));
    whole->adjustSize();
    auto* narrow = new QLabel(QStringLiteral("Type of Calls to Dump"), &window);
    narrow->setObjectName(QStringLiteral("lblNarrow"));
    narrow->setGeometry(0, 30, 60, 30);
    auto* box = new QCheckBox(QStringLiteral("Dump Filtered Only"), &window);
    box->setObjectName(QStringLiteral("chkNarrow"));
    box->setGeometry(0, 70, 80, 30);
    auto* low = new QPushButton(QStringLiteral("&Execute"), &window);
    low->setObjectName(QStringLiteral("cmdLow"));
    low->setGeometry(0, 110, 200, 8);
    auto* outside = new QLabel(QStringLiteral("Beyond the edge"), &window);
    outside->setObjectName(QStringLiteral("lblOutside"));
    outside->adjustSize();
    // The label has its full size but starts at 280 in a window 300 wide, so just 20 pixels of it
    // are inside.
    outside->move(280, 150);
    auto* combo = new QComboBox(&window);
    combo->setObjectName(QStringLiteral("comNarrow"));
    combo->addItem(QStringLiteral("STD and '9' Level Calls"));
    combo->setGeometry(100, 0, 60, 30);
    auto* list = new QTreeWidget(&window);
    list->setObjectName(QStringLiteral("LV"));
    list->setHeaderLabels({QStringLiteral("Task"), QStringLiteral("Start Time")});
    // With the last section stretching, Qt would widen Start Time to fill the 150 pixel list and
    // undo the 20 pixels set below.
    list->header()->setStretchLastSection(false);
    list->header()->resizeSection(0, 80);
    list->header()->resizeSection(1, 20);
    list->setGeometry(100, 40, 150, 60);
    list->header()->setObjectName(QStringLiteral("LVHeader"));
    auto* hidden = new QLabel(QStringLiteral("Not shown at all"), &window);
    hidden->setGeometry(0, 0, 5, 5);
    hidden->hide();
    test::showAndSettle(window);

    std::vector<std::string> names;
    // Each report line starts with the object name, so the part before the first space is kept and
    // the wording after it does not matter here.
    for (const std::string& line : test::clippedTexts(window)) names.push_back(line.substr(0, line.find(' ')));
    // The names come in the order in which the widgets were created; lblWhole and the hidden label
    // must be missing.
    EXPECT_EQ(names,
              (std::vector<std::string>{"lblNarrow", "chkNarrow", "cmdLow", "lblOutside", "comNarrow", "LVHeader"}));
}

TEST(WindowChecks, FindAnItemCutShortAndATitleTooLongForItsWindow) {
    test::InterfaceFont font(12);
    QWidget window;
    window.setObjectName(QStringLiteral("frmNarrow"));
    window.setWindowTitle(QStringLiteral("Drop Database"));
    window.resize(150, 200);
    auto* list = new QTreeWidget(&window);
    list->setObjectName(QStringLiteral("LV"));
    list->setRootIsDecorated(false);
    list->setHeaderLabels({QStringLiteral("Task")});
    auto* item = new QTreeWidgetItem(list, {QStringLiteral("Prepare ISD Call Report for Service Numbers")});
    item->setCheckState(0, Qt::Checked);
    new QTreeWidgetItem(list, {QStringLiteral("Short")});
    list->setGeometry(0, 0, 140, 150);
    test::showAndSettle(window);
    std::vector<std::string> names;
    for (const std::string& line : test::clippedTexts(window)) names.push_back(line.substr(0, line.find(' ')));
    // frmNarrow is reported for its title, too long for 150 pixels, and LV for the long task,
    // whose check box takes up some of the width too. The item Short adds no report.
    EXPECT_EQ(names, (std::vector<std::string>{"frmNarrow", "LV"}));

    window.resize(700, 200);
    list->setGeometry(0, 0, 690, 150);
    test::showAndSettle(window);
    EXPECT_EQ(test::clippedTexts(window), kAllWhole);
}

TEST(WorkspaceFit, EveryWindowFitsAWorkspaceOf1024By600AtTwelvePoint) {
    test::InterfaceFont font(12);
    const QSize workspace(1024, 600);
    auto main = mainWindowWithWorkspace(workspace);
    for (const QString& name : centredWindows()) {
        ToolWindow* window = main->ShowForm(name);
        test::showAndSettle(*main);
        // The whole frame has to fit, not just the form inside. Its coordinates are relative to
        // the workspace: contains accepts a frame of exactly 1024x600 at 0,0 and rejects one that
        // is a pixel larger.
        const QRect frame = window->parentWidget()->geometry();
        EXPECT_TRUE(QRect(QPoint(0, 0), workspace).contains(frame))
            << name.toStdString() << " at " << frame.x() << "," << frame.y() << " " << frame.width() << "x"
            << frame.height();
        EXPECT_EQ(test::clippedTexts(*window), kAllWhole) << name.toStdString();
        flushDeletes();
    }
}

// At 1024x600 and 12 point the query grid takes most of the height; the history list
// under it can be given more room.
TEST(WorkspaceFit, TheQueryGridTakesMostOfTheHeightAndTheHistoryCanBeResized) {
    test::InterfaceFont font(12);
    auto main = mainWindowWithWorkspace(QSize(1024, 600));
    ToolWindow* window = main->ShowForm(QStringLiteral("mdiQ"));
    test::showAndSettle(*main);
    auto* grid = window->findChild<QTableView*>(QStringLiteral("lvQR"));
    auto* history = window->findChild<QListWidget*>(QStringLiteral("List1"));
    ASSERT_NE(grid, nullptr);
    ASSERT_NE(history, nullptr);
    EXPECT_GE(grid->height(), 3 * history->height()) << grid->height() << " against " << history->height();
    // Integer division counts whole rows: at 30 pixels a row the viewport would need at least 360.
    EXPECT_GE(grid->viewport()->height() / grid->verticalHeader()->defaultSectionSize(), 12) << "rows in view";
    EXPECT_GE(history->height(), 3 * history->fontMetrics().height()) << "a few statements of history show";

    auto* splitter = qobject_cast<QSplitter*>(history->parentWidget());
    ASSERT_NE(splitter, nullptr) << "the history sits under a splitter";
    const QList<int> sizes = splitter->sizes();
    const int before = history->height();
    // Moves 120 pixels from the grid's pane to the history's with the total unchanged, so the
    // splitter has no need to scale the sizes and the history grows by exactly 120.
    splitter->setSizes({sizes[0] - 120, sizes[1] + 120});
    test::showAndSettle(*main);
    EXPECT_EQ(history->height(), before + 120);
    EXPECT_EQ(test::clippedTexts(*window), kAllWhole);
    flushDeletes();
}

// A window that cannot be smaller than the screen is reached by scrolling.
TEST(WorkspaceFit, AWindowLargerThanTheWorkspaceIsScrolledIntoView) {
    auto main = mainWindowWithWorkspace(QSize(1024, 600));
    auto* large = new ToolWindow(QStringLiteral("mdiLarge"), QStringLiteral("Large"));
    // The minimum size rules out shrinking: 1400x900 cannot be fitted into 1024x600, which leaves
    // scrolling.
    large->setMinimumSize(1400, 900);
    main->ShowForm(large);
    test::showAndSettle(*main);
    QMdiArea* workspace = tevra::test::child<QMdiArea>(main, "workspace");
    EXPECT_EQ(large->parentWidget()->pos(), QPoint(0, 0)) << "starts at the top left, title band in view";
    ASSERT_TRUE(workspace->horizontalScrollBar()->isVisible());
    ASSERT_TRUE(workspace->verticalScrollBar()->isVisible());
    // Both bars at their maximum bring the far corner into view. QRect::bottomRight is the last
    // pixel inside the rectangle, hence the width and height less 1 in the comparison below.
    workspace->horizontalScrollBar()->setValue(workspace->horizontalScrollBar()->maximum());
    workspace->verticalScrollBar()->setValue(workspace->verticalScrollBar()->maximum());
    test::showAndSettle(*main);
    const QRect frame = large->parentWidget()->geometry();
    EXPECT_EQ(frame.bottomRight(), QPoint(workspace->viewport()->width() - 1, workspace->viewport()->height() - 1))
        << "the far corner scrolls into view";
}

TEST(WorkspaceFit, AWindowThatMayBeSmallerOpensNoLargerThanTheWorkspace) {
    auto main = mainWindowWithWorkspace(QSize(1024, 600));
    auto* roomy = new ToolWindow(QStringLiteral("mdiRoomy"), QStringLiteral("Roomy"));
    // Here 1400x900 is merely a starting size with no minimum set by the test, so the window can
    // be cut down to the workspace.
    roomy->resize(1400, 900);
    main->ShowForm(roomy);
    test::showAndSettle(*main);
    EXPECT_EQ(roomy->parentWidget()->size(), QSize(1024, 600));
    EXPECT_FALSE(tevra::test::child<QMdiArea>(main, "workspace")->horizontalScrollBar()->isVisible());
    EXPECT_FALSE(tevra::test::child<QMdiArea>(main, "workspace")->verticalScrollBar()->isVisible());
}

// Sets the application palette for the length of a scope. The destructor puts the former one back
// even when a failed ASSERT leaves the test early, so later tests do not run with the dark
// palette.
class ApplicationPalette {
public:
    explicit ApplicationPalette(const QPalette& palette) : saved_(QApplication::palette()) {
        QApplication::setPalette(palette);
    }
    ~ApplicationPalette() { QApplication::setPalette(saved_); }

private:
    QPalette saved_;
};

TEST(FixedColours, StayReadableOnALightAndADarkPalette) {
    struct Case {
        const char* palette;
        QPalette colours;
    };
    const Case cases[] = {{"light", QApplication::style()->standardPalette()}, {"dark", darkPalette()}};
    for (const Case& c : cases) {
        // Comes before the main window in the loop body, so the windows are built under this
        // palette and destroyed before the former one is put back.
        ApplicationPalette palette(c.colours);
        MainWindow main;
        main.setEndProgram([] {});
        main.resize(1280, 800);
        for (const QString& name : toolWindowNames()) {
            ToolWindow* window = main.ShowForm(name);
            // The colours are read from the label's palette, not from painted pixels, so the main
            // window need not be shown.
            const QPalette band = test::child<QLabel>(window, "lblTitle")->palette();
            EXPECT_EQ(band.color(QPalette::WindowText), QColor(212, 208, 200))
                << c.palette << " " << name.toStdString();
            // 4.5 to 1 is the WCAG level AA minimum for text of normal size.
            EXPECT_GE(contrastRatio(band.color(QPalette::WindowText), band.color(QPalette::Window)), 4.5)
                << c.palette << " " << name.toStdString();
        }
        ToolWindow* about = main.ShowForm(QStringLiteral("mdiAbout"));
        for (const QLabel* label : about->findChildren<QLabel*>()) {
            if (label->text().isEmpty() || label == test::child<QLabel>(about, "lblTitle")) continue;
            const QPalette colours = label->palette();
            EXPECT_GE(contrastRatio(colours.color(QPalette::WindowText), colours.color(QPalette::Window)), 4.5)
                << c.palette << " about: " << label->text().toStdString();
        }
        flushDeletes();
    }
}

TEST(FixedColours, ContrastRatioFollowsLuminance) {
    struct Case {
        QColor a, b;
        double expected;
    };
    // The ratio is (lighter + 0.05) / (darker + 0.05) on relative luminance: white and black give
    // 1.05 / 0.05 = 21 in either order, and equal colours give 1. The luminance of #767676 is
    // about 0.181, which gives about 4.54 against white.
    const Case cases[] = {
        {Qt::black, Qt::white, 21.0},
        {Qt::white, Qt::black, 21.0},
        {QColor(0x77, 0x77, 0x77), QColor(0x77, 0x77, 0x77), 1.0},
        {QColor(0x76, 0x76, 0x76), Qt::white, 4.54},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(contrastRatio(c.a, c.b), c.expected, 0.01)
            << c.a.name().toStdString() << " on " << c.b.name().toStdString();
    // The background comes first, then two candidates. Both calls pass the same pair in the same
    // order, so the choice turns on the background: the light tone on dark grey, the dark one on
    // white.
    EXPECT_EQ(readableOn(QColor(0x2b, 0x2b, 0x2b), QColor(0x3b, 0x5a, 0x5a), QColor(0x9c, 0xc8, 0xc8)),
              QColor(0x9c, 0xc8, 0xc8));
    EXPECT_EQ(readableOn(Qt::white, QColor(0x3b, 0x5a, 0x5a), QColor(0x9c, 0xc8, 0xc8)), QColor(0x3b, 0x5a, 0x5a));
}

}  // namespace
}  // namespace tevra::ui
