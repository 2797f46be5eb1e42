// The commands' TLS options against a server that requires TLS and the suite's plain
// servers: given on the command line, in the environment, or remembered with the
// server from the last sign-in.

#include "support/cli_fixture.h"
#include "support/cli_runner.h"
#include "support/tls_test_server.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace tevra {
namespace {

namespace fs = std::filesystem;

// Shares one temporary folder, one set of certificates and at most one TLS server among the
// suite's tests, so they are static members filled outside the single test. What belongs to one
// test, such as home and the environment, comes from the base fixture.
class TlsCliTest : public test::CliFixture {
protected:
    TlsCliTest() : CliFixture("tevra_tls_cli_") {}

    static void SetUpTestSuite() {
        // The folder has to exist before the certificates are made, as they are written beneath
        // it.
        folder_ = std::make_unique<test::TempFolder>("tevra-tls-cli-");
        certificates_ = test::makeTestCertificates((*folder_ / "certificates").string());
    }
    static void TearDownTestSuite() {
        // The server goes before the folder, since it was started on a path inside it.
        tlsServer_.reset();
        folder_.reset();
    }

    // Started when a test first asks for it: a server that requires TLS.
    static const test::PrivateServer& tlsServer() {
        // Only the first call starts a server; later calls return the same one, so what a test
        // changes on it is seen by the tests after it.
        if (!tlsServer_)
            tlsServer_ = std::make_unique<test::PrivateServer>(
                (*folder_ / "server").string(),
                test::tlsServerOptions(certificates_, test::ServerName::Loopback, true));
        return *tlsServer_;
    }
    // The command line with the TLS server's host, port and user.
    static std::vector<std::string> onTlsServer(std::vector<std::string> args) {
        const test::ServerParams& p = tlsServer().params();
        // The options go in behind the first element, the command's name: {"query", "select 1"}
        // becomes query --host H --port P --user U "select 1". The list must not be empty, or
        // begin() + 1 would point past its end.
        args.insert(args.begin() + 1, {"--host", p.host, "--port", std::to_string(p.port), "--user", p.user});
        return args;
    }
    // Runs one status query on the TLS server with the given options at the end of the line. The
    // password travels in a copy of the environment, so the fixture's own map keeps the plain
    // server's settings for later runs.
    test::CliResult tlsQuery(std::vector<std::string> options) {
        std::vector<std::string> args = {"query", "show session status like 'Ssl_cipher'"};
        args.insert(args.end(), options.begin(), options.end());
        std::map<std::string, std::string> env = environment;
        env["TEVRA_PASSWORD"] = tlsServer().params().password;
        return test::runTevra(onTlsServer(args), env);
    }

