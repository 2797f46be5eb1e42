// Connections secured with TLS: each mode against a server that offers TLS with a
// certificate for the loopback names, one with a certificate for another name, and the
// suite's plain server.

#include "session/cancel.h"
#include "session/session.h"
#include "support/db_failure.h"
#include "support/recording_session_view.h"
#include "support/temp_folder.h"
#include "support/tls_test_server.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace tevra {
namespace {

// These are keys for the case tables. Naming a server here starts nothing; params() does that when
// a case asks for the address.
enum class Server { Loopback, OtherName, Plain };
// Suite is the CA behind the certificates of both TLS servers, Stranger is one that signed
// neither, and None leaves the CA file unset.
enum class Ca { None, Suite, Stranger };

// The folder, the certificates and the servers are static, so one set serves all tests of this
// suite and a server once started stays up until the last of them has run.
class TlsConnections : public ::testing::Test {
protected:
    // The certificates have to exist before a server starts, since the server options are built
    // from them.
    static void SetUpTestSuite() {
        folder_ = std::make_unique<test::TempFolder>("tevra-tls-");
        certificates_ = test::makeTestCertificates((*folder_ / "certificates").string());
    }
    // The servers go before the folder because their own folders lie inside it. A server that was
    // never asked for is a null pointer, and resetting it does nothing.
    static void TearDownTestSuite() {
        loopback_.reset();
        otherName_.reset();
        folder_.reset();
    }

    // Each server is started when a test first asks for it. The loopback server takes
    // no connection over the network without TLS.
    static const test::PrivateServer& loopback() {
        if (!loopback_)
            loopback_ = std::make_unique<test::PrivateServer>(
                (*folder_ / "loopback").string(),
                test::tlsServerOptions(certificates_, test::ServerName::Loopback, true));
        return *loopback_;
    }
    static const test::PrivateServer& otherName() {
        // Unlike the loopback server, this one is started with false as the last option and also
        // takes plain connections, which the case for mode off relies on.
        if (!otherName_)
            otherName_ = std::make_unique<test::PrivateServer>(
                (*folder_ / "other").string(), test::tlsServerOptions(certificates_, test::ServerName::Other, false));
        return *otherName_;
    }

    // Plain leaves the switch and gets the suite's ordinary server, so asking for it starts no
    // private one.
    static const test::ServerParams& params(Server server) {
        switch (server) {
        case Server::Loopback:
            return loopback().params();
        case Server::OtherName:
            return otherName().params();
        case Server::Plain:
            break;
        }
        return test::testServer();
    }

    // Only the mode and the CA file are set. Client certificate and key keep their defaults, and a
    // test that needs them fills them in afterwards.
    static TlsOptions options(TlsMode mode, Ca ca) {
        TlsOptions tls;
        tls.mode = mode;
        if (ca == Ca::Suite) tls.caFile = certificates_.ca;
        if (ca == Ca::Stranger) tls.caFile = certificates_.strangerCa;
        return tls;
    }

    // The values are listed in the order of SignIn's fields, so a change of that order has to be
    // followed here.
    static SignIn signIn(Server server, const TlsOptions& tls) {
        const test::ServerParams& p = params(server);
        return {p.host, p.port, p.user, p.password, tls};
    }

