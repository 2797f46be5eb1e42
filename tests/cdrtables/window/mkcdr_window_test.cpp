// The "CDR Table Maker" window against the suite's server: what it opens on, Check
// All, a whole run, and Stop and "X" while a statement is held up on the server.

#include "cdrtables/window/mkcdr_window.h"
#include "app/window/main_window.h"
#include "platform/work_folder.h"
#include "schema/system_tables.h"
#include "session/db.h"
#include "session/session.h"
#include "support/recording_session_view.h"
#include "support/test_server.h"
#include "support/window/window_test.h"
#include "ui/show_file.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

// Kept global beside QString, so that gtest finds it by argument type from the tests in the
// unnamed namespace.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace {

using tevra::ClockReading;
using tevra::MessageIcon;
using tevra::ui::mdiMKCDR;

// The helpers below take rows from 1 to kRows and subtract one for the tree, which counts from 0.
constexpr int kRows = 11;

const char* kCreateCug =
    "create table cdrhome.cug(type char(2),id varchar(15),exg varchar(10),member char(10),cat char(1),"
    "len int(1),added_date date,removed_date date,frp char(1))";

// The values are captured by copy, so the clock can outlive this call. Months count from 1:
// fixedClock(2009, 7) makes the window open on JUN 2009.
tevra::Clock fixedClock(int year, int month) {
    return [year, month] { return ClockReading{year, month, 15, 10, 30, 0}; };
}

class MkcdrWindowTest : public tevra::test::DatabaseWindowTest {
protected:
    void SetUp() override {
        DatabaseWindowTest::SetUp();
        namespace schema = tevra::schema;
        createSystemTables({schema::kCreateCdrhome, schema::kCreateCdr, schema::kCreateRaw, schema::kCreateRawTable,
                            schema::kCreateExg, schema::kCreateLevelsSetup, schema::kCreateFilter,
                            schema::kCreateFilter0});
        // The table is left empty, so the runs go through their CUG tasks without any member to
        // find.
        server_->execute(kCreateCug);
        server_->execute("insert into cdrhome.exg values('EXA','453'),('EXB','454'),('EXC','4531')");
        // 45312345 is the first eight digits of the caller 4531234567 in both raw rows. The
        // finished call is expected under this level's EXA, although EXC's code 4531 also begins
        // that number.
        server_->execute("insert into cdrhome.levels values('45312345','EXA')");
        // One call lies in March 2007 and one in April. A run for MAR 2007 must therefore leave
        // exactly one row in cdr.mar07.
        server_->execute(
            "insert into raw.raw values('2007-03-05','10:00:00','4531234567','0114567890',60,2,NULL),"
            "('2007-04-01','11:00:00','4531234567','0114567890',30,1,NULL)");
    }
    void TearDown() override {
        delete window_.data();
        // Covers a test that a failed assertion ended before its own unlock. Without a lock held
        // the statement changes nothing.
        server_->execute("unlock tables");
        DatabaseWindowTest::TearDown();
    }

    // The default clock opens the window on JUN 2009, for which there are no raw calls, so a test
    // that runs the tasks chooses MAR 2007 first.
    void open(const tevra::Clock& clock = fixedClock(2009, 7)) {
        window_ = new mdiMKCDR(clock);
        window_->show();
    }
    QTreeWidget* list() const { return window_->findChild<QTreeWidget*>("LV"); }
    QPushButton* cmdGo() const { return window_->findChild<QPushButton*>("cmdGo"); }
    QComboBox* combo(const char* name) const { return window_->findChild<QComboBox*>(name); }
    QString cell(int row, int column) const { return list()->topLevelItem(row - 1)->text(column); }
    QString status(int row) const { return cell(row, 1); }
    bool ticked(int row) const { return list()->topLevelItem(row - 1)->checkState(0) == Qt::Checked; }
    void setTicked(int row, bool on) {
        list()->topLevelItem(row - 1)->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
    }
    void choosePeriod(const char* month, const char* year) {
        combo("Combo1")->setCurrentText(month);
        combo("Combo2")->setCurrentText(year);
    }
    QString logText() const { return QString::fromLatin1(workBytes(QStringLiteral("tevra.log"))); }