    static inline std::unique_ptr<test::TempFolder> folder_;
    static inline test::TestCertificates certificates_;
    static inline std::unique_ptr<test::PrivateServer> tlsServer_;
};

TEST_F(TlsCliTest, TheChoiceComesFromTheOptionsElseFromTheServersLastSignIn) {
    ASSERT_TRUE(tlsServer().running());
    auto byDefault = tlsQuery({});
    ASSERT_EQ(byDefault.exitCode, 0) << byDefault.err;
    // The cipher is empty on a connection without TLS, so a name after the tab shows that the
    // session was encrypted although no option asked for it.
    EXPECT_NE(byDefault.out.find("Ssl_cipher\tTLS_"), std::string::npos) << byDefault.out;

    // The CA file of a successful sign-in is used by the next command to that server:
    // once it is gone, that command fails until it is told otherwise.
    const fs::path ca = home / "ca.pem";
    // A copy is used because it is deleted below; the suite's own CA file must stay for the other
    // tests.
    fs::copy_file(certificates_.ca, ca);
    auto verified = tlsQuery({"--ssl-mode", "verify-identity", "--ssl-ca", ca.string()});
    ASSERT_EQ(verified.exitCode, 0) << verified.err;
    fs::remove(ca);
    // No mode is given here, so the verify-identity named in the error can only come from the
    // sign-in before.
    auto remembered = tlsQuery({});
    EXPECT_EQ(remembered.exitCode, 1);
    EXPECT_NE(remembered.err.find("(TLS mode verify-identity)"), std::string::npos) << remembered.err;
    // A mode on the command line wins over the remembered one, and required does without a CA
    // file, so the missing copy no longer matters.
    auto told = tlsQuery({"--ssl-mode", "required"});
    EXPECT_EQ(told.exitCode, 0) << told.err;

    // Another server is not given the remembered choice.
    auto plain = test::runTevra(withServer({"query", "select 1"}), environment);
    EXPECT_EQ(plain.exitCode, 0) << plain.err;
}

// Runs each case against the plain server. Exit code 1 stands for a mode that is understood but
// cannot be had, 2 for a word that is no mode at all, wherever it was given.
TEST_F(TlsCliTest, AModeThatCannotBeHadFailsTheCommand) {
    struct Case {
        const char* rule;
        std::vector<std::string> options;
        std::map<std::string, std::string> variables;
        int exitCode;
        const char* message;
    };
    const Case cases[] = {
        {"required refuses a server without TLS", {"--ssl-mode", "required"}, {}, 1, "offers no TLS"},
        {"so does required from the environment", {}, {{"TEVRA_SSL_MODE", "REQUIRED"}}, 1, "offers no TLS"},
        {"verify-identity refuses it before the login",
         {"--ssl-mode", "verify-identity", "--ssl-ca", certificates_.ca},
         {},
         1,
         "does not support it (TLS mode verify-identity)"},
        {"verify-ca needs its CA file", {"--ssl-mode", "verify-ca"}, {}, 1, "verify-ca needs the CA file"},
        {"a mode of no name is a usage error", {"--ssl-mode", "sometimes"}, {}, 2, "'sometimes' is not a TLS mode"},
        {"in the environment too", {}, {{"TEVRA_SSL_MODE", "sometimes"}}, 2, "'sometimes' is not a TLS mode"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        std::vector<std::string> args = {"query", "select 1"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        // Each case starts from a fresh copy, so a TEVRA_SSL_MODE set for one does not reach the
        // next.
        std::map<std::string, std::string> env = environment;
        // A map's insert leaves an existing key as it is: these variables take effect only while
        // the fixture's environment does not already hold them.
        env.insert(c.variables.begin(), c.variables.end());
        auto result = test::runTevra(withServer(args), env);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_EQ(result.out, "");
    }
}

// The CUG server is remembered like the database: host, user and TLS choice after a
// successful update, so that the next update needs only the month.
TEST_F(TlsCliTest, UpdateCugRemembersItsServerAndRefusesOneWithoutTheTlsItAsks) {
    const test::ServerParams& cug = test::testCugServer();
    environment["TEVRA_CUG_PASSWORD"] = cug.password;
    test::dropSystemDatabases();
    auto setup = test::runTevra(withServer({"setup"}), environment);
    ASSERT_EQ(setup.exitCode, 0) << setup.err;
    auto cugConnection = test::connectCugServer();
    cugConnection->execute("drop database if exists cughome");
    cugConnection->execute("create database cughome");
    cugConnection->execute(
        "create table cughome.cugnumbers(type char(2),id varchar(15),exg varchar(10),member char(10),"
        "cat char(1),added_date date,removed_date date,stat char(3))");
    // One record, added in 2008 and without a removal date, so the import for 2009-01 finds
    // exactly one and the last message can be compared whole.
    cugConnection->execute(
        "insert into cughome.cugnumbers values ('BG','G1','E6','4522340001','O','2008-05-01',NULL,'ACT')");

    // Before any successful update the month alone is not enough, and the missing host counts as a
    // usage error.
    auto none = test::runTevra(withServer({"update-cug", "--month", "2009-01"}), environment);
    EXPECT_EQ(none.exitCode, 2);
    EXPECT_NE(none.err.find("--cug-host is required"), std::string::npos) << none.err;

    const std::vector<std::string> cugServer = {"--cug-host", cug.host, "--cug-port", std::to_string(cug.port),
                                                "--cug-user", cug.user, "--month",    "2009-01"};
    std::vector<std::string> required = {"update-cug", "--cug-ssl-mode", "required"};
    required.insert(required.end(), cugServer.begin(), cugServer.end());
    auto refused = test::runTevra(withServer(required), environment);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("offers no TLS, and the TLS mode required"), std::string::npos) << refused.err;

    // The same server without a mode now succeeds, which also shows that the refused run did not
    // leave its required behind.
    std::vector<std::string> first = {"update-cug"};
    first.insert(first.end(), cugServer.begin(), cugServer.end());
    auto updated = test::runTevra(withServer(first), environment);
    ASSERT_EQ(updated.exitCode, 0) << updated.err;
    // Host, port and user are left out and must come from the update before; the password is still
    // read from the environment.
    auto again = test::runTevra(withServer({"update-cug", "--month", "2009-01", "--no-keep"}), environment);
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(again.out, "Update Success. 1 Records Imported\n");

    // A failed ASSERT above returns before this line, which is why the test also drops these
    // databases at its start.
    cugConnection->execute("drop database if exists cughome");
    test::dropSystemDatabases();
}

}  // namespace
}  // namespace tevra
