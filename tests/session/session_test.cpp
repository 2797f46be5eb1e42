/*
 * Tests the shared session: signing in and out, the connections that runs open from it, the check
 * for the system databases, and the reading of host text. Every call of session() reaches the same
 * object, so the fixture signs out and drops the system databases both before and after each test.
 * A recording view takes the place of the user interface, and the assertions read the messages and
 * counts it collected. The tests of error numbers and host text call plain functions and need
 * neither the fixture nor a server.
 */
#include "session/session.h"
#include "support/db_failure.h"
#include "support/recording_session_view.h"
#include "support/test_server.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>
#include <vector>

namespace tevra {
namespace {

using RecordingView = test::RecordingSessionView;

class SessionTest : public ::testing::Test {
protected:
    // A session left signed in by another test would keep its old connection and turn the next
    // connect into a mere message, so the sign-out has to come first. The view used here is thrown
    // away, so its counts do not reach the test's own view.
    void SetUp() override {
        RecordingView quiet;
        session().disconnect(quiet);
        test::dropSystemDatabases();
    }
    void TearDown() override {
        RecordingView quiet;
        session().disconnect(quiet);
        test::dropSystemDatabases();
    }
    const test::ServerParams& server = test::testServer();
};

TEST_F(SessionTest, SignInWithoutSystemDatabasesOffersTheSetup) {
    RecordingView view;
    // The port travels inside the host text here. host() gives the text back with the port in it,
    // while signIn() holds the name and the port apart.
    session().connect(server.host + ":" + std::to_string(server.port), server.user, server.password, view);
    ASSERT_TRUE(session().connected());
    EXPECT_TRUE(view.messages.empty());
    EXPECT_EQ(view.loginHidden, 1);
    EXPECT_EQ(view.setupOffered, 1);
    EXPECT_EQ(session().host(), server.host + ":" + std::to_string(server.port));
    EXPECT_EQ(session().user(), server.user);
    EXPECT_EQ(session().signIn().host, server.host);
    EXPECT_EQ(session().signIn().port, server.port);

    session().recordset().open("select 5 as five");
    EXPECT_EQ(session().recordset().field("FIVE").toInt(), 5);
}

TEST_F(SessionTest, SignInWithSystemDatabasesOffersNothing) {
    // An empty cdrhome is enough: the session looks for the database and not for tables in it.
    test::connectTestConnection()->execute("create database cdrhome");
    RecordingView view;
    session().connect(server.host, server.user, server.password, view, server.port);
    ASSERT_TRUE(session().connected());
    EXPECT_EQ(view.setupOffered, 0);
}

TEST_F(SessionTest, SigningInAgainKeepsTheConnection) {
    test::connectTestSession();
    DbConnection* before = &session().connection();
    RecordingView view;
    // Names under .invalid never resolve, so an attempt to connect would end in an error message.
    // The single Information message shows that no attempt was made.
    session().connect("nowhere.invalid", "x", "y", view);
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0].icon, MessageIcon::Information);
    EXPECT_EQ(view.messages[0].title, "Connected");
    EXPECT_EQ(view.messages[0].text, "Your Are Already Connected");
    EXPECT_EQ(view.loginHidden, 1);
    EXPECT_EQ(&session().connection(), before);
    EXPECT_EQ(test::failureNumber([] { session().connection().execute("select 1"); }), 0);
}

TEST_F(SessionTest, FailedSignInReportsTheServersMessage) {
    RecordingView view;
    session().connect(server.host, server.user, "not the password", view, server.port);
    EXPECT_FALSE(session().connected());
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0].icon, MessageIcon::Critical);
    EXPECT_EQ(view.messages[0].title, "Error");
    EXPECT_NE(view.messages[0].text.find("Access denied"), std::string::npos) << view.messages[0].text;
    // The message is shown to the user, so it must not repeat the password that was typed.
    EXPECT_EQ(view.messages[0].text.find("not the password"), std::string::npos);
    EXPECT_EQ(view.loginHidden, 0);
}

TEST_F(SessionTest, DisconnectClosesAndShowsTheLoginOnlyWhenConnected) {
    RecordingView view;
    // Signing out without a connection leaves the view alone. The same view is used again below,
    // so the counts of 1 come from the second call only.
    session().disconnect(view);
    EXPECT_EQ(view.loginShown, 0);
    EXPECT_EQ(view.commandsRefreshed, 0);

    test::connectTestSession();
    session().disconnect(view);
    EXPECT_FALSE(session().connected());
    // connection() can still be called after a sign-out and then gives a closed connection.
    EXPECT_FALSE(session().connection().isOpen());
    EXPECT_EQ(view.loginShown, 1);
    EXPECT_EQ(view.commandsRefreshed, 1);
}

