/*
 * Runs the tevra command against a test database server, with a second server as the CUG source,
 * and checks exit codes, both output streams and the rows left behind. The fixture rebuilds the
 * databases before a test and drops them afterwards, so a test relies only on what SetUp put there
 * or what it adds itself. The first tests drive the two updates and the month's build in the order
 * their data flows: filter, CUG members, raw calls, month table. The last test moves one table at
 * a time onto another engine, compares a fingerprint taken before and after the run, and moves the
 * table back.
 */
#include "support/cli_fixture.h"
#include "support/cli_runner.h"
#include "support/test_server.h"

#include "session/db.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace tevra {
namespace {

namespace fs = std::filesystem;

// tevra update-filter and tevra update-cug on the test server, with the suite's second
// server as the CUG server, and the month's table built from their results.
class RefdataCliTest : public test::CliFixture {
protected:
    RefdataCliTest() : CliFixture("tevra_refdata_cli_") {}
    void SetUp() override {
        CliFixture::SetUp();
        // The password reaches update-cug through the environment only, never as an argument, so a
        // test can break the login by changing this one variable.
        environment["TEVRA_CUG_PASSWORD"] = cugServer.password;
        // Dropped first, because a run that was stopped early may have left databases behind;
        // setup then creates the tables that the inserts below need.
        test::dropSystemDatabases();
        auto setup = test::runTevra(withServer({"setup"}), environment);
        ASSERT_EQ(setup.exitCode, 0) << setup.err;
        auto connection = test::connectTestConnection();
        // These two rows tie the numbers together: 452234 is the start of 4522340001, and exchange
        // E6 has the area code 452, so number 2340003 of E6 is 4522340003 in the calls.
        connection->execute("insert into cdrhome.levels values('452234','E6')");
        connection->execute("insert into cdrhome.exg values('E6','452')");
        auto cug = test::connectCugServer();
        // The CUG server has no setup command to prepare it, so its database is made by hand and a
        // leftover one is removed first.
        cug->execute("drop database if exists cughome");
        cug->execute("create database cughome");
        cug->execute(
            "create table cughome.cugnumbers(type char(2),id varchar(15),exg varchar(10),member char(10),"
            "cat char(1),added_date date,removed_date date,stat char(3))");
        // Both members were added before January 2009 and have no removal date, which is why an
        // update for 2009-01 reports 2 records.
        cug->execute(
            "insert into cughome.cugnumbers values ('BG','G1','E6','4522340001','O','2008-05-01',NULL,'ACT'),"
            "('BG','G1','E6','4522340002','O','2008-05-01',NULL,'ACT')");
    }
    void TearDown() override {
        test::dropSystemDatabases();
        test::connectCugServer()->execute("drop database if exists cughome");
        CliFixture::TearDown();
    }

    // The month is passed on unchecked, so that the failure cases can hand over values such as
    // 2009-13.
    std::vector<std::string> updateCug(const std::string& month) const {
        return withServer({"update-cug", "--cug-host", cugServer.host, "--cug-port", std::to_string(cugServer.port),
                           "--cug-user", cugServer.user, "--month", month});
    }
    // A general filter file: number 2340003 of exchange E6 on the input cycle C.
    std::string writeFilter() const {
        // Opening the stream truncates the file, so calling this again gives the same single
        // record. Binary mode keeps the \r\n as written.
        fs::path path = home / "filter.txt";
        std::ofstream out(path, std::ios::binary);
        out << "SUBSCRIBER        E6    2340003  C\r\n";
        return path.string();
    }

