// "Create New Database", "Create New Table" and the empty and drop commands with their
// confirmation frmDBOP, through the main window against the suite's server.

#include "app/window/main_window.h"
#include "dbtools/window/empty_drop.h"
#include "dbtools/window/explorer_window.h"
#include "dbtools/window/new_database_window.h"
#include "dbtools/window/new_table_window.h"
#include "session/db.h"
#include "session/session.h"
#include "support/session_state.h"
#include "support/test_server.h"
#include "support/window/window_checks.h"
#include "support/window/window_test.h"
#include "ui/tool_window.h"
#include "ui/window_state.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>

// gtest finds this function by argument-dependent lookup, so it has to stand in the global
// namespace with QString and not in the unnamed one below. Failed comparisons then print the text
// in quotes.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace {

using tevra::MessageIcon;
using tevra::session;
using tevra::SessionState;
using tevra::sharedWindowState;
using tevra::ui::frmDBOP;
using tevra::ui::MainWindow;

// A table name with a quote, a space, a semicolon and a backtick: a statement that puts it in
// without quoting it properly breaks. Inside backticks in SQL its own backtick is doubled, which
// is how SetUp spells the same name.
const char* const kHostile = "it's a;b`c";

// Each test starts with a signed-in main window on show and tevra_w.t12 chosen. The figures
// expected in the tests come from SetUp: tevra_w holds 3 tables, t12 with 12 rows, `other` with
// none and the kHostile one with 1, while tevra_w2 starts without tables.
class DatabaseObjectsWindowTest : public tevra::test::DatabaseWindowTest {
protected:
    void SetUp() override {
        DatabaseWindowTest::SetUp();
        // Leftovers of a run that was cut short would make the create statements below fail. db1
        // is dropped too, because the new-database test expects to be the one that creates it.
        for (const char* database : {"tevra_w", "tevra_w2", "db1"})
            server_->execute(std::string("drop database if exists ") + database);
        for (const char* statement : {"create database tevra_w", "create table tevra_w.t12(n int)",
                                      "insert into tevra_w.t12 select seq from tevra_w.seq_1_to_12",
                                      "create table tevra_w.other(n int)", "create table tevra_w.`it's a;b``c`(n int)",
                                      "insert into tevra_w.`it's a;b``c` values(1)", "create database tevra_w2"})
            server_->execute(statement);
        main_ = std::make_unique<MainWindow>();
        // The main window starts signed out; the session signed in above stands for a
        // sign-in after it.
        SessionState::setConnected(true);
        main_->SetToolBar();
        main_->resize(1280, 800);
        main_->show();
        // The commands take their target from this shared state, so a test can aim a command by
        // writing these two fields, without a click in the explorer.
        sharedWindowState().currentDatabase = "tevra_w";
        sharedWindowState().currentTable = "t12";
    }
    void TearDown() override {
        // The window goes first, while the server connection and the session it may use are still
        // there. The shared state outlives the window, so it is cleared by hand to keep a choice
        // from reaching the next test.
        main_.reset();
        sharedWindowState().currentDatabase.clear();
        sharedWindowState().currentTable.clear();
        for (const char* database : {"tevra_w", "tevra_w2", "db1"})
            server_->execute(std::string("drop database if exists ") + database);
        DatabaseWindowTest::TearDown();
    }

    // Null as long as no command has got as far as asking its question. After an answer the window
    // is hidden but still returned, which lets the tests check isVisible() afterwards.
    frmDBOP* confirmation() const { return tevra::ui::confirmationWindow(main_.get()); }
    // The window title comes first, then lblCap1 to lblCap5, so index 4 is the object and index 5
    // its count, as in "tevra_w . t12" and "With 12 Records". A confirmation window must exist
    // already.
    QStringList captions() const {
        QStringList texts{confirmation()->windowTitle()};
        for (int number = 1; number <= 5; ++number)
            texts << child<QLabel>(confirmation(), QStringLiteral("lblCap%1").arg(number))->text();
        return texts;
    }
    bool enabled(const char* name) const { return main_->menuCommand(QString::fromLatin1(name))->isEnabled(); }
    // A disabled QAction ignores trigger(), so the entry is enabled first and a test can reach a
    // command that the menu would refuse. The entry is not set back: when enabled() is false
    // later, the program itself turned it off.
    void command(const char* name) {
        QAction* entry = main_->menuCommand(QString::fromLatin1(name));
        entry->setEnabled(true);
        entry->trigger();
    }