    // Uses the same function as the product for the wording, so the tests fix the subject and the
    // path of the message. The blank before ".xlsx" is part of the file name.
    QString cugReportNotShown() const {
        return tevra::ui::fileNotShownText("The CUG report", workPath(QStringLiteral("CUG Report .xlsx")));
    }

    QPointer<mdiMKCDR> window_;
};

TEST_F(MkcdrWindowTest, OpensOnTheMonthBeforeTheCurrentOne) {
    struct Case {
        const char* name;
        int year, month;
        const char* expectedMonth;
        const char* expectedYear;
    };
    // January has to step the year back as well: 2008, 1 gives DEC 2007. For March 2027 the year
    // lies past the end of the list and must still be shown, with 2005 staying the first entry.
    const Case cases[] = {
        {"mid-year", 2009, 7, "JUN", "2009"},
        {"January goes back a year", 2008, 1, "DEC", "2007"},
        {"a year after the list's last", 2027, 3, "FEB", "2027"},
    };
    for (const Case& c : cases) {
        open(fixedClock(c.year, c.month));
        EXPECT_EQ(combo("Combo1")->currentText(), c.expectedMonth) << c.name;
        EXPECT_EQ(combo("Combo2")->currentText(), c.expectedYear) << c.name;
        EXPECT_EQ(combo("Combo2")->itemText(0), "2005") << c.name;
        // open() overwrites window_, and a QPointer owns nothing, so each window is deleted before
        // the next is made.
        delete window_.data();
    }
    EXPECT_TRUE(messages_.messages.empty());
}

TEST_F(MkcdrWindowTest, LoadsTheTasksTheDumpChoiceAndTheAreaCodes) {
    open();
    EXPECT_EQ(window_->windowTitle(), "CDR Table Maker");
    ASSERT_EQ(list()->topLevelItemCount(), kRows);
    EXPECT_EQ(cell(1, 0), "Exchange Identification Level(1/3)");
    EXPECT_EQ(cell(11, 0), "Clearing Raw Table");
    for (int row = 1; row <= kRows; ++row) {
        // Rows 9 and 11 start unticked. Row 11 clears the raw table, so a run with the opening
        // choices leaves the raw calls in place.
        EXPECT_EQ(ticked(row), row != 9 && row != 11) << "row " << row;
        EXPECT_EQ(status(row), "Pending") << "row " << row;
    }
    EXPECT_EQ(combo("comDump")->currentText(), "STD Calls Only");
    EXPECT_EQ(combo("comDump")->count(), 3);
    EXPECT_FALSE(window_->findChild<QCheckBox*>("chkFilterDump")->isChecked());
    EXPECT_TRUE(window_->findChild<QCheckBox*>("Check1")->isChecked());
    // EXC's four-digit 4531 is not among the codes; only the three-digit ones of EXA and EXB are
    // expected.
    EXPECT_EQ(window_->findChild<QLineEdit*>("Text1")->text(), "453,454");
    EXPECT_EQ(cmdGo()->text(), "Execute");
}

TEST_F(MkcdrWindowTest, AreaCodeLoadFailureIsShownAndKeepsTheDefaultCodes) {
    // Dropped before open(), because the codes are read while the window is being set up.
    server_->execute("drop table cdrhome.exg");
    open();
    ASSERT_EQ(messages_.messages.size(), 1u);
    EXPECT_EQ(messages_.messages[0].icon, MessageIcon::Critical);
    EXPECT_TRUE(messages_.messages[0].text.contains("exg")) << messages_.messages[0].text.toStdString();
    EXPECT_EQ(window_->findChild<QLineEdit*>("Text1")->text(), "452,451");
    // The failed read must not cut the rest of the setup short: the dump choice is still filled
    // in.
    EXPECT_EQ(combo("comDump")->currentText(), "STD Calls Only");
}

