// The query window against the suite's server: the statement line and its keys, the
// history list and its file, the grid and the outcome line, the copy to a workbook,
// and the cancel of a long statement.

#include "dbtools/window/query_window.h"
#include "cdrtables/xlsx_reader.h"
#include "dbtools/query_history.h"
#include "platform/work_folder.h"
#include "session/session.h"
#include "support/test_server.h"
#include "support/window/window_test.h"
#include "ui/show_file.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

// Drives a real query window by key presses and mouse clicks, and reads the results back from its
// child widgets by object name. Each test starts with a freshly built table of three rows and one
// history store, which the windows opened after one another share. The usual path is open(), then
// run(), which types a statement and waits for runFinished, then checks on the outcome line, the
// grid or the history list. Tests that look at the window during a statement, or cancel it, press
// Enter themselves with their own signal spy set up first.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace tevra::ui {
namespace {

using Entries = std::vector<std::string>;

class QueryWindowTest : public test::DatabaseWindowTest {
protected:
    // The base class goes first because server_ is used right after it. Dropping the database
    // before creating it lets a test start even when an interrupted run left one behind.
    void SetUp() override {
        DatabaseWindowTest::SetUp();
        server_->execute("drop database if exists tevra_q");
        server_->execute("create database tevra_q");
        server_->execute("create table tevra_q.t (id int, calling_id varchar(20), note varchar(20))");
        // The rows carry the awkward values the tests need: a number with a leading zero, a line
        // break and a NULL. The doubled backslashes send \r\n as an escape, which the server turns
        // into CR and LF.
        server_->execute(
            "insert into tevra_q.t values (1,'0452123456','first\\r\\nline'),(2,'4521234567',NULL),"
            "(3,'x','y')");
        store_ = std::make_unique<HistoryStore>(historyPath());
    }
    void TearDown() override {
        // The window goes before its database and the base fixture do. A test that opened none
        // deletes a null pointer, which does nothing.
        delete window_.data();
        server_->execute("drop database if exists tevra_q");
        DatabaseWindowTest::TearDown();
    }

    std::filesystem::path historyPath() const { return workPath(QStringLiteral("tevraq.lst")).toStdString(); }
    // Replaces the current window by a new one on the same store. It does not call unloadWindow(),
    // so a test that wants the history written must do that before it reopens.
    void open() {
        delete window_.data();
        window_ = new mdiQ(*store_);
        window_->show();
    }
    template <class T>
    T* child(const char* name) const {
        return WindowTest::child<T>(window_, name);
    }
    QLineEdit* line() const { return child<QLineEdit>("txtQ"); }
    QListWidget* list() const { return child<QListWidget>("List1"); }
    QString outcome() const { return child<QLabel>("lblRpt")->text(); }
    // The result grid's model, the table behind lvQR.
    const ResultTableModel& grid() const {
        // The cast to a reference throws std::bad_cast if the view holds another kind of model, so
        // a wrong model fails the test at once.
        return dynamic_cast<const ResultTableModel&>(*child<QTableView>("lvQR")->model());
    }
    // Rows and columns count from 0, and column 0 is the serial number, so the first selected
    // column is column 1. A NULL comes out as an empty string.
    QString cell(int row, int column) const {
        const QAbstractItemModel& grid = this->grid();
        return grid.data(grid.index(row, column)).toString();
    }
    // Types the statement and presses Enter; waits for its end.
    void run(const QString& statement) {
        // wait() only notices signals that arrive after it is called. This relies on runFinished
        // coming from the event loop and not from within the key press itself.
        QSignalSpy finished(window_.data(), &mdiQ::runFinished);
        line()->clear();
        QTest::keyClicks(line(), statement);
        QTest::keyClick(line(), Qt::Key_Return);
        // A fatal failure here leaves run() only; the calling test goes on with its next line.
        ASSERT_TRUE(finished.wait(10000)) << statement.toStdString();
    }
    QStringList listed() const {
        QStringList entries;
        for (int i = 0; i < list()->count(); ++i) entries << list()->item(i)->text();
        return entries;
    }

