/*
 * Drives the login window inside a real main window and checks what a sign-in leaves behind: the
 * message shown, the session, the stored host and user, the enabled buttons and the status note. A
 * test types into the boxes with fill() and signs in by the method, the button or the Enter key,
 * while a MessageRecorder collects the message boxes. Session and stored settings are shared by
 * the whole program, so the fixture disconnects and clears them before it makes the window. Three
 * tests sign in for real and need the test server; the install prompt tests at the end do without
 * the fixture.
 */
#include "app/window/login_window.h"
#include "app/window/main_window.h"
#include "platform/settings.h"
#include "schema/window/install_prompt.h"
#include "session/session.h"
#include "support/session_state.h"
#include "support/test_server.h"
#include "support/window/message_recorder.h"
#include "support/window/window_test.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

namespace tevra::ui {
namespace {

// Nothing listens on port 1 of the loopback: a sign-in there fails at once.
const char* const kRefusingHost = "127.0.0.1:1";

class LoginWindowTest : public ::testing::Test {
protected:
    // The order counts: the login window loads with the main window and fills its boxes from the
    // store, so session and store are cleared first. The end-of-program action is replaced by one
    // that does nothing, which keeps the test process running.
    void SetUp() override {
        disconnectSession();
        EXPECT_EQ(writeLastSession("", ""), "");
        main = std::make_unique<MainWindow>();
        main->setEndProgram([] {});
        main->resize(1100, 800);
        main->show();
        QApplication::processEvents();
    }
    // Windows given to deleteLater() may still be waiting when a test ends, as no event loop runs
    // here. Sending the deferred deletes by hand lets them go before the next test.
    void TearDown() override {
        disconnectSession();
        main.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Disconnecting reports through a SessionView. This one drops the message, so that no message
    // box waits for an answer during set-up or tear-down.
    static void disconnectSession() {
        struct Quiet : SessionView {
            void showMessage(MessageIcon, const std::string&, const std::string&) override {}
        } quiet;
        session().disconnect(quiet);
    }

    QString statusNote() const { return main->findChild<QLabel*>(QStringLiteral("lblConnection"))->text(); }

    // Looked up anew at each use: the Connect command and a disconnect put a fresh login window in
    // the place of the old one, and a pointer kept across them would point at an unloaded window.
    LoginWindow* login() const {
        auto* window = qobject_cast<LoginWindow*>(main->currentToolWindow());
        EXPECT_NE(window, nullptr) << "the login window is open";
        return window;
    }
    QLineEdit* box(const char* name) const { return login()->findChild<QLineEdit*>(QString::fromLatin1(name)); }
    void fill(const QString& host, const QString& user, const QString& password) const {
        box("txtHost")->setText(host);
        box("txtUsr")->setText(user);
        box("txtPwd")->setText(password);
    }
    // The port goes into the host box as "host:port"; the sign-in test expects the same text back
    // from the store and in the status note.
    void signInToTestServer() const {
        const test::ServerParams& server = test::testServer();
        fill(QString::fromStdString(server.host + ":" + std::to_string(server.port)),
             QString::fromStdString(server.user), QString::fromStdString(server.password));
        login()->findChild<QPushButton*>(QStringLiteral("cmdSignIn"))->click();
    }

    std::unique_ptr<MainWindow> main;
};

TEST_F(LoginWindowTest, ShowsItsControls) {
    LoginWindow* window = login();
    EXPECT_EQ(test::child<QLabel>(window, "lblTitle")->text(), QStringLiteral("Login"));
    EXPECT_EQ(test::child<QLabel>(window, "lblTitle")->palette().color(QPalette::Window), QColor(0, 64, 64));
    EXPECT_NE(window->findChild<QLabel*>(QStringLiteral("Image1")), nullptr);
    EXPECT_EQ(window->findChild<QPushButton*>(QStringLiteral("cmdSignIn"))->text(), QStringLiteral("Sign In"));
    EXPECT_EQ(box("txtPwd")->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(box("txtPwd")->text().isEmpty());
}

// The boxes are checked in the order host, user, password, and the first empty one ends the
// sign-in. With all three empty only the host is named. A single blank is not trimmed away: " ", "
// ", "" passes the first two checks and stops at the password.
TEST_F(LoginWindowTest, AnEmptyBoxIsNamedBeforeAnyConnectionAttempt) {
    struct Case {
        const char* rule;
        const char* host;
        const char* user;
        const char* password;
        const char* message;
    };
    const Case cases[] = {
        {"host first", "", "", "", "Please Enter Host Name"},
        {"host missing", "", "u", "p", "Please Enter Host Name"},
        {"user missing", kRefusingHost, "", "p", "Please Enter User Name"},
        {"password missing", kRefusingHost, "u", "", "Please Enter Password"},
        {"blanks count as filled", " ", " ", "", "Please Enter Password"},
    };
    for (const Case& c : cases) {
        // One recorder for each case, so that the count covers this case alone. A sign-in that
        // went on to connect would add the failure's own message and make it two.
        test::MessageRecorder messages;
        fill(QString::fromLatin1(c.host), QString::fromLatin1(c.user), QString::fromLatin1(c.password));
        login()->SignIn();
        ASSERT_EQ(messages.messages.size(), 1u) << c.rule << ": no connection attempt follows";
        EXPECT_EQ(messages.messages[0].text, QString::fromLatin1(c.message)) << c.rule;
        EXPECT_EQ(messages.messages[0].title, QStringLiteral("Tevra")) << c.rule;
        EXPECT_EQ(messages.messages[0].icon, MessageIcon::Critical) << c.rule;
        EXPECT_FALSE(session().connected()) << c.rule;
    }
}

TEST_F(LoginWindowTest, EnterInThePasswordBoxSignsInAndAFailureKeepsEverything) {
    test::MessageRecorder messages;
    fill(QString::fromLatin1(kRefusingHost), QStringLiteral("clerk"), QStringLiteral("secret"));
    // The key press also covers the link from the password box to the sign-in, which a direct call
    // of SignIn() would pass by.
    QTest::keyClick(box("txtPwd"), Qt::Key_Return);
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].title, QStringLiteral("Error"));
    EXPECT_EQ(messages.messages[0].icon, MessageIcon::Critical);
    EXPECT_FALSE(session().connected());
    EXPECT_TRUE(main->currentToolWindow()->parentWidget()->isVisible()) << "the login window stays open";
    EXPECT_EQ(box("txtPwd")->text(), QStringLiteral("secret"));
    EXPECT_EQ(readLastSession().host, "") << "nothing stored after a failed sign-in";
    EXPECT_FALSE(main->button(2)->isEnabled());
    EXPECT_EQ(statusNote(), QStringLiteral("Not connected"));
}

TEST_F(LoginWindowTest, TheStoredHostAndUserAreFilledIn) {
    EXPECT_EQ(writeLastSession("billing-db", "clerk"), "");
    // Stored values show in a window loaded after they were written, so the Connect command is
    // used to open a fresh one.
    main->menuCommand(QStringLiteral("menCNX"))->trigger();
    EXPECT_EQ(box("txtHost")->text(), QStringLiteral("billing-db"));
    EXPECT_EQ(box("txtUsr")->text(), QStringLiteral("clerk"));
    EXPECT_TRUE(box("txtPwd")->text().isEmpty());
}

TEST_F(LoginWindowTest, SignInStoresHostAndUserAndEnablesTheCommands) {
    test::MessageRecorder messages;
    signInToTestServer();
    ASSERT_TRUE(session().connected()) << messages.texts().join('\n').toStdString();
    const test::ServerParams& server = test::testServer();
    // After a sign-in the login window is still the current tool window; only its frame is hidden.
    EXPECT_FALSE(main->currentToolWindow()->parentWidget()->isVisible()) << "the login window hides";
    EXPECT_EQ(readLastSession().host, server.host + ":" + std::to_string(server.port));
    EXPECT_EQ(readLastSession().user, server.user);
    EXPECT_EQ(statusNote(),
              QString::fromStdString(server.host + ":" + std::to_string(server.port) + " as " + server.user));

    // QSettings is opened here only for the path of its file. The raw bytes are searched, so a
    // password in plain text would be found under whatever key it stood.
    QSettings settings(QStringLiteral("Tevra"), QStringLiteral("Tevra"));
    QFile stored(settings.fileName());
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_FALSE(stored.readAll().contains(QByteArray::fromStdString(server.password))) << "no password stored";

    // Connect goes grey once signed in. Numbers 3, 7, 11, 14, 18 and 20 are gaps in the toolbar; 8
    // to 10 are Empty Table, Drop Database and Drop Table, which a sign-in alone does not enable.
    EXPECT_FALSE(main->button(1)->isEnabled());
    for (int number : {2, 4, 5, 6, 12, 13, 15, 16, 17, 19, 21})
        EXPECT_TRUE(main->button(number)->isEnabled()) << "button " << number;
    for (int number : {8, 9, 10}) EXPECT_FALSE(main->button(number)->isEnabled()) << "button " << number;
}

TEST_F(LoginWindowTest, SigningInWhileConnectedSaysSoAndKeepsTheSession) {
    signInToTestServer();
    ASSERT_TRUE(session().connected());
    // The sign-in has just stored the test server's host, so a marker is written over it. If the
    // second attempt stored its host, "kept-host" would be gone.
    EXPECT_EQ(writeLastSession("kept-host", "kept-user"), "");

    main->menuCommand(QStringLiteral("menCNX"))->trigger();
    test::MessageRecorder messages;
    fill(QStringLiteral("other-host"), QStringLiteral("other-user"), QStringLiteral("other"));
    login()->SignIn();
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].text, QStringLiteral("Your Are Already Connected"));
    EXPECT_EQ(messages.messages[0].title, QStringLiteral("Connected"));
    EXPECT_EQ(messages.messages[0].icon, MessageIcon::Information);
    EXPECT_TRUE(session().connected());
    // The flag alone could stay set over a closed connection; running a statement shows that the
    // connection itself still works.
    EXPECT_NO_THROW(session().connection().execute("select 1"));
    EXPECT_EQ(readLastSession().host, "kept-host") << "the typed host was not signed in to";
}