// Tab goes through the window in its reading order and never onto the "X" of the title
// band, where a Space would hide the window.
TEST_F(MkcdrWindowTest, TabFollowsTheReadingOrderAndSkipsTheX) {
    open();
    QStringList order;
    QWidget* first = combo("Combo1");
    QWidget* widget = first;
    do {
        if ((widget->focusPolicy() & Qt::TabFocus) && widget->isVisibleTo(window_) && widget->isEnabled() &&
            window_->isAncestorOf(widget))
            order << widget->objectName();
        widget = widget->nextInFocusChain();
    } while (widget != first && order.size() < 20);
    EXPECT_EQ(order, QStringList({"Combo1", "Combo2", "Text1", "LV", "Check1", "comDump", "chkFilterDump", "cmdGo"}));
    EXPECT_EQ(window_->findChild<QPushButton*>("cmdHide")->focusPolicy(), Qt::NoFocus);
}

TEST_F(MkcdrWindowTest, CheckAllUnticksAndTicksEveryRow) {
    open();
    auto* checkAll = window_->findChild<QCheckBox*>("Check1");
    // The box starts ticked although rows 9 and 11 are not, so the first click clears the rows and
    // the second ticks all eleven, those two included.
    checkAll->click();
    for (int row = 1; row <= kRows; ++row) EXPECT_FALSE(ticked(row)) << "row " << row;
    checkAll->click();
    for (int row = 1; row <= kRows; ++row) EXPECT_TRUE(ticked(row)) << "row " << row;
}

TEST_F(MkcdrWindowTest, RunBuildsTheMonthAndReportsCompletion) {
    open();
    choosePeriod("MAR", "2007");
    // With row 10 off as well as 9 and 11, rows 1 to 8 run and the last three are skipped.
    setTicked(10, false);
    QSignalSpy finished(window_.data(), &mdiMKCDR::runFinished);
    cmdGo()->click();
    // Read straight after click(), before any event is handled: the button changes to "Stop"
    // within the click itself.
    EXPECT_EQ(cmdGo()->text(), "Stop");
    ASSERT_TRUE(finished.wait(60000));

    // The viewer is switched off, as on a desktop without a launcher: the run says
    // where the CUG report is.
    EXPECT_EQ(messages_.texts(), QStringList({cugReportNotShown(), "Requested Tasks Completed"}));
    EXPECT_EQ(messages_.messages[0].icon, MessageIcon::Information);
    EXPECT_EQ(messages_.messages[1].icon, MessageIcon::Information);
    for (int row = 1; row <= 8; ++row) {
        EXPECT_EQ(status(row), "Completed") << "row " << row;
        EXPECT_FALSE(cell(row, 2).isEmpty()) << "row " << row;
        EXPECT_EQ(cell(row, 3).size(), 8) << "row " << row;
    }
    // A skipped row shows "0" in its last column, where a completed one has eight characters.
    for (int row : {9, 10, 11}) {
        EXPECT_EQ(status(row), "Skipped") << "row " << row;
        EXPECT_EQ(cell(row, 3), "0") << "row " << row;
    }
    // Read over the suite's own connection, so the row seen is one the run has really left on the
    // server. The April call must not be in it.
    tevra::DbRecordset calls;
    calls.open("select exg from cdr.mar07", server_.get());
    ASSERT_EQ(calls.recordCount(), 1);
    EXPECT_EQ(calls.field(0).text(), "EXA");
    EXPECT_TRUE(child<QLabel>(window_, "panel1")->text().isEmpty());
    EXPECT_TRUE(child<QLabel>(window_, "panel2")->text().isEmpty());
    EXPECT_EQ(cmdGo()->text(), "Execute");
    EXPECT_TRUE(logText().contains("********** E N D of PROCESSING **********"));

    // Enter after the closing message starts no second run; Space, a deliberate key,
    // would.
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) QTest::keyClick(cmdGo(), key);
    EXPECT_FALSE(window_->running());
    EXPECT_EQ(messages_.messages.size(), 2u);
}

