/*
 * Runs the tevra program as a child process against the suite's database server and checks its
 * exit code, standard output and standard error. The fixture gives a test its own folders and
 * passes the password through the environment, while host, port and user go in as options.
 * Settings written by one run are read by the next run of the same test. The server is shared, so
 * TearDown drops the system databases, and tests that need them missing drop them at their start
 * as well. Exit code 1 stands for a failed command, 2 for a wrong command line.
 */
#include "session/db.h"
#include "support/cli_runner.h"
#include "support/sanitizers.h"
#include "support/temp_folder.h"
#include "support/test_server.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

namespace tevra {
namespace {

namespace fs = std::filesystem;

// Each test runs tevra with a home, settings folder and work folder of its own.
class SessionCliTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder.emplace(std::string("tevra_cli_") + ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                       "-");
        home = folder->path();
        environment = {{"HOME", home.string()},
                       {"XDG_CONFIG_HOME", (home / "config").string()},
                       {"TEVRA_HOME", (home / "work").string()},
                       {"TEVRA_PASSWORD", server.password}};
    }
    // Runs after a failed ASSERT too, so the system databases a test created do not reach the next
    // one.
    void TearDown() override {
        test::dropSystemDatabases();
        folder.reset();
    }

    // The options go behind the command name, so `args` must not be empty. The password is left
    // out, as it comes from the environment, and a test that signs in as someone else builds its
    // arguments itself.
    std::vector<std::string> withServer(std::vector<std::string> args) const {
        args.insert(args.begin() + 1,
                    {"--host", server.host, "--port", std::to_string(server.port), "--user", server.user});
        return args;
    }
    // Gives an empty text when the file does not exist; the failed sign-ins rely on this to show
    // that nothing was stored.
    std::string settingsText() const {
        std::ifstream in(home / "config" / "Tevra" / "Tevra.conf");
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Everything the program left under its home: settings and work folder.
    std::string allWrittenText() const {
        std::ostringstream all;
        for (const auto& entry : fs::recursive_directory_iterator(home)) {
            if (entry.is_regular_file()) all << entry.path().string() << '\n' << std::ifstream(entry.path()).rdbuf();
        }
        return all.str();
    }

    const test::ServerParams& server = test::testServer();
    std::optional<test::TempFolder> folder;
    fs::path home;
    std::map<std::string, std::string> environment;
};

TEST_F(SessionCliTest, QueryPrintsTheGridAndStoresHostAndUserButNoPassword) {
    // The statement holds a real tab inside 'a\tb', and the output holds a backslash and a t
    // instead. The empty string prints as nothing between two tabs, which keeps it apart from
    // NULL.
    auto result =
        test::runTevra(withServer({"query", "select 1 as one, NULL as n, '' as e, 'a\tb' as t"}), environment);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "one\tn\te\tt\n1\tNULL\t\ta\\tb\n");
    auto names = test::runTevra(withServer({"query", "select 1 as `a\tb`, 2 as `c\\d`"}), environment);
    EXPECT_EQ(names.out, "a\\tb\tc\\\\d\n1\t2\n") << "column names are escaped as cells are";

    std::string hostText = server.host + ":" + std::to_string(server.port);
    EXPECT_NE(settingsText().find("[LastSession]"), std::string::npos) << settingsText();
    EXPECT_NE(settingsText().find("Host=" + hostText), std::string::npos) << settingsText();
    EXPECT_NE(settingsText().find("User=" + server.user), std::string::npos) << settingsText();
    EXPECT_TRUE(fs::is_directory(home / "work"));
    EXPECT_EQ(allWrittenText().find(server.password), std::string::npos);

    // The next run signs in to the stored host as the stored user.
    auto again = test::runTevra({"query", "select 2 as two"}, environment);
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(again.out, "two\n2\n");
}