    std::unique_ptr<MainWindow> main_;
};

TEST_F(DatabaseObjectsWindowTest, NewDatabaseSaysSoAndOpensTheExplorer) {
    auto* window = qobject_cast<tevra::ui::mdiNewDB*>(main_->ShowForm(QStringLiteral("mdiNewDB")));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), "Create New Database");
    EXPECT_EQ(child<QLabel>(window, "lblTitle")->text(), "New Database");
    child<QLineEdit>(window, "Text1")->setText(QStringLiteral("db1"));
    window->findChild<QPushButton*>("Command1")->click();
    ASSERT_EQ(messages_.texts(), QStringList{"Database  db1 Created Successfuly"});
    EXPECT_EQ(messages_.messages[0].icon, MessageIcon::Information);
    EXPECT_EQ(value("select count(*) from information_schema.schemata where schema_name='db1'"), "1");
    // A successful create brings the explorer to the front, so the window has to be asked for
    // again before the second try.
    ASSERT_NE(main_->currentToolWindow(), nullptr);
    EXPECT_EQ(main_->currentToolWindow()->objectName(), "mdiExp");

    window = qobject_cast<tevra::ui::mdiNewDB*>(main_->ShowForm(QStringLiteral("mdiNewDB")));
    child<QLineEdit>(window, "Text1")->setText(QStringLiteral("db1"));
    window->Create();
    // The recorded messages add up over the whole test: index 0 is still the success from before,
    // index 1 the refusal.
    ASSERT_EQ(messages_.messages.size(), 2u);
    EXPECT_EQ(messages_.messages[1].icon, MessageIcon::Critical);
    EXPECT_EQ(messages_.messages[1].text, "Can't create database 'db1'; database exists");
    // After a failure the window stays in front with the name still in it, and the explorer is not
    // opened.
    EXPECT_EQ(main_->currentToolWindow(), window);
}

TEST_F(DatabaseObjectsWindowTest, NewTableWithTheStandardOrACustomStructure) {
    // Set before the window is opened, because Combo1 is expected to start on the current
    // database; SetUp had chosen tevra_w.
    sharedWindowState().currentDatabase = "tevra_w2";
    auto* window = qobject_cast<tevra::ui::mdiNewTb*>(main_->ShowForm(QStringLiteral("mdiNewTb")));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), "Create New Table");
    EXPECT_EQ(child<QComboBox>(window, "Combo1")->currentText(), "tevra_w2");
    EXPECT_GE(child<QComboBox>(window, "Combo1")->findText("mysql"), 0);
    EXPECT_TRUE(child<QRadioButton>(window, "optStruct0")->isChecked());
    EXPECT_FALSE(child<QPlainTextEdit>(window, "Text2")->isEnabled());
    child<QRadioButton>(window, "optStruct1")->click();
    EXPECT_TRUE(child<QPlainTextEdit>(window, "Text2")->isEnabled());
    child<QPlainTextEdit>(window, "Text2")->setPlainText(QStringLiteral("id int"));
    // Going back to the standard structure disables Text2 but leaves "id int" in it. The next
    // create has to ignore that text, and the custom one further down uses it.
    child<QRadioButton>(window, "optStruct0")->click();
    EXPECT_FALSE(child<QPlainTextEdit>(window, "Text2")->isEnabled());

    // Standard chosen: the typed text is ignored.
    child<QLineEdit>(window, "Text1")->setText(QString::fromUtf8(kHostile));
    window->Create();
    EXPECT_EQ(messages_.texts(), QStringList{QStringLiteral("Table tevra_w2,%1 Created Successfuly").arg(kHostile)});
    // The standard structure has 7 columns; had the typed text been used, the count would be 1.
    // The new table is the only one in tevra_w2, so the query can count by schema and needs no
    // quoting of the hostile name.
    EXPECT_EQ(value("select count(*) from information_schema.columns where table_schema='tevra_w2'"), "7");
    EXPECT_EQ(sharedWindowState().currentDatabase, "tevra_w2");
    EXPECT_EQ(sharedWindowState().currentTable, kHostile);
    EXPECT_TRUE(enabled("menEmpty"));

    child<QRadioButton>(window, "optStruct1")->click();
    child<QLineEdit>(window, "Text1")->setText(QStringLiteral("custom"));
    window->Create();
    // The column comes from the "id int" typed before the first create. The server reports the
    // type with its display width, hence int(11).
    EXPECT_EQ(value("select column_type from information_schema.columns where table_name='custom'"), "int(11)");
    EXPECT_EQ(sharedWindowState().currentTable, "custom");

    // The same name once more: the server refuses it, and the current table stays the one created
    // before.
    window->Create();
    EXPECT_EQ(messages_.messages.back().icon, MessageIcon::Critical);
    EXPECT_EQ(messages_.messages.back().text, "Table 'custom' already exists");
    EXPECT_EQ(sharedWindowState().currentTable, "custom");
}