// A run holds a connection of its own: a Disconnect and a new sign-in while its
// statement waits on the server replace only the session's connection.
TEST_F(SessionTest, ReSignInDuringARunLeavesTheRunItsConnection) {
    test::connectTestSession();
    auto holder = test::connectTestConnection();
    // The named lock belongs to the holder's connection, so the run's get_lock further down has to
    // wait on the server until the holder releases it.
    holder->execute("select get_lock('session_test', 0)");
    // The run's connection has to be opened before the sign-out, because openConnection throws
    // while the session is signed out.
    std::shared_ptr<DbConnection> run = session().openConnection();
    const unsigned long runId = run->connectionId();
    std::promise<std::string> outcome;
    // The worker asks for the connection id on the connection that waited. A failure puts its text
    // into the promise instead, so the main thread gets an outcome either way and the comparison
    // with runId shows what went wrong.
    std::thread worker([&] {
        try {
            run->execute("select get_lock('session_test', 60)");
            DbRecordset rs;
            rs.open("select connection_id()", run.get());
            outcome.set_value(rs.field(0).text());
        } catch (const DbException& failure) {
            outcome.set_value(failure.what());
        }
    });

    RecordingView view;
    session().disconnect(view);
    // Signing out also clears the stored password, and the next sign-in fills it again.
    EXPECT_TRUE(session().signIn().password.empty());
    EXPECT_THROW(session().openConnection(), DbException);
    test::connectTestSession();
    EXPECT_NE(session().connection().connectionId(), runId);
    EXPECT_EQ(session().signIn().password, server.password);
    session().connection().execute("select 1");

    holder->execute("select release_lock('session_test')");
    std::future<std::string> ran = outcome.get_future();
    ASSERT_EQ(ran.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(ran.get(), std::to_string(runId));
    worker.join();
}

TEST(MissingDatabaseError, OnlyTheMissingDatabaseNumbersCount) {
    struct Case {
        int number;
        bool missing;
    };
    // 1049 is the server's number for an unknown database. A missing table (1146), a denied
    // sign-in (1045) and a lost server (2006) are different failures and must not be taken for
    // one.
    const Case cases[] = {{12, true}, {1049, true}, {0, false}, {1146, false}, {1045, false}, {2006, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(isMissingDatabaseError(c.number), c.missing) << c.number;
    }
}

TEST_F(SessionTest, SystemDatabaseTestIsFalseOnlyForAMissingDatabase) {
    test::connectTestSession();
    // The check's statement, as the session sends it, and what it threw.
    const auto listTables = [] { session().connection().execute("show tables from cdrhome"); };
    EXPECT_FALSE(session().systemDatabasesPresent());
    EXPECT_EQ(test::failureNumber(listTables), 1049);

    session().connection().execute("create database cdrhome");
    EXPECT_TRUE(session().systemDatabasesPresent());

    // Any other failure counts as finding the databases: here the lost connection.
    session().connection().close();
    EXPECT_TRUE(session().systemDatabasesPresent());
    EXPECT_EQ(test::failureNumber(listTables), kErrorNotConnected);
}

// A port is split off only when the text after the colon is a whole number from 1 to 65535 and a
// name stands before it. Otherwise the entire text stays the name and the caller's default port
// applies: "host:65535" gives port 65535, but "host:65536" stays whole with 3306. Brackets go only
// when the whole form is valid, so "[::1]:0" keeps them, and a bare "::1" is all name.
TEST(SplitHost, NamePortFormNamesThePort) {
    struct Case {
        const char* host;
        const char* name;
        unsigned port;
    };
    const Case cases[] = {
        {"db.example", "db.example", 3306},
        {"db.example:3307", "db.example", 3307},
        {"127.0.0.1:0", "127.0.0.1:0", 3306},
        {"host:99999", "host:99999", 3306},
        {"host:1", "host", 1},
        {"host:65535", "host", 65535},
        {"host:65536", "host:65536", 3306},
        {"[::1]:65535", "::1", 65535},
        {"[::1]:65536", "[::1]:65536", 3306},
        {"host:12ab", "host:12ab", 3306},
        {"::1", "::1", 3306},
        {":3307", ":3307", 3306},
        {"host:", "host:", 3306},
        {"[::1]:3307", "::1", 3307},
        {"[::1]", "::1", 3306},
        {"[::1]:0", "[::1]:0", 3306},
        {"[::1]x", "[::1]x", 3306},
        {"[]:3307", "[]:3307", 3306},
    };
    for (const Case& c : cases) {
        HostAndPort split = splitHost(c.host, 3306);
        EXPECT_EQ(split.name, c.name) << c.host;
        EXPECT_EQ(split.port, c.port) << c.host;
    }
}

TEST(SplitHost, HostWithPortIsReadBackBySplitHost) {
    struct Case {
        const char* name;
        const char* host;
    };
    const Case cases[] = {{"db.example", "db.example:3307"}, {"127.0.0.1", "127.0.0.1:3307"}, {"::1", "[::1]:3307"}};
    for (const Case& c : cases) {
        EXPECT_EQ(hostWithPort(c.name, 3307), c.host);
        // The default passed here differs from 3307, so a port lost on the way would show up as
        // 3306.
        HostAndPort split = splitHost(c.host, 3306);
        EXPECT_EQ(split.name, c.name);
        EXPECT_EQ(split.port, 3307u);
    }
}

}  // namespace
}  // namespace tevra