    // Bound when the fixture is constructed, so SetUp and updateCug can both read it.
    const test::ServerParams& cugServer = test::testCugServer();
};

// Both updates have to run before make-cdr, since the build takes the marks from the tables they
// fill. One caller is a CUG member and the other is in the filter, so each row shows one kind of
// mark and lacks the other.
TEST_F(RefdataCliTest, BothUpdatesBeforeMakeCdrGiveTheMonthItsCycleAndCugMarks) {
    auto filtered = test::runTevra(withServer({"update-filter", "--type", "general", writeFilter()}), environment);
    ASSERT_EQ(filtered.exitCode, 0) << filtered.err;
    // The filter table is still empty after the setup, hence the line that there is nothing to
    // dump. The whole text is compared, so a changed or additional line fails the test.
    EXPECT_EQ(filtered.out,
              "Extracting Data\n1 Records Written\nFilter Table has No Data. Nothing To Dump\nFilter Table Truncated\n"
              "Area Code Added \n1 Records inserted into filter\n* * * S U C C E S S * * *\n");

    auto updated = test::runTevra(updateCug("2009-01"), environment);
    ASSERT_EQ(updated.exitCode, 0) << updated.err;
    EXPECT_EQ(updated.out, "Update Success. 2 Records Imported\n");

    auto connection = test::connectTestConnection();
    // The first call comes from CUG member 4522340001, the second from 4522340003, the number in
    // the filter file.
    connection->execute(
        "insert into raw.raw(date,time,calling_id,called_id,duration,units) values "
        "('2009-01-05','10:00:00','4522340001','04522340002',60,2),"
        "('2009-01-06','11:00:00','4522340003','0123456',5,1)");
    // Tasks 1-9 leave out task 11, the clean-up that a later test also runs alone.
    auto made =
        test::runTevra(withServer({"make-cdr", "--month", "JAN", "--year", "2009", "--tasks", "1-9"}), environment);
    ASSERT_EQ(made.exitCode, 0) << made.err << made.out;
    DbRecordset rs;
    // A NULL mark is read as '-', so a missing mark is visible in the joined text, and the
    // ordering makes the result comparable as a list.
    rs.open("select calling_id, ifnull(cug,'-'), ifnull(cugid,'-'), ifnull(cyc,'-') from cdr.jan09 order by calling_id",
            connection.get());
    std::vector<std::string> marks;
    for (; !rs.eof(); rs.moveNext()) {
        marks.push_back(rs.field(0).text() + " " + rs.field(1).text() + " " + rs.field(2).text() + " " +
                        rs.field(3).text());
    }
    // The filter file gave 2340003 the cycle C, and the built row carries B. The CUG member has no
    // filter entry, so its cycle stays unset.
    EXPECT_EQ(marks, (std::vector<std::string>{"4522340001 BG G1 -", "4522340003 - - B"}));
}

// A source emptied by mistake would empty cdrhome.cug: refused, unless asked for.
TEST_F(RefdataCliTest, CugUpdateEmptiesTheTableOnlyWhenAllowed) {
    // This first update puts two rows into cdrhome.cug; without them there would be nothing for
    // the refusal to protect.
    ASSERT_EQ(test::runTevra(updateCug("2009-01"), environment).exitCode, 0);
    test::connectCugServer()->execute("truncate table cughome.cugnumbers");
    auto connection = test::connectTestConnection();
    // Opens a new recordset on each call, so it sees what the command run in between did to the
    // table.
    auto count = [&] {
        DbRecordset rs;
        rs.open("select count(*) from cdrhome.cug", connection.get());
        return rs.field(0).text();
    };
    auto refused = test::runTevra(updateCug("2009-01"), environment);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.out, "");
    // The 2 in the message is the row count left by the first update, and the count below confirms
    // that those rows are still there.
    EXPECT_EQ(refused.err,
              "The CUG server gives no members for 2009-01, and cdrhome.cug holds 2 rows: the update would leave it "
              "empty. To empty it on purpose, tick \"Allow an Empty Table\" (update-cug --allow-empty).\nNothing was "
              "changed: cdrhome.cug keeps its previous rows.\n");
    EXPECT_EQ(count(), "2");

    std::vector<std::string> allowed = updateCug("2009-01");
    // Kept copies are named by the second: the first update's copy may have this one's name.
    allowed.insert(allowed.end(), {"--allow-empty", "--no-keep"});
    auto emptied = test::runTevra(allowed, environment);
    EXPECT_EQ(emptied.exitCode, 0) << emptied.err;
    EXPECT_EQ(emptied.out, "Update Success. 0 Records Imported\n");
    EXPECT_EQ(count(), "0");
}

// On a terminal each update shows its step live on stderr; stdout is the same lines.
TEST_F(RefdataCliTest, TerminalShowsTheUpdatesWhileTheyRun) {
    auto filtered =
        test::runTevraOnTerminal(withServer({"update-filter", "--type", "general", writeFilter()}), environment);
    ASSERT_EQ(filtered.exitCode, 0) << filtered.err;
    // Just the first line is compared here, as the complete text of this update is checked in the
    // first test.
    EXPECT_EQ(filtered.out.substr(0, filtered.out.find('\n')), "Extracting Data");
    // The carriage return goes to the start of the line and ESC [K erases it, so each redraw
    // replaces the previous one.
    EXPECT_NE(filtered.err.find("\r\x1b[KExtracting Data  00:00"), std::string::npos) << filtered.err;
    // The erase sequence is four bytes long: carriage return, ESC, [ and K. Finding it at the very
    // end means no progress text was drawn after it.
    EXPECT_EQ(filtered.err.substr(filtered.err.size() - 4), "\r\x1b[K") << "erased at the end";

    auto updated = test::runTevraOnTerminal(updateCug("2009-01"), environment);
    ASSERT_EQ(updated.exitCode, 0) << updated.err;
    EXPECT_EQ(updated.out, "Update Success. 2 Records Imported\n");
    EXPECT_NE(updated.err.find("\r\x1b[KUpdating cdrhome.cug from " + cugServer.host + "  00:00"), std::string::npos)
        << updated.err;
}