    std::unique_ptr<HistoryStore> store_;
    QPointer<mdiQ> window_;
};

TEST_F(QueryWindowTest, GridAndOutcomeLineOfAnUpdateASelectAndAFailure) {
    test::MessageRecorder messages;
    open();
    // The ids become 10, 20 and 30, so the later condition id <= 20 picks exactly two rows.
    run("update tevra_q.t set id = id * 10");
    EXPECT_EQ(outcome(), "  Query Executed. 3 Rows Affected ");
    EXPECT_EQ(grid().columnCount(), 0);

    run("select id, calling_id, note from tevra_q.t where id <= 20 order by id");
    EXPECT_EQ(outcome(), "  2 Rows Affected ");
    // The serial number column is put in front of the selected ones, and the column names are
    // shown in capitals.
    EXPECT_EQ(grid().captions(), (QStringList{"Sl.No", "ID", "CALLING_ID", "NOTE"}));
    ASSERT_EQ(grid().rowCount(), 2);
    EXPECT_EQ(cell(0, 0), "1");
    EXPECT_EQ(cell(1, 0), "2");
    EXPECT_EQ(cell(0, 2), "0452123456");
    EXPECT_EQ(cell(1, 3), "") << "NULL shows as an empty cell";

    // While the next statement runs, nothing of the last result stays on show.
    QSignalSpy finished(window_.data(), &mdiQ::runFinished);
    // The half-second sleep keeps the statement running long enough for the checks below to see
    // the window in between.
    QTest::keyClicks(line(), "select sleep(0.5) as pause");
    QTest::keyClick(line(), Qt::Key_Return);
    ASSERT_TRUE(window_->running());
    EXPECT_EQ(grid().rowCount(), 0);
    EXPECT_EQ(grid().columnCount(), 0);
    EXPECT_EQ(outcome(), "");
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_EQ(outcome(), "  1 Rows Affected ");
    // Brings the two-row result back, so that the failing statement below has a known grid and
    // outcome line to leave alone.
    run("select id, calling_id, note from tevra_q.t where id <= 20 order by id");

    run("select * from tevra_q.missing");
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].icon, MessageIcon::Critical);
    EXPECT_TRUE(messages.messages[0].text.contains("missing")) << messages.messages[0].text.toStdString();
    EXPECT_EQ(outcome(), "  2 Rows Affected ") << "a failure leaves the outcome line";
    EXPECT_EQ(grid().rowCount(), 2) << "and the grid";

    run("use tevra_q");
    // The table name has no database in front, so this works only if both statements run on the
    // same connection.
    run("select count(*) from t");
    EXPECT_EQ(cell(0, 1), "3") << "the next statement runs in the database a USE chose";
}

TEST_F(QueryWindowTest, LineKeysAndTheHistoryList) {
    // Written before open(), since the window loads its list from the file when it opens. The
    // first entry is the newest and stands at the top.
    writeHistoryFile(historyPath(), {"select 'newest'", "select 'middle'", "select 'oldest'"});
    open();
    EXPECT_EQ(listed(), (QStringList{"select 'newest'", "select 'middle'", "select 'oldest'"}));
    QTest::keyClick(line(), Qt::Key_Up);
    EXPECT_EQ(line()->text(), "select 'newest'") << "Up right after opening";
    QTest::keyClick(line(), Qt::Key_Escape);
    EXPECT_EQ(line()->text(), "") << "Esc clears the line";

    // A new window is needed because the Up key has already moved through the list. From this
    // fresh state Up starts at the newest entry and Down at the oldest.
    open();
    QTest::keyClick(line(), Qt::Key_Down);
    EXPECT_EQ(line()->text(), "select 'oldest'") << "Down right after opening";
    line()->clear();
    QTest::keyClicks(line(), "select 1;");
    EXPECT_EQ(line()->text(), "select 1") << "a semicolon typed is dropped";
    line()->clear();
    QTest::keyClick(line(), Qt::Key_Return);
    EXPECT_EQ(list()->count(), 3) << "Enter on an empty line runs nothing";

    for (int i = 1; i <= 52; ++i) run(QStringLiteral("select %1").arg(i));
    // Three loaded entries and 52 runs make 55, but the list keeps 51. "select 1" and the three
    // loaded ones have dropped off the end, leaving "select 52" in row 0 down to "select 2" in row
    // 50.
    ASSERT_EQ(list()->count(), 51);
    EXPECT_EQ(list()->item(0)->text(), "select 52");
    EXPECT_EQ(list()->item(50)->text(), "select 2");
    EXPECT_EQ(outcome(), "  1 Rows Affected ");

    // Row 50 is the last of the 51. Once it is gone, row 49 with "select 3" is the last, and that
    // is the entry Enter recalls below.
    list()->setCurrentRow(50);
    QTest::keyClick(list(), Qt::Key_Delete);
    EXPECT_EQ(list()->count(), 50);
    EXPECT_EQ(list()->currentRow(), 49) << "deleting the last entry selects the new last";
    QTest::keyClick(list(), Qt::Key_Return);
    EXPECT_EQ(line()->text(), "select 3") << "Enter recalls the entry";
    // The selection is at the bottom of the list, so row 0 has to be scrolled into view before its
    // rectangle gives a point that can be clicked. Item views take mouse events on their viewport,
    // not on the widget itself.
    list()->scrollToTop();
    const QPoint first = list()->visualItemRect(list()->item(0)).center();
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, first);
    QTest::mouseDClick(list()->viewport(), Qt::LeftButton, {}, first);
    EXPECT_EQ(line()->text(), "select 52") << "a double-click recalls the entry";

    const QStringList before = listed();
    // The unload must come before open(), because it is the step that writes the edited list to
    // the file.
    window_->unloadWindow();
    open();
    EXPECT_EQ(listed(), before) << "the file written at unload gives the same list at the next load";

    writeHistoryFile(historyPath(), {"only"});
    open();
    list()->setCurrentRow(0);
    QTest::keyClick(list(), Qt::Key_Delete);
    EXPECT_EQ(list()->count(), 0);
    EXPECT_EQ(list()->currentItem(), nullptr) << "deleting the only entry leaves no selection";
}