// The grid is the batch client's, byte for byte: NUL, tab, line feed and backslash
// escaped, NULL as NULL, binary values as they are.
TEST_F(SessionCliTest, QueryGridIsTheBatchClientsByteForByte) {
    const std::string statement =
        "select 'a\\0b' as nul, concat('x',char(9),'y',char(10),'z\\\\') as esc, NULL as nothing,"
        " cast(0x80ff as binary) as bytes, 'f\xc3\xbcnf' as text union all select '', 'plain', 1, 0x41, '2'";
    auto result = test::runTevra(withServer({"query", statement}), environment);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // Cuts the output after its second line feed, which leaves the column names and the first row.
    // Line feeds inside values are escaped, so they cannot end the row early.
    EXPECT_EQ(result.out.substr(0, result.out.find('\n', result.out.find('\n') + 1) + 1),
              "nul\tesc\tnothing\tbytes\ttext\na\\0b\tx\\ty\\nz\\\\\tNULL\t\x80\xff\tf\xc3\xbcnf\n");
    const fs::path options = home / "client.cnf";
    std::ofstream(options) << "[client]\nhost=" << server.host << "\nport=" << server.port << "\nuser=" << server.user
                           << "\npassword=" << server.password << "\n";
    fs::permissions(options, fs::perms::owner_read | fs::perms::owner_write);
    // --defaults-extra-file must be the client's first option. The file carries the login, which
    // keeps the password off the command line, and -B selects the batch output that the grid is
    // compared with.
    auto client =
        test::runProgram("/usr/bin/mariadb",
                         {"--defaults-extra-file=" + options.string(), "-B", "--quick", "-e", statement}, environment);
    ASSERT_EQ(client.exitCode, 0) << client.err;
    EXPECT_TRUE(result.out == client.out) << result.out << "\n---\n" << client.out;
}

TEST_F(SessionCliTest, StatementsWithoutRowsPrintTheirOutcome) {
    struct Case {
        const char* statement;
        const char* out;
    };
    // The order matters, as later statements use the database, table and rows made by earlier
    // ones. The update changes 2 and 3 out of 1, 2 and 3, hence two rows.
    const Case cases[] = {
        {"create database cdr", "1 row affected\n"},
        {"create table cdr.t(a int)", "0 rows affected\n"},
        {"insert into cdr.t values (1),(2),(3)", "3 rows affected\n"},
        {"update cdr.t set a = a + 1 where a > 1", "2 rows affected\n"},
    };
    for (const Case& c : cases) {
        auto result = test::runTevra(withServer({"query", c.statement}), environment);
        EXPECT_EQ(result.exitCode, 0) << c.statement << ": " << result.err;
        EXPECT_EQ(result.out, c.out) << c.statement;
    }
}

TEST_F(SessionCliTest, FailuresGoToStderrWithExitOne) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::map<std::string, std::string> environment;
        const char* err;
        bool signedIn;
    };
    // The failed sign-ins come first: none of them may store the host and user.
    const Case cases[] = {
        {"wrong password",
         withServer({"query", "select 1"}),
         {{"TEVRA_PASSWORD", "wrong"}},
         "Access denied for user",
         false},
        {"no password and no terminal",
         withServer({"query", "select 1"}),
         {{"TEVRA_PASSWORD", ""}},
         "Please Enter Password",
         false},
        {"no user", {"query", "--host", server.host, "select 1"}, {}, "Please Enter User Name", false},
        {"server error", withServer({"query", "select * from nope.t"}), {}, "Table 'nope.t' doesn't exist", true},
    };
    // The cases share one home folder. A sign-in that succeeded earlier would leave a stored user,
    // and the case without a user would then no longer lack one.
    for (const Case& c : cases) {
        auto env = environment;
        // Replaces the fixture's value, here TEVRA_PASSWORD, in a copy, so the next case starts
        // from the usual environment.
        for (const auto& [name, value] : c.environment) env[name] = value;
        auto result = test::runTevra(c.args, env);
        EXPECT_EQ(result.exitCode, 1) << c.name;
        EXPECT_NE(result.err.find(c.err), std::string::npos) << c.name << ": " << result.err;
        EXPECT_EQ(result.out, "") << c.name;
        if (!c.signedIn) {
            EXPECT_EQ(settingsText(), "") << c.name;
        }
    }
}

TEST_F(SessionCliTest, UsageErrorsExitTwoAndThePasswordIsNoOption) {
    // Port 0 counts as a wrong command line and not as a failed connection, hence exit code 2 and
    // not 1.
    const std::vector<std::string> cases[] = {
        {"query"},
        withServer({"query", "--password", server.password, "select 1"}),
        withServer({"query", "--port", "0", "select 1"}),
    };
    for (const auto& args : cases) {
        auto result = test::runTevra(args, environment);
        EXPECT_EQ(result.exitCode, 2) << args.back() << ": " << result.err;
        EXPECT_EQ(result.out, "");
    }
    // A mistyped command is named; without any the program asks for one.
    auto unknown = test::runTevra({"nosuch", "--table", "x.y"}, environment);
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_EQ(unknown.err, "tevra: no command 'nosuch'; tevra --help lists the commands\n");
    auto none = test::runTevra({}, environment);
    EXPECT_EQ(none.exitCode, 2);
    EXPECT_EQ(none.err.substr(0, none.err.find('\n')), "A subcommand is required");
}

