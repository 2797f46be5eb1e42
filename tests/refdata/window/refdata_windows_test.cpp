// The "Update CUG Data" and "Filter Update" windows: their controls at the start, and a
// run off the window's thread with its progress and final message, against the
// suite's two servers.

#include "refdata/window/update_cug_window.h"
#include "refdata/window/update_filter_window.h"
#include "schema/first_time_setup.h"
#include "session/session.h"
#include "support/recording_session_view.h"
#include "support/temp_folder.h"
#include "support/test_server.h"
#include "support/window/window_test.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using tevra::MessageIcon;
namespace fs = std::filesystem;

// Runs the CUG update and the filter update through their windows and checks the controls, the
// questions, the progress and the closing messages, then the tables they leave. SetUp creates the
// system databases and the one exchange row that the test data refers to. Tests that need CUG
// members call freshCugNumbers and fill the table themselves. A run is followed the same way
// throughout: a message recorder or hook and a signal spy are put in place, the button is clicked,
// and the results are read once runFinished has come.
class RefdataWindowsTest : public tevra::test::DatabaseWindowTest {
protected:
    void SetUp() override {
        tevra::test::dropSystemDatabases();
        DatabaseWindowTest::SetUp();
        tevra::test::RecordingSessionView quiet;
        tevra::runFirstTimeSetup(tevra::session(), quiet);
        // The test data names the exchange CTLA; its code 452 becomes the front of the numbers
        // that the filter update stores.
        server_->execute("insert into cdrhome.exg values ('CTLA','452')");
    }
    // The CUG server's member table, empty.
    static std::unique_ptr<tevra::DbConnection> freshCugNumbers() {
        // The caller owns the connection and drops cughome when it is done. If a test ends early
        // and leaves the database behind, the drop here clears it for the next one.
        auto cug = tevra::test::connectCugServer();
        cug->execute("drop database if exists cughome");
        cug->execute("create database cughome");
        cug->execute(
            "create table cughome.cugnumbers(type char(2),id varchar(15),exg varchar(10),member char(10),"
            "cat char(1),added_date date,removed_date date,stat char(3))");
        return cug;
    }
    void TearDown() override {
        tevra::test::RecordingSessionView quiet;
        tevra::session().disconnect(quiet);
        tevra::test::dropSystemDatabases();
        DatabaseWindowTest::TearDown();
    }
};