// A plain file where the history's folder should be stops every user, root too.
TEST_F(QueryWindowTest, HistoryFileThatCannotBeWrittenIsToldOnceAndTheListKept) {
    const std::filesystem::path blocked = std::filesystem::path(work_.path().toStdString()) / "blocked";
    // The temporary stream closes at the end of this statement, so the file exists before the
    // store is built on a path below it.
    std::ofstream(blocked) << "not a folder";
    store_ = std::make_unique<HistoryStore>(blocked / "tevraq.lst");
    test::MessageRecorder messages;
    open();
    run("select 1");
    // Unloading tries to write the history, which fails here and brings up the one message, naming
    // the file.
    window_->unloadWindow();
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].icon, MessageIcon::Critical);
    EXPECT_TRUE(messages.messages[0].text.contains(QString::fromStdString((blocked / "tevraq.lst").string())))
        << messages.messages[0].text.toStdString();

    // Nothing could be saved, so the entry can only have been kept in memory. The same store
    // serves all the windows of this test, and both the list and the "told once" rule hold across
    // them.
    open();
    EXPECT_EQ(listed(), QStringList{"select 1"}) << "the next opening gets the list";
    run("select 2");
    window_->unloadWindow();
    EXPECT_EQ(messages.messages.size(), 1u) << "told only once";
    open();
    EXPECT_EQ(listed(), (QStringList{"select 2", "select 1"}));
}

TEST_F(QueryWindowTest, CopyToSpreadsheetWritesTheGridAsText) {
    test::MessageRecorder messages;
    open();
    // No statement has run yet, so there is no result to copy and the call ends with a message.
    window_->CopyToSpreadsheet();
    ASSERT_EQ(messages.texts(), QStringList{"Nothing to Save"});
    EXPECT_EQ(messages.messages[0].icon, MessageIcon::Critical);

    run("select calling_id, note from tevra_q.t order by id");
    // Created after run(), so it hears only the copy, which reports its end through the same
    // signal as a statement.
    QSignalSpy finished(window_.data(), &mdiQ::runFinished);
    window_->CopyToSpreadsheet();
    ASSERT_TRUE(finished.wait(10000));
    // The viewer is switched off, as on a desktop without a launcher: the window says
    // where the workbook is.
    ASSERT_EQ(messages.messages.size(), 2u) << messages.texts().join("; ").toStdString();
    // The one workbook there is, in the work folder.
    const QStringList workbooks = QDir(work_.path()).entryList({QStringLiteral("*.xlsx")}, QDir::Files);
    ASSERT_EQ(workbooks.size(), 1) << workbooks.join("; ").toStdString();
    const std::filesystem::path workbook = workFolder() / workbooks[0].toStdString();
    // Index 1, because message 0 is the "Nothing to Save" from the first attempt.
    EXPECT_EQ(messages.messages[1].text, fileNotShownText("The workbook", QString::fromStdString(workbook.string())));
    ASSERT_TRUE(std::filesystem::exists(workbook));
    EXPECT_EQ(workbook.parent_path(), workFolder());

    test::XlsxContents file = test::readXlsx(workbook.string());
    ASSERT_EQ(file.sheetNames, Entries{"Query Result"});
    test::XlsxSheet& sheet = file.sheets[0];
    // The workbook writes this heading in capitals, while the grid shows "Sl.No".
    EXPECT_EQ(sheet.cells["A1"], "SL.NO");
    EXPECT_EQ(sheet.cells["B1"], "CALLING_ID");
    EXPECT_EQ(sheet.cells["C1"], "NOTE");
    EXPECT_EQ(sheet.cells["B2"], "0452123456");
    EXPECT_FALSE(sheet.numeric["B2"]) << "leading zeros stay: text";
    EXPECT_EQ(sheet.cells["C2"], "first\nline") << "no carriage return";
    // Row 1 holds the headings, so the third record stands in row 4.
    EXPECT_EQ(sheet.cells["A4"], "3");
}