    static inline std::unique_ptr<test::TempFolder> folder_;
    static inline test::TestCertificates certificates_;
    static inline std::unique_ptr<test::PrivateServer> loopback_;
    static inline std::unique_ptr<test::PrivateServer> otherName_;
};

// What each mode accepts, and what it refuses with which words.
TEST_F(TlsConnections, EachModeConnectsOnlyWhereItsChecksHold) {
    // Asking for the servers starts them, and one that fails to start stops the test here instead
    // of looking like a refusal in the cases below.
    ASSERT_TRUE(loopback().running() && otherName().running());
    struct Case {
        const char* rule;
        Server server;
        TlsMode mode;
        Ca ca;
        const char* host;     // nullptr: the server's own 127.0.0.1
        bool encrypted;       // when it connects
        const char* refusal;  // nullptr: it connects
    };
    // Several cases differ in one point only, so that point decides the outcome. The certificate
    // for another name passes verify-ca, which checks who signed it, and fails verify-identity,
    // which also checks the host name. The same loopback server passes with the suite's CA and
    // fails with the stranger's.
    const Case cases[] = {
        {"preferred takes the TLS a server offers", Server::Loopback, TlsMode::Preferred, Ca::None, nullptr, true,
         nullptr},
        {"preferred goes on in plain text with a server without TLS", Server::Plain, TlsMode::Preferred, Ca::None,
         nullptr, false, nullptr},
        {"off talks plain text to a server that offers TLS", Server::OtherName, TlsMode::Off, Ca::None, nullptr, false,
         nullptr},
        {"off is refused by a server that requires TLS", Server::Loopback, TlsMode::Off, Ca::None, nullptr, false,
         "Access denied"},
        {"required takes any certificate", Server::OtherName, TlsMode::Required, Ca::None, nullptr, true, nullptr},
        {"required refuses a server without TLS", Server::Plain, TlsMode::Required, Ca::None, nullptr, false,
         "offers no TLS, and the TLS mode required accepts no connection without it"},
        {"verify-ca takes a certificate of its CA", Server::Loopback, TlsMode::VerifyCa, Ca::Suite, nullptr, true,
         nullptr},
        {"verify-ca takes its CA's certificate for another name", Server::OtherName, TlsMode::VerifyCa, Ca::Suite,
         nullptr, true, nullptr},
        {"verify-ca refuses a certificate of another CA", Server::Loopback, TlsMode::VerifyCa, Ca::Stranger, nullptr,
         false, "(TLS mode verify-ca)"},
        {"verify-ca refuses a server without TLS", Server::Plain, TlsMode::VerifyCa, Ca::Suite, nullptr, false,
         "offers no TLS, and the TLS mode verify-ca"},
        {"verify-ca needs a CA file", Server::Loopback, TlsMode::VerifyCa, Ca::None, nullptr, false,
         "verify-ca needs the CA file"},
        {"verify-identity takes a certificate for 127.0.0.1", Server::Loopback, TlsMode::VerifyIdentity, Ca::Suite,
         nullptr, true, nullptr},
        {"verify-identity takes a certificate for localhost", Server::Loopback, TlsMode::VerifyIdentity, Ca::Suite,
         "localhost", true, nullptr},
        {"verify-identity refuses a certificate for another name", Server::OtherName, TlsMode::VerifyIdentity,
         Ca::Suite, nullptr, false, "Validation of SSL server certificate failed (TLS mode verify-identity)"},
        {"verify-identity refuses a certificate of another CA", Server::Loopback, TlsMode::VerifyIdentity, Ca::Stranger,
         nullptr, false, "(TLS mode verify-identity)"},
        {"verify-identity refuses a server without TLS", Server::Plain, TlsMode::VerifyIdentity, Ca::Suite, nullptr,
         false, "the server does not support it (TLS mode verify-identity)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        const test::ServerParams& p = params(c.server);
        // Each case gets a new connection, so neither an open connection nor TLS settings carry
        // over from the case before.
        DbConnection connection;
        try {
            // A host given by the case replaces only the name used to reach the same server, and
            // verify-identity compares that name with the certificate.
            connection.connect(c.host ? c.host : p.host, p.user, p.password, std::string(), p.port,
                               options(c.mode, c.ca));
        } catch (const DbException& e) {
            // A null refusal means that the case should have connected, so an exception here ends
            // the test with the server's or client's message.
            ASSERT_NE(c.refusal, nullptr) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.refusal), std::string::npos) << e.what();
            EXPECT_FALSE(connection.isOpen());
            // After a refused sign-in the object must behave as unconnected, with no half-open
            // connection that would still take statements.
            EXPECT_EQ(test::failureNumber([&] { connection.execute("select 1"); }), kErrorNotConnected);
            continue;
        }
        ASSERT_EQ(c.refusal, nullptr) << "connected where it should be refused";
        // An empty cipher name stands for a connection in plain text, so this catches a connection
        // that was made but not protected as the case expects.
        EXPECT_EQ(!connection.tlsCipher().empty(), c.encrypted) << connection.tlsCipher();
    }
}

// A user created REQUIRE X509 signs in only with a certificate of the server's CA,
// given as the client certificate and its key.
TEST_F(TlsConnections, AClientCertificateSignsInAUserThatRequiresOne) {
    ASSERT_TRUE(loopback().running());
    const test::ServerParams& p = params(Server::Loopback);
    // The user is made over an ordinary connection to the same server. The statement replaces an
    // existing user, and the host part has to match the address the test connects from.
    loopback().connect()->execute(
        "create or replace user 'desk'@'127.0.0.1' identified by 'desk-password' require x509");
    struct Case {
        const char* rule;
        std::string certFile, keyFile;
        const char* refusal;  // nullptr: it connects
    };
    // The first and the last case both lack a certificate but expect different messages: a key
    // given alone must be reported as such and not be dropped without a word.
    const Case cases[] = {
        {"without a certificate", "", "", "Access denied"},
        {"with the workstation's certificate", certificates_.clientCert, certificates_.clientKey, nullptr},
        {"a key without its certificate", "", certificates_.clientKey, "without the certificate it belongs to"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        // The server's certificate passes this check, as the table above shows, so a refusal here
        // can only come from the client certificate and key.
        TlsOptions tls = options(TlsMode::VerifyIdentity, Ca::Suite);
        tls.certFile = c.certFile;
        tls.keyFile = c.keyFile;
        DbConnection connection;
        try {
            connection.connect(p.host, "desk", "desk-password", std::string(), p.port, tls);
            EXPECT_EQ(c.refusal, nullptr) << "connected where it should be refused";
        } catch (const DbException& e) {
            ASSERT_NE(c.refusal, nullptr) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.refusal), std::string::npos) << e.what();
        }
    }
}