TEST_F(DatabaseObjectsWindowTest, ConfirmationNamesTheObjectAndNoRunsNothing) {
    command("menEmpty");
    ASSERT_NE(confirmation(), nullptr);
    EXPECT_TRUE(confirmation()->isVisible());
    // Not modal, so the explorer stays usable while the question is open and the current table can
    // change under it. The next test relies on that.
    EXPECT_FALSE(confirmation()->isModal());
    EXPECT_EQ(captions(), (QStringList{"Empty Table", "Are you Sure to", "Empty", "the Table", "tevra_w . t12",
                                       "With 12 Records"}));
    // With No as the default button, pressing Enter without reading destroys nothing.
    EXPECT_TRUE(confirmation()->findChild<QPushButton*>("cmdNo")->isDefault());
    confirmation()->findChild<QPushButton*>("cmdNo")->click();
    EXPECT_FALSE(confirmation()->isVisible());
    EXPECT_EQ(value("select count(*) from tevra_w.t12"), "12");

    // For a database the last caption counts tables instead of records: t12, `other` and the
    // hostile name make 3.
    command("menDDB");
    EXPECT_EQ(captions(),
              (QStringList{"Drop Database", "Are you Sure to", "DROP", "Database", "tevra_w", "With 3 Tables"}));
    command("menDTBL");
    EXPECT_EQ(captions(),
              (QStringList{"Drop Table", "Are you Sure to", "DROP", "Table", "tevra_w . t12", "With 12 Records"}));
    confirmation()->Decline();
    EXPECT_EQ(value("select count(*) from information_schema.tables where table_schema='tevra_w'"), "3");
    EXPECT_TRUE(messages_.messages.empty());
}