TEST_F(QueryWindowTest, EscOrStopCancelsALongStatementAndTheWindowServesOn) {
    test::MessageRecorder messages;
    open();
    // Each action looks up its widget when it is called, so it acts on the window open at that
    // time.
    const std::pair<const char*, std::function<void()>> cancels[] = {
        {"Esc in the line", [this] { QTest::keyClick(line(), Qt::Key_Escape); }},
        {"Esc in the grid", [this] { QTest::keyClick(child<QWidget>("lvQR"), Qt::Key_Escape); }},
        {"Stop", [this] { QTest::mouseClick(child<QPushButton>("cmdStop"), Qt::LeftButton); }},
    };
    // All three rounds use the same window and connection, so each cancel must leave both fit for
    // the next round.
    for (const auto& [how, cancel] : cancels) {
        SCOPED_TRACE(how);
        QSignalSpy finished(window_.data(), &mdiQ::runFinished);
        QTest::keyClicks(line(), "select sleep(30)");
        QTest::keyClick(line(), Qt::Key_Return);
        // Gives the statement time to get under way before it is cancelled.
        QTest::qWait(300);
        EXPECT_TRUE(window_->running());
        EXPECT_TRUE(child<QPushButton>("cmdStop")->isEnabled()) << "the window shows that it runs";
        cancel();
        // The statement would sleep for 30 seconds and the wait lasts 10, so only the cancel can
        // make this succeed.
        ASSERT_TRUE(finished.wait(10000)) << "the cancel ends the statement";
        EXPECT_EQ(outcome(), "Query Cancelled");
        EXPECT_FALSE(child<QPushButton>("cmdStop")->isEnabled());
        EXPECT_NO_THROW(session().connection().execute("select 1")) << "the session connection serves on";
        run("select 5");
        EXPECT_EQ(outcome(), "  1 Rows Affected ");
    }
    // A cancel shows in the outcome line only; it must not be reported as an error in a message
    // box.
    EXPECT_TRUE(messages.messages.empty()) << messages.texts().join("; ").toStdString();
}

// After "Query Cancelled" the grid shows the result of the statement before.
TEST_F(QueryWindowTest, ACancelledStatementLeavesThePreviousResultInTheGrid) {
    test::MessageRecorder messages;
    open();
    run("select 5");
    ASSERT_EQ(grid().rowCount(), 1);
    QSignalSpy finished(window_.data(), &mdiQ::runFinished);
    QTest::keyClicks(line(), "select sleep(30)");
    QTest::keyClick(line(), Qt::Key_Return);
    QTest::qWait(300);
    // The old result is hidden and not thrown away: the same row is expected back after the
    // cancel.
    EXPECT_EQ(grid().rowCount(), 0) << "not shown while the next statement runs";
    QTest::mouseClick(child<QPushButton>("cmdStop"), Qt::LeftButton);
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_EQ(outcome(), "Query Cancelled");
    ASSERT_EQ(grid().rowCount(), 1);
    EXPECT_EQ(cell(0, 1), "5");
}

}  // namespace
}  // namespace tevra::ui
