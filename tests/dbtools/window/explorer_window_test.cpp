// The Database Explorer against the suite's server: its lists and tabs, the row
// window, the enabled states of the empty and drop commands, the context menu, names
// that need quoting, and the cancel of a slow data tab.

#include "dbtools/window/explorer_window.h"
#include "app/window/main_window.h"
#include "session/session.h"
#include "support/test_server.h"
#include "support/window/message_recorder.h"
#include "ui/window_state.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>

// Drives a real explorer inside a real main window with mouse clicks and keys, and checks its
// widgets and the shared window state against databases the fixture builds on a live server. A
// click on a database refills the table list at once, while a click on a table starts a read that
// ends later with the dataFilled signal, so the helpers for tables wait and the one for databases
// does not. What is chosen is also kept in sharedWindowState(), which the tests read beside the
// widgets. The fixture works through a connection of its own, so its databases can be built before
// the window exists and dropped after it has gone.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace tevra::ui {
namespace {

// Serves as database, table and column name at once. The backticks must be doubled inside a quoted
// name, while the quote, the spaces and the semicolon upset SQL that pastes the name in unquoted.
const std::string kHostile = "it's `a` db;";

class ExplorerWindowTest : public ::testing::Test {
protected:
    // The order matters: databases first, then the main window, then the sign-in, and the explorer
    // last, so that its first listing already finds the databases.
    void SetUp() override {
        server_ = test::connectTestConnection();
        // Clears what a run that ended before TearDown may have left; the creates below would fail
        // on an existing database.
        for (const std::string& db : {std::string("tevra_exp_a"), std::string("tevra_exp_empty"), kHostile})
            server_->execute("drop database if exists " + DbConnection::quoteName(db));
        // Statements run in order, since tables need their database and inserts their table. The
        // sequence table seq_0_to_1499 yields 1500 rows with ids 0 to 1499, so an id equals its
        // row offset. MyISAM keeps an exact row count, where InnoDB gives an estimate.
        for (const char* statement : {
                 "create database tevra_exp_a",
                 "create database tevra_exp_empty",
                 "create table tevra_exp_a.jan09 (calling_id varchar(20), units int) engine=MyISAM comment='CDR'",
                 "insert into tevra_exp_a.jan09 values ('4521234567', NULL)",
                 "create table tevra_exp_a.t1500 (id int primary key, label varchar(20)) engine=MyISAM",
                 "insert into tevra_exp_a.t1500 select seq, concat('row ', seq) from tevra_exp_a.seq_0_to_1499",
             })
            server_->execute(statement);
        const std::string hostile = DbConnection::quoteName(kHostile);
        server_->execute("create database " + hostile);
        // Database and table are quoted apart and joined by a bare dot; quoted together they would
        // be one name with a dot in it.
        server_->execute("create table " + hostile + "." + hostile + " (" + hostile + " int)");
        server_->execute("insert into " + hostile + "." + hostile + " values (7), (8)");
        main_ = std::make_unique<MainWindow>();
        main_->resize(1280, 800);
        main_->show();
        // The main window starts signed out; the sign-in comes after it, as a user's does.
        test::connectTestSession();
        main_->SetToolBar();
        explorer_ = qobject_cast<mdiExp*>(main_->ShowForm(QStringLiteral("mdiExp")));
        // A fatal failure in SetUp keeps the test body from running, so the tests use explorer_
        // without checking it.
        ASSERT_NE(explorer_, nullptr);
    }
    // The windows go before the databases they show; server_ is still open for the drops.
    void TearDown() override {
        main_.reset();
        for (const std::string& db : {std::string("tevra_exp_a"), std::string("tevra_exp_empty"), kHostile})
            server_->execute("drop database if exists " + DbConnection::quoteName(db));
    }

