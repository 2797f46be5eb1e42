// The Update CUG window keeps its CUG server like the login window keeps the
// database's: host, user and TLS choice of the last successful update, never the
// password; a TLS mode the CUG server cannot give stops the update.

#include "platform/settings.h"
#include "refdata/window/update_cug_window.h"
#include "schema/first_time_setup.h"
#include "session/server_settings.h"
#include "session/session.h"
#include "support/recording_session_view.h"
#include "support/test_server.h"
#include "support/window/window_test.h"
#include "ui/tls_options_dialog.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace tevra::ui {
namespace {

// Checks what the CUG update window remembers between openings and how it treats a TLS mode the
// server cannot meet. SetUp prepares the system databases on the main server and a cughome
// database with one member on the CUG server; update() then runs the window once and hands back
// its closing message. The remembered server is stored in the settings, outside the databases, so
// TearDown has to overwrite it separately.
class CugTlsWindowTest : public test::DatabaseWindowTest {
protected:
    void SetUp() override {
        test::dropSystemDatabases();
        DatabaseWindowTest::SetUp();
        test::RecordingSessionView quiet;
        runFirstTimeSetup(session(), quiet);
        cug_ = test::connectCugServer();
        cug_->execute("drop database if exists cughome");
        cug_->execute("create database cughome");
        cug_->execute(
            "create table cughome.cugnumbers(type char(2),id varchar(15),exg varchar(10),member char(10),"
            "cat char(1),added_date date,removed_date date,stat char(3))");
        // Added in 2008, with no removal date, this member belongs to the January 2009 that the
        // test builds, which gives the "1 Records Imported" expected below.
        cug_->execute(
            "insert into cughome.cugnumbers values ('BG','G1','CTLA','4521210001','O','2008-01-01',NULL,'ACT')");
    }
    void TearDown() override {
        // Storing an empty record replaces the host, user and TLS mode this test left in the
        // settings, so that a later window does not open on them.
        EXPECT_EQ(rememberServer(ServerRole::Cug, {}), "");
        cug_->execute("drop database if exists cughome");
        test::RecordingSessionView quiet;
        session().disconnect(quiet);
        test::dropSystemDatabases();
        DatabaseWindowTest::TearDown();
    }

    // Clicks Update, answers its question Yes and waits for the run's outcome, the last message.
    QString update(mdiUpdateCUG& window) {
        // Emptied for each run, so that the last message is this run's outcome and not an earlier
        // one's. The messages stay recorded after the return, and the test reads the title from
        // them.
        messages_.messages.clear();
        QSignalSpy finished(&window, &mdiUpdateCUG::runFinished);
        child<QPushButton>(window, "Command1")->click();
        EXPECT_TRUE(finished.wait(20000));
        EXPECT_FALSE(messages_.messages.empty());
        // back() must not be called on an empty list; the empty string returned instead makes the
        // caller's comparison fail.
        return messages_.messages.empty() ? QString() : messages_.messages.back().text;
    }

    std::unique_ptr<DbConnection> cug_;
    const test::ServerParams& cugServer = test::testCugServer();
};

TEST_F(CugTlsWindowTest, TheWindowOpensOnTheRememberedServerAndRefusesTlsItCannotHave) {
    const std::string host = cugServer.host + ":" + std::to_string(cugServer.port);
    TlsOptions required;
    required.mode = TlsMode::Required;
    // This has to come before the window is built, as the window fills its boxes from the
    // remembered server when it opens. Host and port are stored as one "host:port" string, the
    // form the host box shows.
    ASSERT_EQ(rememberServer(ServerRole::Cug, {host, cugServer.user, required}), "");

    mdiUpdateCUG window(QDate(2009, 1, 15));
    window.show();
    EXPECT_EQ(child<QLineEdit>(window, "txtHost")->text().toStdString(), host);
    EXPECT_EQ(child<QLineEdit>(window, "txtUser")->text().toStdString(), cugServer.user);
    EXPECT_EQ(child<QLineEdit>(window, "txtPwd")->text(), QString());
    auto* options = child<TlsOptionsButton>(window, "cmdOptions");
    EXPECT_EQ(options->options().mode, TlsMode::Required);

    child<QLineEdit>(window, "txtPwd")->setText(QString::fromStdString(cugServer.password));
    // Required may not fall back to a plain connection, so this run has to end in an error. It
    // relies on the suite's CUG server offering no TLS.
    const QString refused = update(window);
    EXPECT_TRUE(refused.contains(QStringLiteral("offers no TLS, and the TLS mode required"))) << refused.toStdString();
    EXPECT_EQ(messages_.messages.back().title, QStringLiteral("Error"));

    // The same window is used again with its password still typed in; only the TLS choice changes,
    // from Required to the default options.
    options->setOptions(TlsOptions());
    EXPECT_EQ(update(window), QStringLiteral("Update Success. 1 Records Imported"));
    // The mode was stored as Required before the window opened, so reading Preferred here shows
    // that the successful update wrote its own choice.
    const RememberedServer remembered = readRememberedServer(ServerRole::Cug);
    EXPECT_EQ(remembered.host, host);
    EXPECT_EQ(remembered.tls.mode, TlsMode::Preferred);
    // Searches the raw bytes of the whole settings file, so the password would be found under
    // whatever key it was written.
    QFile stored(QString::fromStdString(settingsFileName()));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_FALSE(stored.readAll().contains(QByteArray::fromStdString(cugServer.password))) << "no password stored";
}

}  // namespace
}  // namespace tevra::ui
