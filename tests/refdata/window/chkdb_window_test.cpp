// The "System DB Check" window over the check and repair, against the suite's server.

#include "refdata/window/chkdb_window.h"
#include "session/session.h"
#include "support/recording_session_view.h"
#include "support/test_server.h"
#include "support/window/window_test.h"

#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

using tevra::MessageIcon;

// Presses the window's own Check and Repair buttons against a real server and reads the results
// back from its list, labels and message boxes. Every test starts with the system databases
// dropped, so a first check has findings and Repair, off at the start, becomes available. A test
// that needs healthy databases therefore runs a check and then a repair before its own steps. The
// widget pointers belong to the window and are valid from SetUp until TearDown destroys it.
class ChkDbWindowTest : public tevra::test::DatabaseWindowTest {
protected:
    void SetUp() override {
        tevra::test::dropSystemDatabases();
        DatabaseWindowTest::SetUp();
        window_ = std::make_unique<tevra::ui::mdiChkDB>();
        window_->show();
        list_ = window_->findChild<QTreeWidget*>("lvChk");
        check_ = window_->findChild<QPushButton*>("Command2");
        repair_ = window_->findChild<QPushButton*>("Command1");
        // findChild gives null for a wrong name or type. A fatal failure here makes the test
        // framework skip the test body, so the tests use these pointers without checking them;
        // TearDown still runs.
        ASSERT_TRUE(list_ && check_ && repair_);
    }
    void TearDown() override {
        // The window goes first, before the session is disconnected and the databases are dropped.
        // From here on list_, check_ and repair_ point to nothing.
        window_.reset();
        tevra::test::RecordingSessionView quiet;
        tevra::session().disconnect(quiet);
        tevra::test::dropSystemDatabases();
        DatabaseWindowTest::TearDown();
    }
    void clickAndWait(QPushButton* button) {
        // The spy is attached before the click, and wait() counts only a signal that arrives while
        // it waits. ASSERT_TRUE leaves just this helper on a timeout: the failure is recorded, but
        // the calling test goes on.
        QSignalSpy finished(window_.get(), &tevra::ui::mdiChkDB::runFinished);
        button->click();
        EXPECT_TRUE(window_->running()) << "the check runs off the window's thread";
        EXPECT_FALSE(check_->isEnabled());
        ASSERT_TRUE(finished.wait(20000));
    }
    // Each row as its five cells joined by "|", with "*" after a row drawn in red.
    std::vector<std::string> rows() const {
        std::vector<std::string> all;
        for (int i = 0; i < list_->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = list_->topLevelItem(i);
            QStringList cells;
            for (int column = 0; column < 5; ++column) cells << item->text(column);
            // Red is judged by thresholds, not by one exact shade: (255,0,0) passes, while white
            // fails on its green part and the default black on its red part. Cell 0 can speak for
            // the row because the loop below compares the other four with it.
            bool red = item->foreground(0).color().red() > 200 && item->foreground(0).color().green() < 120;
            for (int column = 1; column < 5; ++column)
                EXPECT_EQ(item->foreground(column).color(), item->foreground(0).color()) << "all five cells";
            EXPECT_TRUE(item->font(1).bold()) << "the database is bold";
            // Empty cells keep their separators, so a missing database with no table or field
            // reads "1|cdr|||Database Missing*". The asterisk is added after the last cell's text,
            // so a blank before it belongs to the message itself.
            all.push_back(cells.join('|').toStdString() + (red ? "*" : ""));
        }
        return all;
    }

    std::unique_ptr<tevra::ui::mdiChkDB> window_;
    QTreeWidget* list_ = nullptr;
    QPushButton* check_ = nullptr;
    QPushButton* repair_ = nullptr;
};

TEST_F(ChkDbWindowTest, CheckListsTheFindingsInRedAndRepairMendsThem) {
    EXPECT_EQ(list_->topLevelItemCount(), 0);
    EXPECT_FALSE(repair_->isEnabled());
    QStringList headers;
    for (int column = 0; column < 5; ++column) headers << list_->headerItem()->text(column);
    EXPECT_EQ(headers.join('|'), "Sl.No|Database|Table|Field|Message");

    clickAndWait(check_);
    // A missing cdr or raw gives one row each, while a missing cdrhome also gives a row for each
    // of the two settings fields: 3 databases and 2 fields make the 5 in the summary.
    const std::vector<std::string> missing = {
        "1|cdr|||Database Missing*",
        "2|raw|||Database Missing*",
        "3|cdrhome|||Database Missing*",
        "4|cdrhome|settings|name|Field Missing *",
        "5|cdrhome|settings|value|Field Missing *",
    };
    EXPECT_EQ(rows(), missing);
    EXPECT_TRUE(repair_->isEnabled());
    auto* summary = window_->findChild<QLabel*>("lblSummary");
    ASSERT_NE(summary, nullptr);
    EXPECT_TRUE(summary->isVisibleTo(window_.get()));
    EXPECT_EQ(summary->text(), "5 missing: cdr, raw, cdrhome, cdrhome.settings.name, cdrhome.settings.value");
    EXPECT_GT(summary->palette().color(QPalette::WindowText).red(), 200) << "in red";

    // Created after the check, so that the single message counted below is the repair's.
    tevra::test::MessageRecorder messages;
    clickAndWait(repair_);
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].icon, MessageIcon::None);
    EXPECT_EQ(messages.messages[0].title, "Tevra");
    EXPECT_EQ(messages.messages[0].text, "System Databases Repair Success");
    std::vector<std::string> after = rows();
    EXPECT_FALSE(after.empty());
    // A red row would end in the asterisk that rows() adds, so this one comparison tests both that
    // the message ends in K and that the row is no longer red.
    for (const std::string& row : after) EXPECT_EQ(row.back(), 'K') << row;
    EXPECT_EQ(summary->text(), QStringLiteral("Nothing missing: %1 checks OK").arg(after.size()));
    EXPECT_FALSE(repair_->isEnabled());
}