TEST_F(RefdataCliTest, FailuresAndBadArgumentsSayWhatAndExitAccordingly) {
    // The environment of a case holds only what differs from the fixture's, and errPart is a piece
    // of the message rather than the whole of it.
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::map<std::string, std::string> environment;
        int exitCode;
        std::string errPart;
    };
    // Exit code 2 stands for arguments that are refused, 1 for a run that fails on its way: the
    // month 2009-13 gives 2, a wrong password gives 1. An empty file name is a usage error, while
    // a name that cannot be opened is a failure.
    const Case cases[] = {
        {"month that is not a month", updateCug("2009-13"), {}, 2, "'2009-13' is not a month"},
        {"month as a name", updateCug("JAN-2009"), {}, 2, "'JAN-2009' is not a month"},
        {"wrong CUG password", updateCug("2009-01"), {{"TEVRA_CUG_PASSWORD", "wrong"}}, 1, "Access denied"},
        {"no CUG password", updateCug("2009-01"), {{"TEVRA_CUG_PASSWORD", ""}}, 1, "TEVRA_CUG_PASSWORD"},
        {"filter type", withServer({"update-filter", "--type", "monthly", "x.txt"}), {}, 2, "'monthly'"},
        {"no filter file",
         withServer({"update-filter", "--type", "general", ""}),
         {},
         2,
         "Please Select Input Data File"},
        {"filter file missing",
         withServer({"update-filter", "--type", "special", "/nonexistent/f.txt"}),
         {},
         1,
         "Cannot open the filter file /nonexistent/f.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy for each case, so that a wrong or removed password does not carry over into the
        // next one.
        auto environmentOfCase = environment;
        for (const auto& [name, value] : c.environment) environmentOfCase[name] = value;
        // An empty value removes the variable.
        auto result = test::runTevra(c.args, environmentOfCase);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.out << result.err;
        EXPECT_NE(result.err.find(c.errPart), std::string::npos) << result.err;
    }
    auto failed = test::runTevra(withServer({"update-filter", "--type", "special", "/nonexistent/f.txt"}), environment);
    // Takes the last line: searching back from size - 2 steps over the final newline. For "a\nb\n"
    // the search starts at index 2, finds the newline at 1 and leaves "b\n".
    EXPECT_EQ(failed.out.substr(failed.out.rfind('\n', failed.out.size() - 2) + 1), "* * * F A I L U R E * * *\n");
}

}  // namespace
}  // namespace tevra