TEST_F(RefdataWindowsTest, UpdateCugRunsOffTheWindowThreadAndSaysHowManyMembers) {
    auto cug = freshCugNumbers();
    std::string members;
    // Counting from 10000 keeps the suffix at five digits, so the members run from 4521210000 to
    // 4521210249 and each fits the ten characters of its column.
    for (int i = 0; i < 250; ++i)
        members += std::string(i ? "," : "") + "('BG','G1','CTLA','45212" + std::to_string(10000 + i) +
                   "','O','2008-01-01',NULL,'ACT')";
    cug->execute("insert into cughome.cugnumbers values " + members);

    tevra::ui::mdiUpdateCUG window(QDate(2009, 3, 15));
    window.show();
    EXPECT_EQ(child<QDateEdit>(window, "dtp1")->text(), "Mar-2009");
    // The month box takes a typed month as well as the arrow keys.
    auto* month = child<QDateEdit>(window, "dtp1");
    QTest::keyClicks(month, "01");
    EXPECT_EQ(month->text(), "Jan-2009");
    // Typing the first month may have moved the cursor on, so the month section is selected again
    // before the second one is typed.
    month->setCurrentSection(QDateTimeEdit::MonthSection);
    QTest::keyClicks(month, "Mar");
    EXPECT_EQ(month->text(), "Mar-2009");
    EXPECT_TRUE(child<QCheckBox>(window, "chkKeep")->isChecked());
    EXPECT_EQ(child<QLineEdit>(window, "txtPwd")->echoMode(), QLineEdit::Password);
    auto* bar = child<QProgressBar>(window, "ProgressBar1");
    EXPECT_EQ(bar->value(), 0);

    const tevra::test::ServerParams& server = tevra::test::testCugServer();
    child<QLineEdit>(window, "txtHost")
        ->setText(QString::fromStdString(server.host + ":" + std::to_string(server.port)));
    child<QLineEdit>(window, "txtUser")->setText(QString::fromStdString(server.user));
    child<QLineEdit>(window, "txtPwd")->setText(QString::fromStdString(server.password));
    std::vector<int> shown;
    // Connected before the first run, so that shown holds every change of the bar over both cases,
    // in order. The signal comes only when the value really changes.
    QObject::connect(bar, &QProgressBar::valueChanged, [&shown](int v) { shown.push_back(v); });

    struct Case {
        const char* name;
        std::string password;
        tevra::MessageIcon icon;
        QString title;
        QString text;
    };
    // The order matters: the checks after the loop expect the refused sign-in to leave the 250
    // members and the bar as the successful update left them.
    const Case cases[] = {
        {"members copied", server.password, MessageIcon::Information, "Tevra", "Update Success. 250 Records Imported"},
        {"wrong password", "wrong", MessageIcon::Critical, "Error", "Access denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        child<QLineEdit>(window, "txtPwd")->setText(QString::fromStdString(c.password));
        tevra::test::MessageRecorder messages;
        QSignalSpy finished(&window, &tevra::ui::mdiUpdateCUG::runFinished);
        child<QPushButton>(window, "Command1")->click();
        // Read before the event loop runs again, so a run carried out inside the click would
        // already be over and fail here.
        EXPECT_TRUE(window.running()) << "the click returns while the update runs";
        EXPECT_FALSE(child<QPushButton>(window, "Command1")->isEnabled());
        // Its progress, the time taken and Stop while it runs.
        EXPECT_TRUE(child<QWidget>(window, "runProgress")->isVisible());
        EXPECT_FALSE(child<QLabel>(window, "runElapsed")->text().isEmpty());
        EXPECT_TRUE(child<QPushButton>(window, "runStop")->isEnabled());
        ASSERT_TRUE(finished.wait(20000));
        // The confirmation (answered Yes), then the outcome.
        ASSERT_EQ(messages.messages.size(), 2u);
        EXPECT_TRUE(messages.messages[0].yesNo);
        // March comes from the month typed into the date box above, not from the day the window
        // was opened with.
        EXPECT_TRUE(messages.messages[0].text.contains("March 2009")) << messages.messages[0].text.toStdString();
        EXPECT_EQ(messages.messages[1].icon, c.icon);
        EXPECT_EQ(messages.messages[1].title, c.title);
        // Only part of the text is compared, because the server's refusal says more than "Access
        // denied".
        EXPECT_TRUE(messages.messages[1].text.contains(c.text)) << messages.messages[1].text.toStdString();
        EXPECT_TRUE(child<QPushButton>(window, "Command1")->isEnabled());
    }
    EXPECT_EQ(value("select count(*) from cdrhome.cug"), "250");
    ASSERT_FALSE(shown.empty());
    // 100 of 250 members is 100 * 100 / 250 = 40 percent.
    EXPECT_EQ(shown.front(), 40) << "progress after the first 100 of 250 members";
    EXPECT_NE(std::find(shown.begin(), shown.end(), 100), shown.end());
    EXPECT_EQ(bar->value(), 0) << "set back after the success, and not moved by the refused sign-in";

    // A source without members of the month empties the table only when allowed.
    cug->execute("truncate table cughome.cugnumbers");
    // The last case left a wrong password in the box.
    child<QLineEdit>(window, "txtPwd")->setText(QString::fromStdString(server.password));
    EXPECT_FALSE(child<QCheckBox>(window, "chkEmpty")->isChecked());
    // Kept copies are named by the second: the first update's copy may have this one's name.
    child<QCheckBox>(window, "chkKeep")->setChecked(false);
    // The refusal has to come first: it must leave the 250 members in place, and the allowed run
    // then replaces them with none. In the other order the first run would already have emptied
    // the table.
    for (const bool allowed : {false, true}) {
        SCOPED_TRACE(allowed ? "empty table allowed" : "empty table not allowed");
        child<QCheckBox>(window, "chkEmpty")->setChecked(allowed);
        tevra::test::MessageRecorder messages;
        QSignalSpy finished(&window, &tevra::ui::mdiUpdateCUG::runFinished);
        child<QPushButton>(window, "Command1")->click();
        ASSERT_TRUE(finished.wait(20000));
        // The confirmation (answered Yes), then the outcome.
        ASSERT_EQ(messages.messages.size(), 2u);
        EXPECT_TRUE(messages.messages[1].text.contains(allowed ? "Update Success. 0 Records Imported"
                                                               : "the update would leave it empty"))
            << messages.messages[1].text.toStdString();
        EXPECT_EQ(value("select count(*) from cdrhome.cug"), allowed ? "0" : "250");
    }
    cug->execute("drop database cughome");
}

// "Jan" typed with Shift is January, and the question before the update names the month
// it builds and what each answer does; No (the default) changes nothing.
TEST_F(RefdataWindowsTest, UpdateCugNamesTheMonthItBuildsBeforeItReplacesTheTable) {
    // One row already in the table, so that the count at the end can show that answering No left
    // it alone.
    server_->execute("insert into cdrhome.cug(type,id,exg,member) values('BG','G1','CTLA','4521210000')");
    tevra::ui::mdiUpdateCUG window(QDate(2009, 3, 15));
    window.show();
    auto* month = child<QDateEdit>(window, "dtp1");
    // Key presses go to the section that is current, so the box gets the focus and its month
    // section is selected before typing.
    month->setFocus();
    month->setCurrentSection(QDateTimeEdit::MonthSection);
    QTest::keyClick(month, Qt::Key_J, Qt::ShiftModifier);
    QTest::keyClicks(month, "an");
    EXPECT_EQ(month->text(), "Jan-2009");

    struct Case {
        const char* name;
        bool keep;
        const char* table;
    };
    // With a copy kept, only the start of the new name is compared, since the rest changes with
    // the time of the update.
    const Case cases[] = {{"copy kept", true, "is kept as cdrhome.cug_"}, {"no copy", false, "is dropped"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        child<QCheckBox>(window, "chkKeep")->setChecked(c.keep);
        // This recorder answers No, so no run starts and there is no finish signal to wait for:
        // the question is already recorded when the click returns.
        tevra::test::MessageRecorder messages(QMessageBox::No);
        child<QPushButton>(window, "Command1")->click();
        ASSERT_EQ(messages.messages.size(), 1u);
        const QString question = messages.messages[0].text;
        EXPECT_TRUE(messages.messages[0].yesNo);
        EXPECT_TRUE(question.contains("cdrhome.cug for January 2009")) << question.toStdString();
        EXPECT_TRUE(question.contains(c.table)) << question.toStdString();
        EXPECT_TRUE(question.contains("No: changes nothing")) << question.toStdString();
        EXPECT_FALSE(window.running());
    }
    EXPECT_EQ(value("select count(*) from cdrhome.cug"), "1");
}

// No message box stops an update: its closing message comes once the run has ended,
// its state line saying so and its time no longer counting while the user reads.
TEST_F(RefdataWindowsTest, TheClosingMessageOfAnUpdateComesAfterItsRunHasEnded) {
    auto cug = freshCugNumbers();
    cug->execute("insert into cughome.cugnumbers values('BG','G1','CTLA','4521210000','O','2008-01-01',NULL,'ACT')");
    const tevra::test::TempFolder folder("tevra_refdata_end-");
    const fs::path input = folder / "filter.txt";
    // Binary mode writes the line end exactly as given on every platform. The stream is a
    // temporary and closes at the end of this statement, so the file is complete before the window
    // reads it.
    std::ofstream(input, std::ios::binary) << "NAME              CTLA  2345678  C\r\n";

    struct Seen {
        QString text;
        bool running;
        QString state;
    };
    std::vector<Seen> seen;
    // Installs a hook tied to one window. It answers Yes to questions without recording them, and
    // for a closing message notes what the window shows at that moment. The hook refers to both
    // seen and the window, so it must be replaced or cleared while they still exist.
    const auto watch = [&seen](const tevra::ui::RunWindow& window) {
        tevra::ui::setMessageHook([&seen, &window](MessageIcon, const QString&, const QString& text, bool yesNo) {
            if (!yesNo) {
                // A missing label gives an empty state, which then fails the comparison instead of
                // crashing inside the hook.
                const auto* state = window.findChild<QLabel*>("runState");
                seen.push_back({text, window.running(), state ? state->text() : QString()});
            }
            return yesNo ? QMessageBox::Yes : QMessageBox::Ok;
        });
    };

    tevra::ui::mdiUpdateCUG update(QDate(2009, 1, 15));
    update.show();
    const tevra::test::ServerParams& server = tevra::test::testCugServer();
    child<QLineEdit>(update, "txtHost")
        ->setText(QString::fromStdString(server.host + ":" + std::to_string(server.port)));
    child<QLineEdit>(update, "txtUser")->setText(QString::fromStdString(server.user));
    child<QLineEdit>(update, "txtPwd")->setText(QString::fromStdString(server.password));
    watch(update);
    QSignalSpy cugEnded(&update, &tevra::ui::mdiUpdateCUG::runFinished);
    child<QPushButton>(update, "Command1")->click();
    ASSERT_TRUE(cugEnded.wait(20000));

    tevra::ui::mdiUpFil filter;
    filter.show();
    child<QLineEdit>(filter, "Text1")->setText(QString::fromStdString(input.string()));
    // Replaces the hook of the first window, so that the state noted next is the filter window's.
    watch(filter);
    QSignalSpy filterEnded(&filter, &tevra::ui::mdiUpFil::runFinished);
    child<QPushButton>(filter, "Command2")->click();
    ASSERT_TRUE(filterEnded.wait(20000));
    tevra::ui::setMessageHook(nullptr);

    // One closing message from each window; the question before the CUG update is not counted.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].text, "Update Success. 1 Records Imported");
    EXPECT_FALSE(seen[0].running) << "the CUG update is over while its message is read";
    EXPECT_EQ(seen[0].state, "Completed");
    EXPECT_EQ(seen[1].text, "Update Success");
    EXPECT_FALSE(seen[1].running) << "the filter update is over while its message is read";
    EXPECT_TRUE(child<QPushButton>(filter, "Command2")->isEnabled());
    cug->execute("drop database cughome");
}

// An update the CUG server refuses, or one that reaches no server, ends failed: its
// state line says so, not "Completed", with its message after the run.
TEST_F(RefdataWindowsTest, AFailedUpdateEndsSayingItFailed) {
    const tevra::test::ServerParams& server = tevra::test::testCugServer();
    struct Case {
        const char* name;
        std::string host;
        std::string password;
        const char* text;
    };
    // The first case reaches the server and is turned away, the second never gets a connection.
    // Neither gets as far as reading members, so no cughome table is prepared.
    const Case cases[] = {
        {"wrong password", server.host + ":" + std::to_string(server.port), "wrong", "Access denied"},
        {"nothing listens on the port", "127.0.0.1:1", server.password, "127.0.0.1"},
    };
    tevra::ui::mdiUpdateCUG window(QDate(2009, 1, 15));
    window.show();
    child<QLineEdit>(window, "txtUser")->setText(QString::fromStdString(server.user));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        child<QLineEdit>(window, "txtHost")->setText(QString::fromStdString(c.host));
        child<QLineEdit>(window, "txtPwd")->setText(QString::fromStdString(c.password));
        tevra::test::MessageRecorder messages;
        QSignalSpy finished(&window, &tevra::ui::mdiUpdateCUG::runFinished);
        child<QPushButton>(window, "Command1")->click();
        ASSERT_TRUE(finished.wait(20000));
        // Both cases share one window, so the second one also shows that a run can be started
        // again after a failure.
        EXPECT_EQ(child<QLabel>(window, "runState")->text(), "Failed");
        ASSERT_FALSE(messages.messages.empty());
        EXPECT_EQ(messages.messages.back().icon, MessageIcon::Critical);
        // For the port without a server only the host is looked for in the message, as the wording
        // of a connection error can differ between systems.
        EXPECT_TRUE(messages.messages.back().text.contains(c.text)) << messages.messages.back().text.toStdString();
    }
}

// The window is as high as its controls: no empty area under "Update".
TEST_F(RefdataWindowsTest, UpdateCugHasNoEmptyAreaUnderItsControls) {
    tevra::ui::mdiUpdateCUG window(QDate(2009, 3, 15));
    window.show();
    // Lets the pending layout and resize events take effect before anything is measured.
    QApplication::processEvents();
    auto* update = child<QPushButton>(window, "Command1");
    // The button's lower edge is turned into window coordinates and taken from the window's
    // height. In a window 300 high with that edge at 270, 30 pixels are left; a button 25 high
    // would allow anything under 75.
    const int below = window.height() - update->mapTo(&window, QPoint(0, update->height())).y();
    EXPECT_LT(below, 3 * update->height()) << "empty pixels under Update: " << below;
}

TEST_F(RefdataWindowsTest, FilterUpdateShowsItsProgressLinesAndRefusesAnEmptyFileBox) {
    tevra::ui::mdiUpFil window;
    window.show();
    auto* type = child<QComboBox>(window, "Combo1");
    ASSERT_EQ(type->count(), 2);
    EXPECT_EQ(type->itemText(0), "General");
    EXPECT_EQ(type->itemText(1), "Special");
    EXPECT_EQ(type->currentIndex(), 0);

    tevra::test::MessageRecorder messages;
    // The file box is still empty, so the click is refused on the spot: one error message, and no
    // run is started.
    child<QPushButton>(window, "Command2")->click();
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].icon, MessageIcon::Critical);
    EXPECT_EQ(messages.messages[0].text, "Please Select Input Data File");
    EXPECT_FALSE(window.running());
    // The same recorder serves all three clicks of this test, so it is emptied before each further
    // one to keep the counts of one message exact.
    messages.messages.clear();

    const tevra::test::TempFolder folder("tevra_upfil_window-");
    const fs::path input = folder / "filter.txt";
    std::ofstream(input, std::ios::binary) << "NAME              CTLA  2345678  C\r\n";
    child<QLineEdit>(window, "Text1")->setText(QString::fromStdString(input.string()));
    // The spy is made after the refused click and used for both runs below. Each wait() needs a
    // new signal, so the first run's end cannot pass for the second's.
    QSignalSpy finished(&window, &tevra::ui::mdiUpFil::runFinished);
    child<QPushButton>(window, "Command2")->click();
    ASSERT_TRUE(finished.wait(20000));
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].icon, MessageIcon::Information);
    EXPECT_EQ(messages.messages[0].text, "Update Success");
    const QStringList lines = child<QPlainTextEdit>(window, "txtMsg")->toPlainText().split('\n');
    EXPECT_EQ(lines.front(), "Extracting Data");
    EXPECT_EQ(lines.back(), "* * * S U C C E S S * * *");
    // The number is CTLA's code 452 followed by the file's 2345678. The expected cyc is B,
    // although the line in the file ends in C.
    EXPECT_EQ(value("select concat(dn,cyc) from cdrhome.filter"), "4522345678B");
    // The path stays in the file box, so the next click starts a run that cannot open its input.
    fs::remove(input);

    // A run that fails before its first line starts on an empty box all the same.
    messages.messages.clear();
    child<QPushButton>(window, "Command2")->click();
    ASSERT_TRUE(finished.wait(20000));
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_TRUE(messages.messages[0].text.contains("Cannot open the filter file")) << messages.texts()[0].toStdString();
    const QString box = child<QPlainTextEdit>(window, "txtMsg")->toPlainText();
    // The earlier run's last line was the success line, so its absence shows that the box was
    // emptied when the new run started.
    EXPECT_FALSE(box.contains("S U C C E S S")) << box.toStdString();
    EXPECT_TRUE(box.contains(QString::fromLatin1(tevra::kFilterFailureLine))) << box.toStdString();
}

}  // namespace