    template <class T>
    T* child(const char* name) const {
        // EXPECT rather than ASSERT, because ASSERT returns without a value and this function must
        // return one.
        T* found = explorer_->findChild<T*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QListWidget* databases() const { return child<QListWidget>("ListView1"); }
    QTreeWidget* tables() const { return child<QTreeWidget>("lvTables"); }
    // Cells are read from the model, so a row counts even when it is scrolled out of view.
    QAbstractItemModel* grid(const char* name) const { return child<QTableView>(name)->model(); }

    QStringList databaseNames() const {
        QStringList names;
        for (int i = 0; i < databases()->count(); ++i) names << databases()->item(i)->text();
        return names;
    }
    // Does not wait: the callers read the table list straight after the click, so the list has to
    // be refilled before the click returns.
    void chooseDatabase(const std::string& name) {
        const QList<QListWidgetItem*> found = databases()->findItems(QString::fromStdString(name), Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << name;
        // The item's rectangle is in viewport coordinates, so an item scrolled out of sight would
        // put the click outside the viewport.
        databases()->scrollToItem(found[0]);
        QTest::mouseClick(databases()->viewport(), Qt::LeftButton, {}, databases()->visualItemRect(found[0]).center());
    }
    // Clicks the table and waits for its data tab.
    void chooseTable(const std::string& name, Qt::MouseButton button = Qt::LeftButton) {
        const QList<QTreeWidgetItem*> found = tables()->findItems(QString::fromStdString(name), Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << name;
        // wait() counts only signals that arrive while it runs, so the reading has to end after
        // the click has returned, in the event loop.
        QSignalSpy filled(explorer_.data(), &mdiExp::dataFilled);
        QTest::mouseClick(tables()->viewport(), button, {}, tables()->visualItemRect(found[0]).center());
        ASSERT_TRUE(filled.wait(10000)) << "the data tab of " << name;
    }
    void go(const QString& start, const QString& count) {
        // setText sends no key events, so this sets the boxes whole; what the box accepts from the
        // keyboard is tested apart, with keyClicks.
        child<QLineEdit>("txtStartValue")->setText(start);
        child<QLineEdit>("txtRange")->setText(count);
        QSignalSpy filled(explorer_.data(), &mdiExp::dataFilled);
        QTest::mouseClick(child<QPushButton>("Command1"), Qt::LeftButton);
        ASSERT_TRUE(filled.wait(10000));
    }
    QString cell(const char* gridName, int row, int column) const {
        QAbstractItemModel* model = grid(gridName);
        return model->data(model->index(row, column)).toString();
    }
    bool enabled(const char* tooltip) const { return main_->toolbarButton(QLatin1String(tooltip))->isEnabled(); }
    bool command(const char* name) const { return main_->menuCommand(QLatin1String(name))->isEnabled(); }
    bool entryVisible(const char* name) const { return main_->menuCommand(QLatin1String(name))->isVisible(); }

    std::unique_ptr<DbConnection> server_;
    std::unique_ptr<MainWindow> main_;
    // Becomes null by itself if the main window deletes the explorer.
    QPointer<mdiExp> explorer_;
};

TEST_F(ExplorerWindowTest, ListsTabsAndTheRowWindow) {
    test::MessageRecorder messages;
    const QStringList names = databaseNames();
    EXPECT_FALSE(names.contains("mysql"));
    EXPECT_FALSE(names.contains("information_schema"));
    EXPECT_TRUE(names.contains("tevra_exp_a"));
    // The server may hold other databases that sort earlier, so the test compares with the first
    // name listed instead of a fixed one. value(0) gives an empty string on an empty list.
    EXPECT_EQ(sharedWindowState().currentDatabase, names.value(0).toStdString())
        << "the explorer opens on the first database";
    EXPECT_EQ(child<QLabel>("lblDBName")->text().toStdString(), session().host());
    EXPECT_EQ(child<QLabel>("lblMP")->text(), names.value(0)) << "the heading names the database it opens on";

    chooseDatabase("tevra_exp_a");
    EXPECT_EQ(child<QLabel>("lblMP")->text(), "tevra_exp_a");
    ASSERT_EQ(tables()->topLevelItemCount(), 2);
    QTreeWidgetItem* cdr = tables()->topLevelItem(0);
    QTreeWidgetItem* general = tables()->topLevelItem(1);
    EXPECT_EQ(cdr->text(0), "jan09");
    EXPECT_EQ(cdr->text(2), "CDR");
    EXPECT_EQ(general->text(0), "t1500");
    EXPECT_EQ(general->text(1), "1500");
    EXPECT_EQ(general->text(2), "General");
    EXPECT_FALSE(general->text(3).isEmpty()) << "created date";
    // QIcon has no equality operator, so the cache keys stand in for one.
    EXPECT_EQ(cdr->icon(0).cacheKey() == general->icon(0).cacheKey(), false) << "CDR and General icons differ";
    EXPECT_EQ(sharedWindowState().currentTable, "jan09") << "the first table becomes the current one";

    auto* tabs = child<QTabWidget>("SSTab1");
    auto* range = child<QWidget>("frmRange");
    EXPECT_EQ(tabs->currentIndex(), static_cast<int>(mdiExp::TablesTab));
    EXPECT_FALSE(range->isVisible());
    // Showing or hiding the range frame posts layout requests; both calls let them take effect
    // before the position is measured, relative to the explorer.
    const auto tabRow = [&] {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        return tabs->tabBar()->mapTo(explorer_.data(), QPoint(0, 0));
    };
    const QPoint tabRowOnTables = tabRow();
    // The data tab comes twice, so the frame is shown, hidden and shown again.
    for (int tab : {mdiExp::DataTab, mdiExp::StructureTab, mdiExp::IndexTab, mdiExp::DataTab}) {
        tabs->setCurrentIndex(tab);
        EXPECT_EQ(range->isVisible(), tab == mdiExp::DataTab) << "tab " << tab;
        EXPECT_EQ(tabRow(), tabRowOnTables) << "the tab row stays where it was on tab " << tab;
    }

    chooseTable("t1500");
    EXPECT_EQ(child<QLabel>("lblMP")->text(), "tevra_exp_a.t1500");
    EXPECT_EQ(sharedWindowState().currentTable, "t1500");
    ASSERT_EQ(grid("lvData")->rowCount(), 100) << "the row window opens on 0 and 100";
    EXPECT_EQ(cell("lvData", 0, 1), "row 0");
    EXPECT_EQ(grid("lvStruc")->rowCount(), 2);
    EXPECT_EQ(cell("lvStruc", 1, 0), "label");
    EXPECT_EQ(grid("lvIndex")->rowCount(), 1);
    EXPECT_EQ(cell("lvIndex", 0, 2), "PRIMARY");

    // Start 200 and count 50 give offsets 200 to 249, which are also the ids, so row 49 holds 249.
    go("200", "50");
    ASSERT_EQ(grid("lvData")->rowCount(), 50);
    EXPECT_EQ(cell("lvData", 0, 0), "200");
    EXPECT_EQ(cell("lvData", 49, 0), "249");
    EXPECT_EQ(child<QLineEdit>("txtStartValue")->text(), "200") << "the row window taken from the boxes";

    go("", "");
    EXPECT_EQ(child<QLineEdit>("txtStartValue")->text(), "0") << "an empty box stands for its default";
    EXPECT_EQ(child<QLineEdit>("txtRange")->text(), "100");
    EXPECT_EQ(grid("lvData")->rowCount(), 100);

    auto* count = child<QLineEdit>("txtRange");
    count->clear();
    // Of the keys typed, x, the semicolon and the space are refused; 4, 5 and 1 fill the three
    // places and the 2 finds no room.
    QTest::keyClicks(count, "4x;5 12");
    EXPECT_EQ(count->text(), "451") << "digits only, at most three";

    chooseTable("jan09");
    EXPECT_EQ(cell("lvData", 0, 1), "") << "NULL shows as an empty cell";
    EXPECT_TRUE(messages.messages.empty()) << messages.texts().join("; ").toStdString();
}

TEST_F(ExplorerWindowTest, EmptyAndDropCommandsFollowTheChoices) {
    // No table is clicked here: the first one becomes current with its database, and that alone
    // switches the table commands on.
    chooseDatabase("tevra_exp_a");
    EXPECT_TRUE(enabled("Drop Database"));
    EXPECT_TRUE(command("menDDB"));
    EXPECT_TRUE(enabled("Empty Table"));
    EXPECT_TRUE(enabled("Drop Table"));
    EXPECT_TRUE(command("menEmpty"));
    EXPECT_TRUE(command("menDTBL"));
    EXPECT_TRUE(entryVisible("PopEmpty"));
    EXPECT_TRUE(entryVisible("PopDTB"));

    chooseDatabase("tevra_exp_empty");
    EXPECT_EQ(sharedWindowState().currentDatabase, "tevra_exp_empty");
    EXPECT_EQ(sharedWindowState().currentTable, "") << "a database without tables has no current table";
    EXPECT_TRUE(enabled("Drop Database"));
    EXPECT_FALSE(enabled("Empty Table"));
    EXPECT_FALSE(enabled("Drop Table"));
    EXPECT_FALSE(command("menEmpty"));
    EXPECT_FALSE(command("menDTBL"));
    // In the context menu the table entries are hidden, while the menu and toolbar ones are
    // greyed.
    EXPECT_FALSE(entryVisible("PopEmpty"));
    EXPECT_FALSE(entryVisible("PopDTB"));

    chooseDatabase("tevra_exp_a");
    QMenu* menu = main_->contextMenu();
    chooseTable("t1500", Qt::LeftButton);
    EXPECT_FALSE(menu->isVisible()) << "a left click shows no menu";
    // The helper waits for dataFilled here too, so a right click also has to read the table, even
    // one that is already current.
    chooseTable("t1500", Qt::RightButton);
    EXPECT_TRUE(menu->isVisible()) << "a right click shows menPop1";
    EXPECT_TRUE(entryVisible("PopEmpty"));
    EXPECT_TRUE(entryVisible("PopDTB"));
    EXPECT_FALSE(entryVisible("PopDDB")) << "Drop Database is never in the table menu";
    menu->hide();

    main_->ShowForm(QStringLiteral("mdiAbout"));
    EXPECT_FALSE(enabled("Empty Table")) << "closing the explorer switches the table commands off";
    EXPECT_FALSE(enabled("Drop Database"));
    EXPECT_FALSE(enabled("Drop Table"));
    EXPECT_EQ(sharedWindowState().currentDatabase, "tevra_exp_a") << "the choice outlives the explorer";
}

TEST_F(ExplorerWindowTest, NamesThatNeedQuotingAreBrowsedLikeAnyOther) {
    test::MessageRecorder messages;
    chooseDatabase(kHostile);
    ASSERT_EQ(tables()->topLevelItemCount(), 1);
    chooseTable(kHostile);
    EXPECT_EQ(child<QLabel>("lblMP")->text().toStdString(), kHostile + "." + kHostile);
    ASSERT_EQ(grid("lvData")->rowCount(), 2);
    EXPECT_EQ(cell("lvData", 1, 0), "8");
    EXPECT_EQ(cell("lvStruc", 0, 0).toStdString(), kHostile);
    EXPECT_TRUE(messages.messages.empty()) << messages.texts().join("; ").toStdString();
}

TEST_F(ExplorerWindowTest, EscCancelsASlowDataTabAndTheSessionServesOn) {
    // Creating the view runs nothing; reading it sleeps 30 seconds. The wait below gives up after
    // 10, so it passes only if the cancel ended the reading.
    server_->execute("create view tevra_exp_a.slow as select sleep(30) as s");
    chooseDatabase("tevra_exp_a");
    const QList<QTreeWidgetItem*> found = tables()->findItems(QStringLiteral("slow"), Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1);
    QSignalSpy filled(explorer_.data(), &mdiExp::dataFilled);
    // Clicked directly and not through chooseTable, which would wait for the end of the reading
    // that this test has to interrupt.
    QTest::mouseClick(tables()->viewport(), Qt::LeftButton, {}, tables()->visualItemRect(found[0]).center());
    EXPECT_EQ(child<QLabel>("lblDataState")->text(), "Reading rows...");
    // Runs the event loop for a moment, so the reading is under way when Esc comes.
    QTest::qWait(300);
    EXPECT_TRUE(child<QPushButton>("cmdStop")->isEnabled());
    QTest::keyClick(tables(), Qt::Key_Escape);
    ASSERT_TRUE(filled.wait(10000)) << "the cancel ends the reading";
    EXPECT_EQ(child<QLabel>("lblDataState")->text(), "Query Cancelled");
    EXPECT_FALSE(child<QPushButton>("cmdStop")->isEnabled());
    EXPECT_NO_THROW(session().connection().execute("select 1")) << "the session connection serves on";
    // A second reading through the window shows that the cancel left the explorer usable too, not
    // just the connection.
    chooseTable("t1500");
    EXPECT_EQ(grid("lvData")->rowCount(), 100);
}

}  // namespace
}  // namespace tevra::ui
