// The "Special Services Reporter" window against the suite's server: its rows, a whole
// run with a skipped row, and the month without its CDR table.

#include "cdrtables/window/spl_window.h"
#include "app/window/main_window.h"
#include "platform/work_folder.h"
#include "schema/system_tables.h"
#include "session/db.h"
#include "session/session.h"
#include "support/test_server.h"
#include "support/window/window_test.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>

// Global for the same reason as QString is: gtest looks for it by the argument's type.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace {

using tevra::ClockReading;
using tevra::MessageIcon;
using tevra::ui::mdiSPL;

// The data is one call for each kind of report: a call in cdr.mar07 for the service report and one
// in raw.raw for the 1551 report. The rows run only against a month whose table exists, and mar07
// is the only one made here.
class SplWindowTest : public tevra::test::DatabaseWindowTest {
protected:
    void SetUp() override {
        DatabaseWindowTest::SetUp();
        namespace schema = tevra::schema;
        createSystemTables({schema::kCreateCdrhome, schema::kCreateCdr, schema::kCreateRaw, schema::kCreateRawTable,
                            schema::kCreateService, schema::kCreateUniqueid});
        server_->execute(
            "create table cdr.mar07(exg varchar(8),`date` date,`time` time,calling_id varchar(10),"
            "called_id varchar(15),duration int(6),units int(6),cug char(2),cugid varchar(20),"
            "cyc char(1))");
        // The called number starts with 00 and the caller is the service number entered below, so
        // this call is the one expected in the ISD report, with its 4 units.
        server_->execute(
            "insert into cdr.mar07(exg,date,time,calling_id,called_id,duration,units) values"
            "('EXA','2007-03-05','10:00:00','4531234567','0044567890',60,4)");
        server_->execute("insert into cdrhome.service values('EXA','4531234567')");
        server_->execute("insert into raw.raw(calling_id,called_id,duration) values('4261000001','1551',121)");
    }
    void TearDown() override {
        delete window_.data();
        DatabaseWindowTest::TearDown();
    }

    void open() {
        // A clock in April 2007 makes the window open on MAR 2007, the month that SetUp creates,
        // so the first test can run without choosing a period.
        window_ = new mdiSPL([] { return ClockReading{2007, 4, 15, 10, 30, 0}; });
        window_->show();
    }
    QTreeWidget* list() const { return window_->findChild<QTreeWidget*>("LV"); }
    // Rows count from 1 here, while direct calls of topLevelItem count from 0: topLevelItem(2) is
    // row 3.
    QString cell(int row, int column) const { return list()->topLevelItem(row - 1)->text(column); }
    // The spy stands before the click, and the wait relies on the run ending from the event loop,
    // not inside click().
    void run() {
        QSignalSpy finished(window_.data(), &mdiSPL::runFinished);
        window_->findChild<QPushButton*>("cmdGo")->click();
        ASSERT_TRUE(finished.wait(30000));
    }
    // Read byte for byte, so the "\r\n" of the report can be compared.
    QString workFile(const char* name) const { return QString::fromLatin1(workBytes(QString::fromLatin1(name))); }

    QPointer<mdiSPL> window_;
};

TEST_F(SplWindowTest, RunWritesTheReportsAndShowsASkippedRowWithoutATime) {
    open();
    EXPECT_EQ(window_->windowTitle(), "Special Services Reporter");
    ASSERT_EQ(list()->topLevelItemCount(), 3);
    EXPECT_EQ(cell(1, 0), "Mark Service Records");
    EXPECT_EQ(cell(3, 0), "Prepare 1551 Call Report");
    EXPECT_EQ(window_->findChild<QComboBox*>("Combo1")->currentText(), "MAR");
    EXPECT_EQ(window_->findChild<QComboBox*>("Combo2")->currentText(), "2007");
    for (int row = 1; row <= 3; ++row) EXPECT_EQ(cell(row, 1), "Pending") << row;

    // Leaves out the 1551 report, so its file must be missing and the closing message must name
    // the ISD report alone.
    list()->topLevelItem(2)->setCheckState(0, Qt::Unchecked);
    run();
    const QString isd = QDir(work_.path()).filePath("mar07_service_isd.txt");
    EXPECT_EQ(messages_.texts(), QStringList({"Requested Tasks Completed\r\n\r\nReports written:\r\n" + isd}))
        << "the closing message names the report written";
    EXPECT_EQ(cell(1, 1), "Completed");
    EXPECT_EQ(cell(2, 1), "Completed");
    EXPECT_EQ(cell(3, 1), "Skipped");
    // Both time columns stay empty for a skipped row; the CDR Table Maker puts "0" in its last
    // one.
    EXPECT_EQ(cell(3, 2), "");
    EXPECT_EQ(cell(3, 3), "");
    EXPECT_EQ(workFile("mar07_service_isd.txt"), "0,EXA,4531234567,4\r\n");
    EXPECT_FALSE(QFile::exists(QDir(work_.path()).filePath("mar07_1551.txt")));
    EXPECT_TRUE(workFile("tevra_ss.log").contains("********** E N D of PROCESSING **********"));
    EXPECT_TRUE(child<QLabel>(window_, "panel1")->text().isEmpty());
    EXPECT_EQ(window_->findChild<QPushButton*>("cmdGo")->text(), "Execute");

    // A second run in the same window takes the row up again. The messages of both runs are kept,
    // so the new one is at index 1, and it names the two reports in row order.
    list()->topLevelItem(2)->setCheckState(0, Qt::Checked);
    run();
    ASSERT_EQ(messages_.messages.size(), 2u);
    EXPECT_EQ(messages_.messages[1].text, "Requested Tasks Completed\r\n\r\nReports written:\r\n" + isd + "\r\n" +
                                              QDir(work_.path()).filePath("mar07_1551.txt"));
}