TEST_F(DatabaseObjectsWindowTest, YesActsOnWhatWasConfirmedAndForgetsWhatIsGone) {
    command("menEmpty");
    // The window must keep the target it named when it opened. If it read the shared state again
    // on Yes, `other` would be emptied and t12 would still have its 12 rows.
    sharedWindowState().currentTable = "other";  // chosen in the explorer while the window was open
    confirmation()->findChild<QPushButton*>("cmdGo")->click();
    EXPECT_FALSE(confirmation()->isVisible());
    EXPECT_EQ(value("select count(*) from tevra_w.t12"), "0");

    sharedWindowState().currentTable = kHostile;
    command("PopDTB");
    EXPECT_EQ(child<QLabel>(confirmation(), "lblCap4")->text(), QStringLiteral("tevra_w . %1").arg(kHostile));
    EXPECT_EQ(child<QLabel>(confirmation(), "lblCap5")->text(), "With 1 Records");
    confirmation()->Confirm();
    // group_concat puts the remaining names into one value, in a fixed order, so a single
    // comparison shows that the hostile table went and the other two stayed.
    EXPECT_EQ(value("select group_concat(table_name order by table_name) from information_schema.tables "
                    "where table_schema='tevra_w'"),
              "other,t12");
    EXPECT_EQ(sharedWindowState().currentDatabase, "tevra_w");
    // The dropped table was the current one, so the choice is cleared while the database stays
    // chosen. The table commands go off with it and menDDB stays on.
    EXPECT_EQ(sharedWindowState().currentTable, "");
    EXPECT_FALSE(enabled("menEmpty"));
    EXPECT_FALSE(enabled("menDTBL"));
    EXPECT_TRUE(enabled("menDDB"));
    // The context menu entry is hidden, where the entries checked above are disabled.
    EXPECT_FALSE(main_->menuCommand(QStringLiteral("PopDTB"))->isVisible());

    command("menDDB");
    confirmation()->Confirm();
    EXPECT_EQ(value("select count(*) from information_schema.schemata where schema_name='tevra_w'"), "0");
    // tevra_w2 begins with the dropped name and has to survive.
    EXPECT_EQ(value("select count(*) from information_schema.schemata where schema_name='tevra_w2'"), "1");
    EXPECT_EQ(sharedWindowState().currentDatabase, "");
    EXPECT_FALSE(enabled("menDDB"));
    EXPECT_FALSE(main_->toolbarButton(QStringLiteral("Drop Database"))->isEnabled());
    // Emptying and dropping report nothing when they succeed, unlike creating; a message here
    // would mean a failure.
    EXPECT_TRUE(messages_.messages.empty());
}

// From the explorer's context menu: the explorer shows its lists again afterwards.
TEST_F(DatabaseObjectsWindowTest, TheExplorerShowsWhatIsLeft) {
    command("menExp");
    auto* explorer = qobject_cast<tevra::ui::mdiExp*>(main_->currentToolWindow());
    ASSERT_NE(explorer, nullptr);
    explorer->chooseDatabase(QStringLiteral("tevra_w"));
    explorer->chooseTable(QStringLiteral("other"));
    // Reads the names from the widget at each call, so the same lambda serves before and after a
    // change.
    auto tables = [explorer] {
        QStringList names;
        auto* list = explorer->findChild<QTreeWidget*>(QStringLiteral("lvTables"));
        for (int i = 0; i < list->topLevelItemCount(); ++i) names << list->topLevelItem(i)->text(0);
        return names;
    };
    // Nothing of what was emptied or dropped stays on show: the heading names the
    // database, every tab is cleared and the table list is in front.
    const auto shownAfterChange = [explorer](const QString& heading) {
        EXPECT_EQ(explorer->findChild<QLabel*>(QStringLiteral("lblMP"))->text(), heading);
        for (const char* name : {"lvData", "lvStruc", "lvIndex"}) {
            const QAbstractItemModel* grid = explorer->findChild<QTableView*>(QLatin1String(name))->model();
            EXPECT_EQ(grid->rowCount(), 0) << name;
            EXPECT_EQ(grid->columnCount(), 0) << name;
        }
        EXPECT_EQ(explorer->findChild<QTabWidget*>(QStringLiteral("SSTab1"))->currentIndex(),
                  static_cast<int>(tevra::ui::mdiExp::TablesTab));
    };
    const auto showData = [explorer](const QString& table) {
        // The rows arrive only after showTab has returned, so the grid may be looked at once
        // dataFilled has come. wait() runs the event loop until then, for at most 10 seconds.
        QSignalSpy filled(explorer, &tevra::ui::mdiExp::dataFilled);
        explorer->chooseTable(table);
        explorer->showTab(tevra::ui::mdiExp::DataTab);
        EXPECT_TRUE(filled.wait(10000));
    };
    ASSERT_TRUE(tables().contains("other")) << tables().join("|").toStdString();
    // Leaves the table list on purpose: shownAfterChange expects that tab in front, which would
    // prove nothing if it had been there all along.
    explorer->showTab(tevra::ui::mdiExp::DataTab);
    command("PopDTB");
    EXPECT_EQ(child<QLabel>(confirmation(), "lblCap4")->text(), "tevra_w . other");
    confirmation()->Confirm();
    EXPECT_FALSE(tables().contains("other"));
    EXPECT_TRUE(tables().contains("t12"));
    shownAfterChange("tevra_w");

    showData("t12");
    // Makes sure the grid really holds rows, so that the 0 rows found after the emptying show that
    // it was cleared.
    ASSERT_EQ(explorer->findChild<QTableView*>(QStringLiteral("lvData"))->model()->rowCount(), 12);
    command("PopEmpty");
    confirmation()->Confirm();
    shownAfterChange("tevra_w");

    // The last check ended on the table list with no table shown. This puts the data tab in front
    // again, so that dropping the database has something to reset.
    showData("t12");
    command("menDDB");
    confirmation()->Confirm();
    shownAfterChange("");
    auto* databases = explorer->findChild<QListWidget*>(QStringLiteral("ListView1"));
    ASSERT_NE(databases, nullptr);
    // MatchExactly matters here: a match by prefix or substring would find tevra_w2 when looking
    // for tevra_w.
    EXPECT_TRUE(databases->findItems(QStringLiteral("tevra_w"), Qt::MatchExactly).isEmpty());
    EXPECT_FALSE(databases->findItems(QStringLiteral("tevra_w2"), Qt::MatchExactly).isEmpty());
    EXPECT_TRUE(messages_.messages.empty()) << messages_.texts().join("|").toStdString();
}