// Asks the server which cipher the session uses, so the answer does not depend on what the client
// reports through tlsCipher(). Field 0 is the variable's name and field 1 its value, which is
// empty on a plain connection.
std::string sessionCipher(DbConnection& connection) {
    DbRecordset rs;
    rs.open("show session status like 'Ssl_cipher'", connection);
    return rs.eof() ? std::string("(no row)") : rs.field(1).text();
}

// The sign-in in the default mode is encrypted, and so is every connection made from
// it: a run's own and a Stop's cancel request, which a server that requires TLS would
// otherwise refuse.
TEST_F(TlsConnections, EveryConnectionOfADefaultSignInIsEncrypted) {
    ASSERT_TRUE(loopback().running());
    const test::ServerParams& p = params(Server::Loopback);
    test::RecordingSessionView view;
    // The session is shared with other tests, and a session still signed in would keep its old
    // connection and ignore the new sign-in.
    session().disconnect(view);
    // No TLS options are passed, so this sign-in gets the default mode that is checked below.
    session().connect(p.host, p.user, p.password, view, p.port);
    ASSERT_TRUE(session().connected()) << view.allMessages();
    EXPECT_EQ(session().signIn().tls.mode, TlsMode::Preferred);
    const std::string cipher = sessionCipher(session().connection());
    EXPECT_FALSE(cipher.empty());
    // Server and client have to name the same cipher for this connection.
    EXPECT_EQ(cipher, session().connection().tlsCipher());

    std::shared_ptr<DbConnection> run = session().openConnection();
    EXPECT_FALSE(sessionCipher(*run).empty());
    // The run has no statement under way, so Cancelled tells here that the request got through to
    // the server. The next check sends the same request without TLS and has to fail.
    EXPECT_EQ(cancelStatement(session().signIn(), run->connectionId()), CancelResult::Cancelled);
    EXPECT_EQ(cancelStatement(signIn(Server::Loopback, options(TlsMode::Off, Ca::None)), run->connectionId()),
              CancelResult::Failed)
        << "the server should refuse a cancel request without TLS";
    session().disconnect(view);
}

// A sign-in that asks for verification carries it into the connections of its runs.
TEST_F(TlsConnections, ARunsConnectionIsCheckedAsTheSignInWas) {
    ASSERT_TRUE(otherName().running());
    const test::ServerParams& p = params(Server::OtherName);
    test::RecordingSessionView view;
    session().disconnect(view);
    // Mode verify-ca is chosen because this server's certificate has the right CA but another
    // name, so the sign-in succeeds.
    session().connect(p.host, p.user, p.password, view, p.port, options(TlsMode::VerifyCa, Ca::Suite));
    ASSERT_TRUE(session().connected()) << view.allMessages();
    EXPECT_EQ(session().signIn().tls.caFile, certificates_.ca);
    // The run's connection is made from the stored sign-in, including its CA file, and has to be
    // encrypted as well.
    EXPECT_FALSE(session().openConnection()->tlsCipher().empty());
    session().disconnect(view);

    // Only the mode changes, and the name in the certificate now makes the sign-in fail. The view
    // still holds what the first sign-in reported, so exactly one message also means that the
    // first one reported nothing.
    session().connect(p.host, p.user, p.password, view, p.port, options(TlsMode::VerifyIdentity, Ca::Suite));
    EXPECT_FALSE(session().connected());
    ASSERT_EQ(view.messages.size(), 1U);
    EXPECT_EQ(view.messages[0].title, "Error");
    EXPECT_NE(view.messages[0].text.find("Validation of SSL server certificate failed"), std::string::npos);
}

TEST(TlsModeNames, ReadAsTheClientsWriteThem) {
    struct Case {
        const char* text;
        std::optional<TlsMode> mode;
    };
    // Upper and lower case are both read, and so are underscore and hyphen: "VERIFY_CA" gives
    // VerifyCa. Empty text gives no mode at all and is not taken for the default.
    const Case cases[] = {
        {"off", TlsMode::Off},
        {"preferred", TlsMode::Preferred},
        {"REQUIRED", TlsMode::Required},
        {"VERIFY_CA", TlsMode::VerifyCa},
        {"verify-identity", TlsMode::VerifyIdentity},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parseTlsMode(c.text), c.mode) << c.text;
        if (c.mode) {
            // The name written for a mode has to be read back as that mode, whichever spelling the
            // case started from.
            EXPECT_EQ(parseTlsMode(tlsModeName(*c.mode)), c.mode) << c.text;
        }
    }
}

}  // namespace
}  // namespace tevra