// Where the CUG report is (no viewer opens it) is said once the run has ended: no box
// holds row 8 at "Executing" and rows 9 to 11 waiting for an OK, and the log says it.
TEST_F(MkcdrWindowTest, TheCugReportsWhereaboutsWaitsForTheEndOfTheRun) {
    open();
    choosePeriod("MAR", "2007");
    setTicked(10, false);
    struct Seen {
        QString text;
        bool running;
        QString row8;
        QString row9;
    };
    std::vector<Seen> seen;
    tevra::ui::setMessageHook([&](MessageIcon, const QString&, const QString& text, bool) {
        seen.push_back({text, window_->running(), status(8), status(9)});
        return QMessageBox::Ok;
    });
    QSignalSpy finished(window_.data(), &mdiMKCDR::runFinished);
    cmdGo()->click();
    ASSERT_TRUE(finished.wait(60000));
    tevra::ui::setMessageHook(nullptr);

    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].text, cugReportNotShown());
    EXPECT_EQ(seen[1].text, "Requested Tasks Completed");
    for (const Seen& message : seen) {
        EXPECT_FALSE(message.running) << message.text.toStdString();
        EXPECT_EQ(message.row8, "Completed") << message.text.toStdString();
        EXPECT_EQ(message.row9, "Skipped") << message.text.toStdString();
    }
    EXPECT_TRUE(logText().contains("Level 8. CUG Report written to " + workPath(QStringLiteral("CUG Report .xlsx"))))
        << logText().toStdString();
}

// A write lock taken on raw.raw from another connection holds the first statement on
// the server, the way a long statement would.
TEST_F(MkcdrWindowTest, StopAndHideWhileAStatementRuns) {
    open();
    choosePeriod("MAR", "2007");
    // A write lock also keeps other connections from reading the table.
    server_->execute("lock tables raw.raw write");
    QSignalSpy finished(window_.data(), &mdiMKCDR::runFinished);
    cmdGo()->click();
    // qWaitFor handles events while it waits, which lets the run's progress reach the list.
    ASSERT_TRUE(QTest::qWaitFor([&] { return status(1) == "Executing"; }, 20000));
    EXPECT_EQ(child<QLabel>(window_, "panel1")->text(), "Level 1");

    // Neither way of putting the window away works at once: it stays visible and unloadWindow()
    // returns false. The request is remembered, though, and takes effect at the end of the test.
    window_->findChild<QPushButton*>("cmdHide")->click();
    EXPECT_TRUE(window_->isVisible());
    EXPECT_FALSE(window_->unloadWindow());
    // Stop ends the statement held up on the server: the lock is still held.
    cmdGo()->click();
    // The result is kept and the table unlocked before the assertion, since a failed ASSERT_TRUE
    // would leave the test with the lock still held.
    const bool ended = finished.wait(20000);
    server_->execute("unlock tables");
    ASSERT_TRUE(ended) << "Stop cancels the statement that waits";

    EXPECT_EQ(messages_.texts(), QStringList({"Task cancelled by User"}));
    EXPECT_EQ(status(1), "Executing") << "its statement was cancelled, not completed";
    for (int row = 2; row <= kRows; ++row) EXPECT_EQ(status(row), "Pending") << "row " << row;
    const QString log = logText();
    EXPECT_TRUE(log.contains("Stopped By User"));
    EXPECT_TRUE(log.contains("********** E N D of PROCESSING **********"));
    // The window was unloaded during the run: it goes once the run is over.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window_.isNull(); }, 5000));
}

// Unloaded by another window during its run, the CDR Table Maker opened again is the
// one whose run goes on; put away, its closing message names it.
TEST_F(MkcdrWindowTest, OpenedAgainDuringItsRunItShowsThatRun) {
    auto shown = tevra::test::shownMainWindow(true);
    tevra::ui::MainWindow& main = *shown;
    window_ = qobject_cast<mdiMKCDR*>(main.ShowForm(QStringLiteral("mdiMKCDR")));
    ASSERT_NE(window_, nullptr);
    QPointer<mdiMKCDR> running = window_;
    choosePeriod("MAR", "2007");
    server_->execute("lock tables raw.raw write");
    QSignalSpy finished(running.data(), &mdiMKCDR::runFinished);
    cmdGo()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return status(1) == "Executing"; }, 20000));
    // Its statement waits on the server for the lock.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return value(
                       "select count(*) from information_schema.processlist "
                       "where state like '%lock%' and info like '%raw.raw%'") == "1";
        },
        10000));

    main.ShowForm(QStringLiteral("mdiSPL"));
    EXPECT_FALSE(running->isVisible());
    EXPECT_EQ(main.ShowForm(QStringLiteral("mdiMKCDR")), running.data());
    EXPECT_EQ(main.currentToolWindow(), running.data());
    EXPECT_TRUE(running->isVisible());
    EXPECT_EQ(status(1), "Executing");
    EXPECT_EQ(cmdGo()->text(), "Stop");
    EXPECT_EQ(combo("Combo1")->currentText(), "MAR") << "the run's own choices";
    EXPECT_FALSE(child<QLabel>(running.data(), "runElapsed")->text().isEmpty()) << "the time the run has taken";

    main.ShowForm(QStringLiteral("mdiSPL"));
    cmdGo()->click();
    const bool ended = finished.wait(20000);
    server_->execute("unlock tables");
    ASSERT_TRUE(ended);
    ASSERT_FALSE(messages_.messages.empty());
    EXPECT_EQ(messages_.messages.back().text, "Task cancelled by User");
    EXPECT_EQ(messages_.messages.back().title, "CDR Table Maker - Tevra")
        << "a message of the hidden window says which window it comes from";
    EXPECT_TRUE(QTest::qWaitFor([&] { return running.isNull(); }, 5000)) << "unloaded again, it goes after its run";
}