TEST_F(SessionCliTest, SetupCreatesTheSystemDatabases) {
    test::dropSystemDatabases();
    auto result = test::runTevra(withServer({"setup"}), environment);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "Completed\n");
    EXPECT_EQ(result.err, "");

    auto tables = test::runTevra(withServer({"query", "show tables from cdrhome"}), environment);
    // The server lists tables by name, so the text is stable. A table added to what setup creates
    // in cdrhome has to be added here too.
    EXPECT_EQ(tables.out, "Tables_in_cdrhome\ncdrlog\ncdrusers\ncug\nexg\nfilter\nfilter0\nlevels\nsettings\n");
    // Setup can be repeated: over existing databases it succeeds again with the same output.
    auto again = test::runTevra(withServer({"setup"}), environment);
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(again.out, "Completed\n");
}

// A conversion the server refuses (here its ALTER gives up waiting for a table another
// connection holds) is a failure of the setup: said as one, exit 1, and never
// "Completed"; the table stays as it was, and the next setup converts it.
TEST_F(SessionCliTest, SetupWhoseConversionTheServerRefusesFails) {
    test::dropSystemDatabases();
    ASSERT_EQ(test::runTevra(withServer({"setup"}), environment).exitCode, 0);
    auto admin = test::connectTestConnection();
    admin->execute("drop table cdrhome.exg");
    // Puts a utf8mb4 table in place of the one setup made, so that the next setup has something to
    // convert to ascii.
    admin->execute(
        "CREATE TABLE cdrhome.exg(`exg` char(8) NOT NULL default '',`lac` char(5) default NULL,PRIMARY KEY "
        "(`exg`)) ENGINE=MyISAM default charset=utf8mb4");
    admin->execute("insert into cdrhome.exg values ('EXG1','452')");
    DbRecordset waitBefore;
    waitBefore.open("select @@global.lock_wait_timeout", admin.get());
    const std::string before = waitBefore.field(0).text();
    // A table lock belongs to its session, so it gets a connection of its own. The read lock lets
    // the setup look at the table but blocks its ALTER.
    auto holder = test::connectTestConnection();
    holder->execute("lock tables cdrhome.exg read");
    // New sessions take the global value, so the setup's ALTER gives up after one second. Other
    // tests share this server: the old value was saved first and is put back right after the run,
    // before the checks.
    admin->execute("set global lock_wait_timeout=1");
    auto refused = test::runTevra(withServer({"setup"}), environment);
    admin->execute("set global lock_wait_timeout=" + before);
    holder->execute("unlock tables");
    EXPECT_EQ(refused.exitCode, 1) << refused.out << refused.err;
    EXPECT_EQ(refused.out.find("Completed"), std::string::npos) << refused.out;
    // rfind from position 0 tests how the text begins; the server's own message follows and is
    // left open.
    EXPECT_EQ(refused.err.rfind("Setup could not convert the tables of digits to ascii: cdrhome.exg: ", 0), 0u)
        << refused.err;
    DbRecordset charset;
    charset.open(
        "select character_set_name from information_schema.columns where table_schema='cdrhome' and "
        "table_name='exg' and column_name='exg'",
        admin.get());
    EXPECT_EQ(charset.field(0).text(), "utf8mb4");

    auto converted = test::runTevra(withServer({"setup"}), environment);
    EXPECT_EQ(converted.exitCode, 0) << converted.err;
    EXPECT_EQ(converted.out, "Completed\nConverted to ascii: cdrhome.exg\n");
}

TEST_F(SessionCliTest, CheckTablesListsTheChecksAndRepairMendsThem) {
    test::dropSystemDatabases();
    auto check = test::runTevra(withServer({"check-tables"}), environment);
    EXPECT_EQ(check.exitCode, 1) << "the check found tables missing";
    // The columns are number, database, table, field and result, with table and field empty for a
    // missing database. The space after Field Missing is part of the expected output.
    EXPECT_EQ(check.out,
              "1\tcdr\t\t\tDatabase Missing\n2\traw\t\t\tDatabase Missing\n3\tcdrhome\t\t\tDatabase Missing\n"
              "4\tcdrhome\tsettings\tname\tField Missing \n5\tcdrhome\tsettings\tvalue\tField Missing \n");

    auto repair = test::runTevra(withServer({"check-tables", "--repair"}), environment);
    EXPECT_EQ(repair.exitCode, 0) << repair.err;
    EXPECT_NE(repair.out.find("\nSystem Databases Repair Success\n"), std::string::npos);

    auto after = test::runTevra(withServer({"check-tables"}), environment);
    EXPECT_EQ(after.exitCode, 0) << after.err;
    EXPECT_EQ(after.out.find("Missing"), std::string::npos) << after.out;
    // The search starts at the tab after the row's number, so the number itself may change.
    EXPECT_NE(after.out.find("\tcdrhome\tff\topt2\tOK\n"), std::string::npos);
}