namespace tevra {
namespace {

// An engine whose rows are not in the server's own files: FEDERATED over a table of
// another database when the server can load it, else MERGE over one, which stands in.
std::string linkToRemote(DbConnection& connection, const std::string& table, const std::string& remote) {
    try {
        connection.execute("install soname 'ha_federatedx'");
    } catch (const DbException&) {
        // Installed already, or not there: the check below decides.
    }
    DbRecordset engines;
    // A server can list an engine it has disabled; support<>'NO' leaves that one out.
    engines.open("select count(*) from information_schema.engines where engine='FEDERATED' and support<>'NO'",
                 &connection);
    const bool federated = engines.field(0).toInt() > 0;
    engines.close();
    connection.execute("drop table if exists " + remote);
    // The rows are copied before the original is dropped, which frees its name for the linked
    // table. The copy is MyISAM because a MERGE table can only be laid over MyISAM tables.
    connection.execute("create table " + remote + " engine=MyISAM select * from " + table);
    connection.execute("drop table " + table);
    // The columns and keys of the table, without its table options.
    DbRecordset created;
    created.open("show create table " + remote, &connection);
    const std::string definition = created.field(1).text();
    created.close();
    // Cuts from the first opening bracket to the last closing one, so brackets inside, as in
    // int(6), do no harm: "CREATE TABLE `t` (`a` int(6)) ENGINE=MyISAM" gives "(`a` int(6))". It
    // is read from the copy because a MERGE table must match the table beneath it.
    const std::string columns =
        definition.substr(definition.find('('), definition.rfind(')') - definition.find('(') + 1);
    if (federated) {
        const test::ServerParams& server = test::testServer();
        // The connection string wants database and table separated by a slash: remote.raw has its
        // dot at 6 and becomes remote/raw.
        const std::size_t dot = remote.find('.');
        connection.execute("create table " + table + columns + " engine=FEDERATED connection='mysql://" + server.user +
                           ":" + server.password + "@" + server.host + ":" + std::to_string(server.port) + "/" +
                           remote.substr(0, dot) + "/" + remote.substr(dot + 1) + "'");
        return "FEDERATED";
    }
    connection.execute("create table " + table + columns + " engine=MERGE union=(" + remote + ")");
    // The server reports a MERGE table under this name, and the caller looks for the returned name
    // in the error message.
    return "MRG_MyISAM";
}

// A fingerprint to compare before and after a run: the table names of the three databases show a
// table added or dropped, the checksum shows changed rows in the remote table. Other tables are
// compared by name only.
std::string tablesAndRows(DbConnection& connection, const std::string& remote) {
    DbRecordset rs;
    std::string text;
    rs.open(
        "select concat(table_schema,'.',table_name) from information_schema.tables where table_schema in "
        "('cdr','raw','cdrhome') order by 1",
        &connection);
    for (; !rs.eof(); rs.moveNext()) text += rs.field(0).text() + " ";
    rs.close();
    rs.open("checksum table " + remote, &connection);
    return text + "| " + rs.field(1).text();
}

// Each run that copies, swaps or clears tables first checks their engines: one that
// keeps its rows elsewhere is named with its engine, and nothing at all is changed.
TEST_F(RefdataCliTest, RunsRefuseATableOnAnEngineThatIsNotLocal) {
    auto connection = test::connectTestConnection();
    connection->execute(
        "insert into raw.raw(date,time,calling_id,called_id,duration,units) values"
        "('2009-01-05','10:00:00','4522340001','0123456',60,2),"
        "('2009-01-06','11:00:00','4522340002','212345',5,1)");
    connection->execute("insert into cdrhome.filter values('E6','4522340003','M')");
    connection->execute("insert into cdrhome.cug values('BG','E6','G1','4522340001','O',3)");
    connection->execute("create database if not exists remote");
    // The special services case needs a month table, and no build in this test gets far enough to
    // make one.
    connection->execute("create table cdr.jan09 engine=MyISAM select * from raw.raw");
    struct Case {
        const char* name;
        std::string table;
        std::vector<std::string> args;
    };
    // Each case names the table to be moved and a command that uses it. The import is given the
    // filter file, whose contents do not matter because the engine is what must stop the run.
    const Case cases[] = {
        {"the month's build", "raw.raw",
         withServer({"make-cdr", "--month", "JAN", "--year", "2009", "--tasks", "1-11"})},
        {"the clean-up alone", "raw.raw",
         withServer({"make-cdr", "--month", "JAN", "--year", "2009", "--tasks", "11"})},
        {"a reference table of the build", "cdrhome.levels",
         withServer({"make-cdr", "--month", "JAN", "--year", "2009", "--tasks", "1-5"})},
        {"the special services reports", "cdr.jan09",
         withServer({"special-services", "--month", "JAN", "--year", "2009"})},
        {"the filter update", "cdrhome.filter", withServer({"update-filter", "--type", "general", writeFilter()})},
        {"the CUG update", "cdrhome.cug", updateCug("2009-01")},
        {"an import into raw.raw", "raw.raw",
         withServer({"import", "--table", "raw.raw", "--columns", "date,time,calling_id,called_id,duration,units",
                     writeFilter()})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Keeps the table's own name in the other database: cdr.jan09 becomes remote.jan09.
        const std::string remote = "remote." + c.table.substr(c.table.find('.') + 1);
        const std::string engine = linkToRemote(*connection, c.table, remote);
        // Taken after the move, since the move itself changes the tables.
        const std::string before = tablesAndRows(*connection, remote);
        auto result = test::runTevra(c.args, environment);
        EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
        EXPECT_NE(result.err.find("The table " + c.table + " is on the storage engine " + engine +
                                  ", which does not keep its rows in this server's own files."),
                  std::string::npos)
            << result.err;
        EXPECT_NE(result.err.find("Nothing was changed."), std::string::npos) << result.err;
        EXPECT_EQ(tablesAndRows(*connection, remote), before);
        // Dropping the linked table removes only the link; the rows stay in the remote table, and
        // the rename brings them back under the old name. The next case therefore starts with
        // local tables again, which matters as raw.raw is used more than once.
        connection->execute("drop table " + c.table);
        connection->execute("rename table " + remote + " to " + c.table);
    }
    connection->execute("drop database remote");
}

}  // namespace
}  // namespace tevra
