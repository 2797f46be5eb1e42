// The TLS choice on the desktop: the login window's "Options…" and its dialog, what is
// remembered with the server, and the status bar's note of the encryption, against a
// server that requires TLS and the suite's plain server.

#include "app/window/login_window.h"
#include "app/window/main_window.h"
#include "platform/settings.h"
#include "session/server_settings.h"
#include "session/session.h"
#include "support/recording_session_view.h"
#include "support/temp_folder.h"
#include "support/tls_test_server.h"
#include "support/window/window_test.h"
#include "ui/tls_options_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace tevra::ui {
namespace {

// Drives a real main window through its child widgets and reads the outcome from the session, the
// status bar's label and the remembered server entry. SetUp opens a new window for each test;
// signIn fills in its login window and clicks, and the checks follow at once. The temporary folder
// and the certificates are made once for the suite, and the TLS server, started on demand, is
// shared in the same way. The session and the remembered entry are reached from outside the
// window, so TearDown disconnects and forgets as well as closing it.
class TlsWindowTest : public test::WindowTest {
protected:
    static void SetUpTestSuite() {
        folder_ = std::make_unique<test::TempFolder>("tevra-tls-window-");
        certificates_ = test::makeTestCertificates((*folder_ / "certificates").string());
    }
    // The server was given a path inside folder_, so it has to go before the folder does. If no
    // test asked for the server, the first reset does nothing.
    static void TearDownTestSuite() {
        server_.reset();
        folder_.reset();
    }
    void SetUp() override {
        WindowTest::SetUp();
        forget();
        main = std::make_unique<MainWindow>();
        main->setEndProgram([] {});
        main->resize(1100, 800);
        main->show();
        QApplication::processEvents();
    }
    // The session is disconnected while the window still exists. Widgets handed to deleteLater()
    // go only when their DeferredDelete events are delivered, and with no event loop running here
    // they are sent by hand, before the base class tears down.
    void TearDown() override {
        test::RecordingSessionView quiet;
        session().disconnect(quiet);
        main.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        forget();
        WindowTest::TearDown();
    }
    // Started when a test first asks for it: a server that requires TLS.
    static const test::PrivateServer& tlsServer() {
        if (!server_)
            server_ = std::make_unique<test::PrivateServer>(
                (*folder_ / "server").string(),
                test::tlsServerOptions(certificates_, test::ServerName::Loopback, true));
        return *server_;
    }
    // The other window tests sign in to the plain server with what is remembered.
    static void forget() { EXPECT_EQ(rememberServer(ServerRole::Database, {}), ""); }

    // Looked up again at each call, because disconnecting brings a fresh login window and a kept
    // pointer would be stale. The cast gives null while another tool window is the current one.
    LoginWindow* login() const { return qobject_cast<LoginWindow*>(main->currentToolWindow()); }
    // The port travels in the host field, after a colon. The TLS options are set on the button
    // directly, without opening its dialog, and replace whatever the button took from the
    // remembered server. Callers check the session right after this returns, so they rely on the
    // click finishing the sign-in.
    void signIn(const test::ServerParams& server, const TlsOptions& tls) const {
        child<QLineEdit>(login(), "txtHost")
            ->setText(QString::fromStdString(server.host + ":" + std::to_string(server.port)));
        child<QLineEdit>(login(), "txtUsr")->setText(QString::fromStdString(server.user));
        child<QLineEdit>(login(), "txtPwd")->setText(QString::fromStdString(server.password));
        child<TlsOptionsButton>(login(), "cmdOptions")->setOptions(tls);
        child<QPushButton>(login(), "cmdSignIn")->click();
    }
    QString encryptionNote() const { return child<QLabel>(main, "lblTls")->text(); }