// A repair by a user without any rights shows its message as the window does,
// but the command fails: the check after it still finds the databases missing.
TEST_F(SessionCliTest, CheckTablesRepairThatMendsNothingExitsOne) {
    test::dropSystemDatabases();
    auto admin = test::connectTestConnection();
    admin->execute("drop user if exists 'tevra_reader'@'%'");
    admin->execute("create user 'tevra_reader'@'%' identified by 'reader-password'");
    std::map<std::string, std::string> reader = environment;
    reader["TEVRA_PASSWORD"] = "reader-password";
    // withServer() is not used because it would add the suite's own user.
    auto repair = test::runTevra({"check-tables", "--repair", "--host", server.host, "--port",
                                  std::to_string(server.port), "--user", "tevra_reader"},
                                 reader);
    admin->execute("drop user 'tevra_reader'@'%'");
    EXPECT_EQ(repair.exitCode, 1) << repair.out << repair.err;
    // Nothing could be created: the repair says so instead of "Success".
    EXPECT_EQ((repair.out + repair.err).find("Repair Success"), std::string::npos) << repair.out;
    EXPECT_NE(repair.err.find("System Databases Repair Incomplete"), std::string::npos) << repair.err;
    EXPECT_NE(repair.out.rfind("\tcdr\t\t\tDatabase Missing\n"), std::string::npos) << repair.out;
}

// An IPv6 address with --port is tried as that address on that port, not as the host
// "::1:PORT"; the suite's server listens on 127.0.0.1 only, so the sign-in fails there.
TEST_F(SessionCliTest, AnIpv6HostTakesThePortApart) {
    std::string port = std::to_string(server.port);
    // Both spellings must lead to the same address in the message. Had the port become part of the
    // host, the quotes would hold more than ::1.
    for (const std::vector<std::string>& host : {std::vector<std::string>{"--host", "::1", "--port", port},
                                                 std::vector<std::string>{"--host", "[::1]:" + port}}) {
        std::vector<std::string> args = {"query", "--user", server.user};
        args.insert(args.end(), host.begin(), host.end());
        args.push_back("select 1");
        auto result = test::runTevra(args, environment);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_NE(result.err.find("server on '::1'"), std::string::npos) << host[1] << ": " << result.err;
    }
}

// 100 MB of rows through a command allowed 64 MiB of data memory: the rows are printed
// as they arrive instead of being held until the end. A sanitizer build cannot start
// under the limit: there the rows go through without it.
TEST_F(SessionCliTest, QueryStreamsAResultLargerThanItsMemory) {
    // ulimit -d counts in KiB, so 65536 is 64 MiB.
    const std::string limit = test::kSanitized ? "" : "ulimit -d 65536 && ";
    // wc counts the lines of standard output, while the program's exit code goes to standard
    // error, since a pipeline returns the status of its last command, wc. The seq_ tables come
    // from MariaDB's sequence engine and need not be created.
    std::string command =
        limit + "{ '" + std::string(TEVRA_CLI) + "' query --host " + server.host + " --port " +
        std::to_string(server.port) + " --user " + server.user +
        " \"select seq, repeat('x', 1000) from mysql.seq_1_to_100000\"; echo \"exit $?\" >&2; } | wc -l";
    auto result = test::runProgram("/bin/sh", {"-c", command}, environment);
    // 100000 rows and the line of column names.
    EXPECT_EQ(result.out, "100001\n");
    EXPECT_NE(result.err.find("exit 0\n"), std::string::npos) << result.err;

    // A failure after rows have arrived ends the grid there, with the server's message.
    auto cut = test::runTevra(
        withServer({"query", "select seq, if(seq = 5, (select 1 union select 2), 1) from mysql.seq_1_to_10"}),
        environment);
    EXPECT_EQ(cut.exitCode, 1);
    // The subquery returns two rows at seq 5, so the statement fails partway through its result.
    // How many rows were printed by then is left open; the beginning of the grid must be there.
    EXPECT_EQ(cut.out.rfind("seq\t", 0), 0u) << cut.out;
    EXPECT_NE(cut.err.find("Subquery returns more than 1 row"), std::string::npos) << cut.err;
}

}  // namespace
}  // namespace tevra