TEST_F(LoginWindowTest, DisconnectGreysTheCommandsAndShowsAFreshLogin) {
    signInToTestServer();
    ASSERT_TRUE(session().connected());
    // With the About window in front, the login window found after the disconnect must have been
    // opened by the disconnect. Button 19, Launch Morvil Oven, needs no session and so stays
    // enabled.
    main->ShowForm(QStringLiteral("mdiAbout"));

    main->toolbarButton(QStringLiteral("Disconnect"))->trigger();
    EXPECT_FALSE(session().connected());
    ASSERT_NE(main->currentToolWindow(), nullptr);
    EXPECT_EQ(main->currentToolWindow()->objectName(), QStringLiteral("mdiLogin"));
    EXPECT_TRUE(main->currentToolWindow()->parentWidget()->isVisible());
    EXPECT_TRUE(main->button(1)->isEnabled());
    EXPECT_FALSE(main->button(2)->isEnabled());
    EXPECT_TRUE(main->button(19)->isEnabled());
    EXPECT_EQ(statusNote(), QStringLiteral("Not connected"));
}

TEST(InstallPrompt, IsASmallFixedWindowOfItsOwnWithTheText) {
    InstallPrompt* prompt = showInstallPrompt();
    EXPECT_EQ(prompt->objectName(), QStringLiteral("frmInstall"));
    EXPECT_EQ(prompt->windowTitle(), QStringLiteral("Install"));
    EXPECT_EQ(prompt->parentWidget(), nullptr);
    EXPECT_TRUE(prompt->windowFlags().testFlag(Qt::Tool)) << "no task-bar entry";
    EXPECT_FALSE(prompt->isModal());
    EXPECT_EQ(prompt->minimumSize(), prompt->maximumSize());
    EXPECT_EQ(prompt->findChild<QLabel*>(QStringLiteral("lblText"))->text(),
              QStringLiteral("After Installation of Tevra, This is the First Time You are logging In or your cdrhome "
                             "database is damaged. Do you want to create the Basic Databases required by Tevra "
                             "Automatically."));
    EXPECT_EQ(prompt->findChild<QPushButton*>(QStringLiteral("Command1"))->text(), QStringLiteral("Yes"));
    EXPECT_EQ(prompt->findChild<QPushButton*>(QStringLiteral("Command2"))->text(), QStringLiteral("No"));
    EXPECT_EQ(showInstallPrompt(), prompt) << "one prompt, shown again";
}

// Yes depends on the session, so the connected flag is cleared before the cases run. Both cases
// click on the one shared prompt: the first hides it, and showInstallPrompt() must bring it back
// for the second. The whole message list is compared, which also shows that No says nothing.
TEST(InstallPrompt, NoHidesYesWithoutASessionSaysSoAndHides) {
    SessionState::setConnected(false);
    struct Case {
        const char* button;
        QStringList messages;
    };
    const Case cases[] = {
        {"Command2", {}},
        {"Command1", {"Could not Connect to Database"}},
    };
    for (const Case& c : cases) {
        test::MessageRecorder messages;
        InstallPrompt* prompt = showInstallPrompt();
        ASSERT_TRUE(prompt->isVisible());
        prompt->findChild<QPushButton*>(QString::fromLatin1(c.button))->click();
        EXPECT_FALSE(prompt->isVisible()) << c.button;
        EXPECT_EQ(messages.texts(), c.messages) << c.button;
    }
}

}  // namespace
}  // namespace tevra::ui