    static inline std::unique_ptr<test::TempFolder> folder_;
    static inline test::TestCertificates certificates_;
    static inline std::unique_ptr<test::PrivateServer> server_;
    std::unique_ptr<MainWindow> main;
};

TEST_F(TlsWindowTest, TheSignInUsesTheChosenTlsRemembersItAndTheStatusBarSaysSo) {
    ASSERT_TRUE(tlsServer().running());
    EXPECT_EQ(encryptionNote(), QString());
    signIn(tlsServer().params(), test::verifiedBy(certificates_, TlsMode::VerifyIdentity));
    ASSERT_TRUE(session().connected()) << messages_.texts().join('\n').toStdString();
    // Only the start is compared: TLS_ opens the names of the TLS 1.3 cipher suites, and the rest
    // depends on the one negotiated.
    EXPECT_TRUE(encryptionNote().startsWith(QStringLiteral("Encrypted (TLS_"))) << encryptionNote().toStdString();
    const RememberedServer remembered = readRememberedServer(ServerRole::Database);
    EXPECT_EQ(remembered.tls.mode, TlsMode::VerifyIdentity);
    EXPECT_EQ(remembered.tls.caFile, certificates_.ca);

    main->toolbarButton(QStringLiteral("Disconnect"))->trigger();
    EXPECT_EQ(encryptionNote(), QString());
    auto* options = child<TlsOptionsButton>(login(), "cmdOptions");
    EXPECT_EQ(options->options().mode, TlsMode::VerifyIdentity) << "a fresh login window has the remembered choice";
    EXPECT_EQ(options->options().caFile, certificates_.ca);
    EXPECT_EQ(options->toolTip(), QStringLiteral("TLS to the MySQL Server: verify-identity"));

    // The suite's server offers no TLS: the default goes on in plain text and says so,
    // where verify-identity refuses it.
    signIn(test::testServer(), test::verifiedBy(certificates_, TlsMode::VerifyIdentity));
    EXPECT_FALSE(session().connected());
    // Stops the test here if no message came, since back() on an empty list is undefined.
    ASSERT_FALSE(messages_.messages.empty());
    EXPECT_EQ(messages_.messages.back().title, QStringLiteral("Error"));
    EXPECT_TRUE(messages_.messages.back().text.contains(QStringLiteral("(TLS mode verify-identity)")));
    // Same server, but default options in place of verify-identity, so the different outcome comes
    // from the TLS mode alone.
    signIn(test::testServer(), TlsOptions());
    ASSERT_TRUE(session().connected()) << messages_.texts().join('\n').toStdString();
    EXPECT_EQ(encryptionNote(), QStringLiteral("Not encrypted"));
}

TEST_F(TlsWindowTest, TheDialogTakesOnlyOptionsThatCanBeUsed) {
    TlsOptions start;
    start.mode = TlsMode::Required;
    start.certFile = "/home/clerk/client.pem";
    TlsOptionsDialog dialog(QStringLiteral("CUG Server"), start);
    auto* mode = child<QComboBox>(dialog, "cboTlsMode");
    EXPECT_EQ(mode->count(), 5);
    EXPECT_EQ(mode->currentData().toString(), QStringLiteral("required"));
    EXPECT_EQ(child<QLineEdit>(dialog, "txtTlsCert")->text(), QStringLiteral("/home/clerk/client.pem"));

    // The entry is found by its data, not by its place or its visible text. An unknown value would
    // give index -1 and leave nothing selected.
    mode->setCurrentIndex(mode->findData(QStringLiteral("verify-ca")));
    dialog.accept();
    // A QDialog's result is Rejected from the start, so this shows that accept() did not go
    // through.
    EXPECT_EQ(dialog.result(), QDialog::Rejected) << "verify-ca without its CA file stays open";
    ASSERT_EQ(messages_.messages.size(), 1U);
    EXPECT_TRUE(messages_.messages[0].text.contains(QStringLiteral("verify-ca needs the CA file")));

    // The blanks around the path are deliberate: options() must return it without them, as the
    // comparison with certificates_.ca below shows.
    child<QLineEdit>(dialog, "txtTlsCa")->setText(QString::fromStdString(" " + certificates_.ca + " "));
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    const TlsOptions chosen = dialog.options();
    EXPECT_EQ(chosen.mode, TlsMode::VerifyCa);
    EXPECT_EQ(chosen.caFile, certificates_.ca);
    EXPECT_EQ(chosen.certFile, start.certFile);
    EXPECT_EQ(chosen.keyFile, "");
}

}  // namespace
}  // namespace tevra::ui