// The repair's message comes once its run has ended: the verdict above the list and
// "Completed" are shown while it is read.
TEST_F(ChkDbWindowTest, TheRepairsMessageComesAfterItsRunHasEnded) {
    clickAndWait(check_);
    ASSERT_TRUE(repair_->isEnabled());
    // Starts as true so that the test also fails if the hook is never called.
    bool runningAtMessage = true;
    QString stateAtMessage;
    QString summaryAtMessage;
    // The hook stands in for the message box, so it sees the window exactly as a user would while
    // reading. It holds references to the locals above and must be cleared before they go.
    tevra::ui::setMessageHook([&](MessageIcon, const QString&, const QString&, bool) {
        runningAtMessage = window_->running();
        stateAtMessage = child<QLabel>(window_, "runState")->text();
        summaryAtMessage = child<QLabel>(window_, "lblSummary")->text();
        return QMessageBox::Ok;
    });
    clickAndWait(repair_);
    tevra::ui::setMessageHook(nullptr);
    EXPECT_FALSE(runningAtMessage) << "no message box stops the repair";
    EXPECT_EQ(stateAtMessage, "Completed");
    EXPECT_TRUE(summaryAtMessage.startsWith("Nothing missing: ")) << summaryAtMessage.toStdString();
}

// A check held up on a locked raw.raw: no verdict while it waits, a busy bar with the
// time taken and Stop; stopped, the list says it is not complete and Repair stays off.
TEST_F(ChkDbWindowTest, TheVerdictComesOnlyAtTheEndAndStopEndsAHeldCheck) {
    // The databases must exist before one of their tables can be locked, so a full check and
    // repair comes first. It also leaves a "Nothing missing" verdict behind, which the next check
    // must not go on showing.
    clickAndWait(check_);
    {
        tevra::test::MessageRecorder quiet;
        clickAndWait(repair_);
    }
    // The lock belongs to this connection, so the window's check has to wait when it reaches
    // raw.raw.
    server_->execute("lock tables raw.raw write");
    auto* summary = window_->findChild<QLabel*>("lblSummary");
    ASSERT_NE(summary, nullptr);
    QSignalSpy finished(window_.get(), &tevra::ui::mdiChkDB::runFinished);
    check_->click();
    // Asks the server until a connection is seen waiting on a lock, while the window's events go
    // on being handled. The state condition is needed because this query's own text contains "raw"
    // as well.
    const bool held = QTest::qWaitFor(
        [&] {
            return value(
                       "select count(*) from information_schema.processlist "
                       "where state like '%lock%' and info like '%raw%'") != "0";
        },
        20000);
    EXPECT_TRUE(held) << "the check waits for raw.raw";
    QTest::qWait(100);
    EXPECT_TRUE(window_->running());
    EXPECT_GT(list_->topLevelItemCount(), 0) << "the rows so far are listed";
    EXPECT_FALSE(summary->isVisible() && summary->text().startsWith("Nothing missing"))
        << "no verdict while the check waits: " << summary->text().toStdString();
    auto* progress = window_->findChild<QWidget*>("runProgress");
    ASSERT_NE(progress, nullptr);
    EXPECT_TRUE(progress->isVisible());
    // A QProgressBar whose minimum and maximum are both 0 shows movement instead of a percentage.
    EXPECT_EQ(child<QProgressBar>(window_, "runBar")->maximum(), 0) << "a busy bar";
    EXPECT_TRUE(
        QRegularExpression("^\\d\\d:\\d\\d:\\d\\d$").match(child<QLabel>(window_, "runElapsed")->text()).hasMatch());
    auto* stop = child<QPushButton>(window_, "runStop");
    EXPECT_TRUE(stop->isEnabled());
    // The label is read straight after the click, before the event loop runs again, so the click
    // itself has to set "Stopping".
    stop->click();
    EXPECT_EQ(child<QLabel>(window_, "runState")->text(), "Stopping") << "said at once";
    // The result is kept and asserted only after the unlock, so that a timeout cannot skip the
    // unlock. The unlock comes after the wait because Stop has to end the check while the table is
    // still locked.
    const bool ended = finished.wait(20000);
    server_->execute("unlock tables");
    ASSERT_TRUE(ended) << "Stop ends the check that waits";
    EXPECT_TRUE(summary->text().startsWith("Stopped after ")) << summary->text().toStdString();
    EXPECT_EQ(child<QLabel>(window_, "runState")->text(), "Stopped");
    EXPECT_FALSE(repair_->isEnabled());
    EXPECT_TRUE(check_->isEnabled());
}

}  // namespace