TEST_F(SplWindowTest, MonthWithoutItsTableEndsWithTheTablesMessage) {
    open();
    // The year stays 2007 from the clock, which gives feb07, a table that was never made.
    window_->findChild<QComboBox*>("Combo1")->setCurrentText("FEB");
    run();
    EXPECT_EQ(messages_.texts(),
              QStringList({"Table feb07 Does not Exist. Please Make CDR Table First", "Requested Tasks Completed"}));
    EXPECT_EQ(messages_.messages[0].icon, MessageIcon::Critical);
    // The check for the table comes before the first row, so none is started or marked as skipped,
    // yet the run still closes with its usual message.
    for (int row = 1; row <= 3; ++row) EXPECT_EQ(cell(row, 1), "Pending") << row;
}

// Unloaded by another window while its run waits on the server, the reporter opened
// again is the one whose run goes on, and its Stop still ends that run.
TEST_F(SplWindowTest, OpenedAgainDuringItsRunItShowsThatRun) {
    auto shown = tevra::test::shownMainWindow(true);
    tevra::ui::MainWindow& main = *shown;
    window_ = qobject_cast<mdiSPL*>(main.ShowForm(QStringLiteral("mdiSPL")));
    ASSERT_NE(window_, nullptr);
    QPointer<mdiSPL> running = window_;
    // The main window made this window without the fixed clock, so month and year are both set to
    // reach mar07.
    window_->findChild<QComboBox*>("Combo1")->setCurrentText("MAR");
    window_->findChild<QComboBox*>("Combo2")->setCurrentText("2007");
    // Holds the run at its first look at the month's table, before any row is worked on.
    server_->execute("lock tables cdr.mar07 write");
    QSignalSpy finished(running.data(), &mdiSPL::runFinished);
    auto* go = running->findChild<QPushButton*>("cmdGo");
    go->click();
    ASSERT_TRUE(running->running());
    // The run's table check waits on the server for the lock.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // The whole statement is compared with "=", so this query, whose own text merely
            // contains it, does not count itself.
            return value(
                       "select count(*) from information_schema.processlist "
                       "where info = 'select count(*) from cdr.mar07'") == "1";
        },
        10000));

    // Showing another form puts the reporter away while it runs; asking for it again must return
    // the same object.
    main.ShowForm(QStringLiteral("mdiAbout"));
    EXPECT_FALSE(running->isVisible());
    EXPECT_EQ(main.ShowForm(QStringLiteral("mdiSPL")), running.data());
    EXPECT_TRUE(running->isVisible());
    EXPECT_EQ(go->text(), "Stop");
    go->click();
    // The table is unlocked before the assertion, so a failure does not leave it locked.
    const bool ended = finished.wait(20000);
    server_->execute("unlock tables");
    ASSERT_TRUE(ended) << "Stop ends the statement that waits";
    EXPECT_EQ(messages_.texts(), QStringList({"Task cancelled by User"}));
    EXPECT_EQ(messages_.messages.back().title, "Tevra") << "shown again, the window needs no naming";
    // Time for a deletion still pending from the first unloading to happen. Showing the window
    // again has to have withdrawn it.
    QTest::qWait(50);
    EXPECT_FALSE(running.isNull()) << "taken back, the window stays after its run";
}

}  // namespace