// The run has a connection of its own: the window's statements answer while the
// run's statement is held on the server, and a Disconnect and a new sign-in during
// the run leave the run its connection until it ends.
TEST_F(MkcdrWindowTest, TheRunKeepsItsOwnConnection) {
    open();
    choosePeriod("MAR", "2007");
    setTicked(10, false);
    server_->execute("lock tables raw.raw write");
    QSignalSpy finished(window_.data(), &mdiMKCDR::runFinished);
    cmdGo()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return status(1) == "Executing"; }, 20000));

    tevra::DbRecordset answer;
    // Sent over the session's connection while the run's statement is still held. If the two
    // shared a connection, this would have to wait behind it.
    answer.open("select 1", tevra::session().connection());
    EXPECT_EQ(answer.field(0).toInt(), 1);
    // Lets events through, so that a change of status already on its way would show in the next
    // line.
    QTest::qWait(50);
    EXPECT_EQ(status(1), "Executing");

    tevra::test::RecordingSessionView quiet;
    // The session's connection is closed and replaced while the run still has its tasks ahead. The
    // run must then end with the same messages and the same single call as an undisturbed one.
    tevra::session().disconnect(quiet);
    tevra::test::connectTestSession();
    server_->execute("unlock tables");
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_EQ(messages_.texts(), QStringList({cugReportNotShown(), "Requested Tasks Completed"}));
    tevra::DbRecordset calls;
    calls.open("select exg from cdr.mar07", server_.get());
    EXPECT_EQ(calls.recordCount(), 1);
}

// Closing the program during a run: the window asks the run to stop and waits for it;
// the statement under way ends, nothing after the next stop point runs, and nothing
// reaches the window once it has gone.
TEST_F(MkcdrWindowTest, AWindowClosedDuringItsRunWaitsForTheRunToStop) {
    open();
    choosePeriod("MAR", "2007");
    server_->execute("lock tables raw.raw write");
    cmdGo()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return status(1) == "Executing"; }, 20000));
    // The delete below blocks this thread until the run has ended, so the lock must be released
    // from another one. The 300 ms let the delete begin, and with it the request to stop, before
    // the held statement can go on.
    std::thread unlocker([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        server_->execute("unlock tables");
    });
    delete window_.data();
    // Joined before anything else uses server_, and because a std::thread destroyed while still
    // joinable ends the program.
    unlocker.join();
    // Gives events still queued for the deleted window a chance to arrive, so that the check for
    // no messages means something.
    QTest::qWait(20);
    EXPECT_TRUE(messages_.messages.empty()) << messages_.texts().join('|').toStdString();
    const QString log = logText();
    EXPECT_TRUE(log.contains("Stopped By User")) << log.toStdString();
    EXPECT_TRUE(log.contains("********** E N D of PROCESSING **********"));
    tevra::DbRecordset tables;
    // The stop takes effect before the month's table is made, so the query finds no mar07.
    tables.open("show tables from cdr like 'mar07'", server_.get());
    EXPECT_TRUE(tables.eof());
}

}  // namespace