TEST_F(DatabaseObjectsWindowTest, FailuresAreShownWithTheServersDescription) {
    sharedWindowState().currentTable.clear();
    command("menEmpty");
    ASSERT_EQ(messages_.texts(), QStringList{"No Table Selected"});
    EXPECT_EQ(messages_.messages[0].icon, MessageIcon::Critical);
    EXPECT_EQ(messages_.messages[0].title, "Tevra");
    // Without a table the command ends at its message, and no confirmation window is made.
    EXPECT_EQ(confirmation(), nullptr);

    sharedWindowState().currentTable = "gone";
    command("menDTBL");
    // The message is there before any answer was given: a missing table already fails while the
    // question is being prepared.
    EXPECT_EQ(messages_.messages.back().text, "Table 'tevra_w.gone' doesn't exist");

    sharedWindowState().currentTable = "other";
    command("menDTBL");
    // The table disappears between the question and the answer, so this time it is the drop itself
    // that fails, with the server's other wording, "Unknown table".
    server_->execute("drop table tevra_w.other");
    confirmation()->Confirm();
    EXPECT_FALSE(confirmation()->isVisible());
    EXPECT_EQ(messages_.messages.back().icon, MessageIcon::Critical);
    EXPECT_EQ(messages_.messages.back().text, "Unknown table 'tevra_w.other'");
    // A drop that failed does not clear the choice, in contrast to the successful drop in the test
    // above.
    EXPECT_EQ(sharedWindowState().currentTable, "other");
}

TEST_F(DatabaseObjectsWindowTest, TextsShowWholeFromNineToFourteenPoint) {
    for (int points : {9, 12, 14}) {
        // Set before the windows of this pass are built, so that they are laid out at this size
        // from the start.
        tevra::test::InterfaceFont font(points);
        // The new main window is complete before the assignment destroys the previous one.
        // confirmation() goes through main_, so from here on it looks in the new window.
        main_ = std::make_unique<MainWindow>();
        main_->resize(1280, 800);
        tevra::test::showAndSettle(*main_);
        sharedWindowState().currentTable = kHostile;
        command("menDTBL");
        ASSERT_NE(confirmation(), nullptr);
        tevra::test::showAndSettle(*confirmation());
        // An empty list means that no text is cut off. Comparing with an empty vector, instead of
        // calling empty(), makes a failure print the clipped texts.
        EXPECT_EQ(tevra::test::clippedTexts(*confirmation()), std::vector<std::string>()) << points << " point";
        for (const char* name : {"mdiNewDB", "mdiNewTb"}) {
            tevra::ui::ToolWindow* window = main_->ShowForm(QString::fromLatin1(name));
            tevra::test::showAndSettle(*main_);
            EXPECT_EQ(tevra::test::clippedTexts(*window), std::vector<std::string>()) << name << " " << points;
        }
    }
    EXPECT_TRUE(messages_.messages.empty());
}

}  // namespace
