// What a second client, a kill or a pause at an exact statement does to the tables a
// run changes: `tevra` runs under the statement trap (support/statement_trap.c).

#include "support/cli_fixture.h"
#include "support/cli_runner.h"
#include "support/test_server.h"

#include "session/db.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace tevra {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The order must match the comma-separated fields that writeCalls writes: in
// 2009-01-05,10:00:00,4521230001,0123456,60,2 the third field is the caller, the fourth the number
// called, and the last two are 60 for duration and 2 for units.
constexpr const char* kSixColumns = "date,time,calling_id,called_id,duration,units";
// This text is looked for only to show that it is absent, so it has to stay the wording the
// program prints on success; with any other wording the check would pass whatever happened.
constexpr const char* kTasksCompletedLine = "Requested Tasks Completed";

// The program under test runs as a process of its own, while the tests arrange and read the tables
// through a separate session. A kill therefore ends only the program, and the tables can be read
// right afterwards just as it left them.
class IntegrityCliTest : public test::CliFixture {
protected:
    IntegrityCliTest() : CliFixture("tevra_integrity_cli_") {}
    // The base fixture comes first because the environment and server arguments used below are
    // inherited from it. The system databases are dropped before setup so that tables left by a
    // killed run of an earlier test cannot change the result. If setup fails, the ASSERT stops
    // here and the test body is not run.
    void SetUp() override {
        CliFixture::SetUp();
        test::dropSystemDatabases();
        auto setup = test::runTevra(withServer({"setup"}), environment);
        ASSERT_EQ(setup.exitCode, 0) << setup.err;
        connection = test::connectTestConnection();
        // These two rows let the identification steps find an exchange for the calls of
        // writeCalls: 4521230001 starts with the code 452123, and the tests expect E6 for it
        // wherever no special filter says otherwise.
        connection->execute("insert into cdrhome.levels(code,exg) values('452123','E6')");
        connection->execute("insert into cdrhome.exg(exg,lac) values('E6','452')");
    }
    void TearDown() override {
        // The pointer is still null when SetUp stopped at its ASSERT before connecting; reset
        // accepts that, so the databases are dropped in either case.
        connection.reset();
        test::dropSystemDatabases();
        CliFixture::TearDown();
    }

    // Returns the first field of the first row as text, which is why the counts in the tests are
    // compared with strings such as "3". A query without rows gives an empty string, the same as a
    // row whose first field is empty text.
    std::string value(const std::string& query) {
        DbRecordset rs;
        rs.open(query, connection.get());
        return rs.eof() ? std::string() : rs.field(0).text();
    }
    // Binary mode keeps each CR LF exactly as given. The stream is a temporary that closes at the
    // end of its statement, so the file is complete on disk before its path is handed to a run.
    std::string writeText(const std::string& name, const std::string& text) const {
        fs::path path = home / name;
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }
    // January: two calls of exchange E6, one of February.
    std::string writeCalls(const std::string& name = "morvil.txt") const {
        // The content is the same on every call and only the name differs. Tests rely on this: a
        // second file is the same import to the ledger. Of the three rows, two belong in
        // cdr.jan09, and 4521230003 is the one that stays in raw.raw once January is cleared.
        return writeText(name,
                         "2009-01-05,10:00:00,4521230001,0123456,60,2\r\n2009-01-06,11:00:00,4521230002,212345,5,1\r\n"
                         "2009-02-01,09:00:00,4521230003,0123456,7,1\r\n");
    }
    // Runs an import to its end under the statement trap. With an empty trap map no kill or pause
    // is asked for, so the same helper serves for the rerun. Extra options such as --again go
    // before the file name, which comes last.
    test::CliResult import(const std::string& file, std::map<std::string, std::string> trap = {},
                           std::vector<std::string> extra = {}) {
        std::vector<std::string> args{"import", "--table", "raw.raw", "--columns", kSixColumns};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back(file);
        // insert leaves a key that is already present alone, so a trap setting wins over a
        // variable of the same name in the environment.
        for (const auto& entry : environment) trap.insert(entry);
        return test::runTevraTrapped(withServer(args), trap);
    }
    // A user of the server with these rights on everything (password as given).
    void createUser(const std::string& name, const std::string& password, const std::string& rights) {
        // A user left by a test that stopped early would make the create fail, so it is dropped
        // first. The rights are not given here: a new user can do nothing until the grant below.
        connection->execute("drop user if exists '" + name + "'@'localhost'");
        connection->execute("create user '" + name + "'@'localhost' identified by '" + password + "'");
        // Only the server's root may grant: it answers on the socket, with the password the
        // server script keeps in the data folder.
        std::string socket;
        std::ifstream connectionFile(fs::path(server.dataDir) / "connection");
        // The prefix socket= is seven characters long, so substr(7) is the path behind it. If
        // several lines had the prefix, the last one would count.
        for (std::string line; std::getline(connectionFile, line);) {
            if (line.rfind("socket=", 0) == 0) socket = line.substr(7);
        }
        // The statement sits in double quotes inside a shell command, and the name in single
        // quotes inside the statement, so the name, the rights and the paths must hold no quotes,
        // spaces in paths or other characters the shell would interpret.
        std::string grant = "mariadb --defaults-file=" + (fs::path(server.dataDir) / "root.cnf").string() +
                            " --protocol=socket --socket=" + socket + " -e \"grant " + rights + " on *.* to '" + name +
                            "'@'localhost'\"";
        // A failed ASSERT in a helper returns from the helper only, not from the test. Callers
        // therefore wrap createUser in ASSERT_NO_FATAL_FAILURE, so that they do not go on with a
        // user that lacks its rights.
        ASSERT_EQ(std::system(grant.c_str()), 0) << grant;
    }
    // Merges the environment into the trap settings for runs started directly, with the same
    // precedence as in import: the trap's own entries are kept. The map is taken by value, so the
    // fixture's environment stays unchanged for the untrapped runs.
    std::map<std::string, std::string> with(std::map<std::string, std::string> trap) const {
        for (const auto& entry : environment) trap.insert(entry);
        return trap;
    }

    // It is opened at the end of SetUp, once setup has created the databases it reads. Tests also
    // use it to act as the second client while a run is paused.
    std::unique_ptr<DbConnection> connection;
};

// A general filter line: exchange in 19 to 24, number in 25 to 32, cycle in 34.
std::string filterLine(const std::string& number, char cycle) {
    // The columns add up as 18 spaces, then E6 and four spaces for 19 to 24, the number for 25 to
    // 32, a space in 33 and the cycle in 34. The number must therefore be exactly eight
    // characters, which is why callers pass "2123001 " with a trailing space.
    return std::string(18, ' ') + "E6    " + number + " " + cycle + "\r\n";
}

// The second run asks for the other filter type, so this also shows that general and special
// updates exclude each other. It has to be refused while the first is still held at its pause of
// three seconds.
TEST_F(IntegrityCliTest, SecondFilterUpdateIsRefusedAndTheFirstCompletes) {
    std::string file = writeText("filter.txt", filterLine("2123001 ", 'B') + filterLine("2123002 ", 'C'));
    auto first =
        test::startTevraTrapped(withServer({"update-filter", "--type", "general", file}),
                                with({{"SLEEP_BEFORE", "insert into cdrhome.filter_new"}, {"SLEEP_SECS", "3"}}));
    // The message shows that the first run has reached the trapped statement. Starting the second
    // run before that would leave it open which of the two came first.
    ASSERT_TRUE(first->waitForErr("statement trap: pausing", 20s)) << first->errSoFar();

    auto second = test::runTevra(withServer({"update-filter", "--type", "special", file}), environment);
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_NE(second.err.find("The filters are being updated by "), std::string::npos) << second.err;
    EXPECT_NE(second.err.find("(server connection "), std::string::npos) << second.err;
    EXPECT_EQ(second.out.find("S U C C E S S"), std::string::npos) << second.out;

    test::CliResult result;
    ASSERT_TRUE(first->finish(30s, result));
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // The file has two lines, so two rows show that the refused run neither removed nor added
    // anything.
    EXPECT_EQ(value("select count(*) from cdrhome.filter"), "2");
}

// The work table emptied under the update's feet: the new filter would hold no row.
TEST_F(IntegrityCliTest, FilterUpdateThatWouldLeaveNoRowsChangesNothing) {
    // This row stands for the filter in use before the update. Its number is not in the file, so
    // finding it alone at the end proves that the old filter was kept and not rebuilt.
    connection->execute("insert into cdrhome.filter values('E6','4521239999','M')");
    std::string file = writeText("filter.txt", filterLine("2123001 ", 'B'));
    auto run = test::startTevraTrapped(withServer({"update-filter", "--type", "general", file}),
                                       with({{"SLEEP_BEFORE", "insert into cdrhome.filter_new"}, {"SLEEP_SECS", "2"}}));
    // The work table must be emptied during the pause: by then the run has read its one line,
    // which the error message counts, but has not yet copied the work table into the new filter.
    ASSERT_TRUE(run->waitForErr("statement trap: pausing", 20s)) << run->errSoFar();
    connection->execute("truncate table cdrhome.filterx");
    test::CliResult result;
    ASSERT_TRUE(run->finish(30s, result));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("The new filter holds no rows, though 1 lines of"), std::string::npos) << result.err;
    EXPECT_EQ(value("select group_concat(dn) from cdrhome.filter"), "4521239999");
}

// No second update is needed here: the test's own session takes the named lock that update-cug
// asks for, which makes the connection id in the refusal known beforehand.
TEST_F(IntegrityCliTest, SecondCugUpdateIsRefusedNamingTheHolder) {
    auto holder = test::connectTestConnection();
    std::string id;
    {
        DbRecordset rs;
        // A timeout of 0 makes get_lock return at once. The lock belongs to the session, so holder
        // has to stay open until the refused run has ended. Reading connection_id in the same
        // query gives the number the message must show.
        rs.open("select connection_id(), get_lock('tevra.cdrhome.cug',0)", holder.get());
        id = rs.field(0).text();
    }
    const test::ServerParams& cug = test::testCugServer();
    // The password is added to a copy, so the fixture's environment stays as it is. It goes to the
    // program as a variable, while host, port and user are given as arguments.
    auto env = environment;
    env["TEVRA_CUG_PASSWORD"] = cug.password;
    auto refused = test::runTevra(withServer({"update-cug", "--cug-host", cug.host, "--cug-port",
                                              std::to_string(cug.port), "--cug-user", cug.user, "--month", "2009-01"}),
                                  env);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("cdrhome.cug is being updated by "), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("(server connection " + id + ")"), std::string::npos) << refused.err;
}

// Rows gone from the new table before it takes the old one's place: the old stays.
TEST_F(IntegrityCliTest, CugUpdateWithFewerRowsThanMembersReadChangesNothing) {
    const test::ServerParams& cug = test::testCugServer();
    auto source = test::connectCugServer();
    // A test that stopped at an ASSERT may have left this database on the CUG server, which the
    // fixture's own clean-up of the system databases is not relied on to remove.
    source->execute("drop database if exists cughome");
    source->execute("create database cughome");
    source->execute(
        "create table cughome.cugnumbers(type char(2),id varchar(15),exg varchar(10),member char(10),cat char(1),"
        "added_date date,removed_date date,stat char(3))");
    source->execute(
        "insert into cughome.cugnumbers values ('BG','G1','E6','4521230001','O','2008-05-01',NULL,'ACT'),"
        "('BG','G1','E6','4521230002','O','2008-05-01',NULL,'ACT')");
    // OLD is not among the source's members, so its id tells the old table from a new one at the
    // end of the test.
    connection->execute("insert into cdrhome.cug(type,id,exg,member) values('CX','OLD','E6','4521239999')");
    // The update of removed_date runs after the two members have been loaded into cug_new. Pausing
    // before it lets the delete below remove loaded rows, which gives the counts in the message: 0
    // rows held, 2 members read.
    auto env = with({{"SLEEP_BEFORE", "update cdrhome.cug_new set removed_date"}, {"SLEEP_SECS", "2"}});
    env["TEVRA_CUG_PASSWORD"] = cug.password;
    auto run = test::startTevraTrapped(
        withServer({"update-cug", "--cug-host", cug.host, "--cug-port", std::to_string(cug.port), "--cug-user",
                    cug.user, "--month", "2009-01", "--no-keep"}),
        env);
    ASSERT_TRUE(run->waitForErr("statement trap: pausing", 20s)) << run->errSoFar();
    connection->execute("delete from cdrhome.cug_new");
    test::CliResult result;
    ASSERT_TRUE(run->finish(30s, result));
    // The source is dropped as soon as the run has ended and before the checks, so a failed check
    // does not leave it behind.
    source->execute("drop database cughome");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("The new cdrhome.cug holds 0 rows of the 2 members read from the CUG server"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(value("select group_concat(id) from cdrhome.cug"), "OLD");
}

// Killed at each statement of the import, raw.raw holds the file whole or not at all,
// and the rerun neither doubles it nor loses it.
TEST_F(IntegrityCliTest, ImportKilledAtAnyStatementNeverDoublesTheFile) {
    // Each case kills one import and then runs the same import again without a trap. The two
    // together must end with three rows, whether the first run or the second put them there.
    struct Case {
        const char* name;
        const char* trap;
        const char* statement;
        const char* rowsAfterKill;
        // True from the rename on, since the rows are then in raw.raw and importing them again
        // would double them.
        bool rerunRefused;
    };
    // The cases follow the order of the import's statements: load the stage, write down the move,
    // rename, write the ledger row, forget the move. The count after the kill turns from 0 to 3 at
    // the rename, and so does the answer to the rerun.
    const Case cases[] = {
        {"before the stage is loaded", "KILL_BEFORE", "LOAD DATA", "0", false},
        {"after the stage is loaded", "KILL_AFTER", "LOAD DATA", "0", false},
        {"after the move is written down", "KILL_AFTER", "replace into cdrhome.raw_import_moves", "0", false},
        {"after the move", "KILL_AFTER", "rename table raw.raw to", "3", true},
        {"after the ledger row", "KILL_AFTER", "replace into cdrhome.raw_imports", "3", true},
        {"after the move is forgotten", "KILL_AFTER", "delete from cdrhome.raw_import_moves", "3", true},
    };
    for (const Case& c : cases) {
        connection->execute("truncate table raw.raw");
        // The ledger recognises a file by its content, and all cases import the same content.
        // Without dropping both tables, the rows of one case would make the first import of the
        // next be refused.
        connection->execute("drop table if exists cdrhome.raw_imports, cdrhome.raw_import_moves");
        std::string file = writeCalls();
        auto killed = import(file, {{c.trap, c.statement}});
        // A process ended by a signal is reported as 128 plus the signal's number, so SIGKILL,
        // number 9, gives 137. Any other code would mean that the trapped statement was never
        // reached.
        EXPECT_EQ(killed.exitCode, 128 + 9) << c.name << ": " << killed.err;
        EXPECT_EQ(value("select count(*) from raw.raw"), c.rowsAfterKill) << c.name;

        auto rerun = import(file);
        // In the case killed right after the rename, no ledger row had been written yet. The rerun
        // can still refuse with a date and a count of rows, because the move was written down
        // before the rename took place.
        if (c.rerunRefused) {
            EXPECT_EQ(rerun.exitCode, 1) << c.name;
            EXPECT_NE(rerun.err.find(file + " was imported into raw.raw on "), std::string::npos) << rerun.err;
            EXPECT_NE(rerun.err.find("(3 rows). Nothing was imported."), std::string::npos) << rerun.err;
        } else {
            EXPECT_EQ(rerun.exitCode, 0) << c.name << ": " << rerun.err;
            EXPECT_EQ(rerun.out, "3 Records Imported\nLines Read as Ending in CR LF\n") << c.name;
        }
        EXPECT_EQ(value("select count(*) from raw.raw"), "3") << c.name;
        EXPECT_EQ(value("select count(*) from information_schema.tables where table_name='raw_import'"), "0")
            << c.name << ": the stage is gone";
    }
}

// raw.raw emptied on purpose (or holding another month) and the month imported again:
// killed at any statement of --again and run again, raw.raw holds the file once. Until
// the rows are in, the earlier import's ledger row stays (a plain import is refused);
// once they are in, the rerun is refused once, saying so. Into an empty raw.raw the
// stage takes its place by a rename, otherwise its rows are inserted.
TEST_F(IntegrityCliTest, AgainKilledAtAnyStatementHoldsTheFileOnce) {
    // Every case has an import in the ledger whose rows are gone from raw.raw, then a killed
    // --again and a second --again. The flag moved decides what the second one must answer, and
    // rawEmpty which way the rows take into raw.raw.
    struct Case {
        const char* trap;
        const char* statement;
        bool moved;     // the rows went in before the kill
        bool rawEmpty;  // raw.raw held nothing before the import
    };
    // The rows with rawEmpty true go through the rename and the drop of raw_replaced; those with
    // false go through the insert and the drop of raw_import. In each group moved turns true at
    // the first kill after the rows went in, which is KILL_AFTER on the rename or on the insert.
    const Case cases[] = {
        {"KILL_BEFORE", "create table raw.raw_import", false, true},
        {"KILL_BEFORE", "LOAD DATA", false, true},
        {"KILL_AFTER", "LOAD DATA", false, true},
        {"KILL_BEFORE", "replace into cdrhome.raw_import_moves", false, true},
        {"KILL_AFTER", "replace into cdrhome.raw_import_moves", false, true},
        {"KILL_BEFORE", "rename table raw.raw to", false, true},
        {"KILL_AFTER", "rename table raw.raw to", true, true},
        {"KILL_BEFORE", "drop table raw.raw_replaced", true, true},
        {"KILL_AFTER", "drop table raw.raw_replaced", true, true},
        {"KILL_BEFORE", "replace into cdrhome.raw_imports", true, true},
        {"KILL_AFTER", "replace into cdrhome.raw_imports", true, true},
        {"KILL_BEFORE", "delete from cdrhome.raw_import_moves", true, true},
        {"KILL_AFTER", "replace into cdrhome.raw_import_moves", false, false},
        {"KILL_BEFORE", "insert into raw.raw select", false, false},
        {"KILL_AFTER", "insert into raw.raw select", true, false},
        {"KILL_BEFORE", "drop table raw.raw_import", true, false},
        {"KILL_AFTER", "drop table raw.raw_import", true, false},
        {"KILL_AFTER", "replace into cdrhome.raw_imports", true, false},
        {"KILL_BEFORE", "delete from cdrhome.raw_import_moves", true, false},
    };
    // group_concat joins the names of all rows it finds, so comparing the result with one path
    // also shows that there is just one such row in the ledger.
    const std::string ledgerFile = "select group_concat(file) from cdrhome.raw_imports where raw_before is null";
    // The pattern takes in January and February of 2009 but not the row of 2008-12-31 that some
    // cases add, so this counts only rows that came from the file.
    const std::string month = "select count(*) from raw.raw where date like '2009-0%'";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.trap) + " " + c.statement + (c.rawEmpty ? " into an empty raw.raw" : ""));
        connection->execute("truncate table raw.raw");
        connection->execute("drop table if exists cdrhome.raw_imports, cdrhome.raw_import_moves");
        const std::string first = writeCalls();
        // Importing and then truncating through the test's session leaves the ledger row in place
        // while raw.raw is empty, which is the state --again is meant for.
        ASSERT_EQ(import(first).exitCode, 0);
        connection->execute("truncate table raw.raw");
        // One row of another month is enough to keep the stage from taking raw.raw's place, so
        // these cases go through the insert.
        if (!c.rawEmpty) connection->execute("insert into raw.raw(date,calling_id) values('2008-12-31','4529990001')");

        // The content is that of the first file and only the name is new. The name found in the
        // ledger therefore tells which of the two imports its row stands for.
        const std::string again = writeCalls("again.txt");
        auto killed = import(again, {{c.trap, c.statement}}, {"--again"});
        ASSERT_EQ(killed.exitCode, 128 + 9) << killed.err;
        EXPECT_EQ(value(month), c.moved ? "3" : "0");
        // Nothing has gone in yet, so the earlier import must still protect against an import
        // without --again. That refused run happens between the kill and the rerun, and it must
        // leave both the rows and the ledger as they were.
        if (!c.moved) {
            auto plain = import(first);
            EXPECT_EQ(plain.exitCode, 1) << "the earlier import is still in the ledger";
            EXPECT_NE(plain.err.find(first + " was imported into raw.raw on "), std::string::npos) << plain.err;
            EXPECT_EQ(value(month), "0");
            EXPECT_EQ(value(ledgerFile), first);
        }

        auto rerun = import(again, {}, {"--again"});
        // Even --again is refused here, because the user cannot know that the killed run had
        // already put its rows in. Obeying would give six rows.
        if (c.moved) {
            EXPECT_EQ(rerun.exitCode, 1);
            // The time and the user are read back from the ledger, as the test cannot know them
            // beforehand. The whole text is compared, so any other message on the error stream
            // would fail the case.
            EXPECT_EQ(rerun.err, again + " was imported into raw.raw on " +
                                     value("select imported from cdrhome.raw_imports") + " by " +
                                     value("select user from cdrhome.raw_imports") +
                                     " (3 rows). Nothing was imported. That import was cut short after its rows went "
                                     "into raw.raw; it is complete.\n");
        } else {
            EXPECT_EQ(rerun.exitCode, 0) << rerun.err;
        }
        EXPECT_EQ(value(month), "3");
        // Three rows come from the file; the fourth is the row of 2008-12-31, which an import into
        // a filled raw.raw must not lose.
        EXPECT_EQ(value("select count(*) from raw.raw"), c.rawEmpty ? "3" : "4");
        EXPECT_EQ(value(ledgerFile), again);
        EXPECT_EQ(value("select count(*) from cdrhome.raw_import_moves"), "0");
        // The one table left is raw.raw itself, so neither the stage nor the replaced table
        // remains.
        EXPECT_EQ(value("select count(*) from information_schema.tables where table_schema='raw'"), "1");

        // Told once: the next --again is the user's own word.
        EXPECT_EQ(import(first).exitCode, 1);
        // The cut-short import has been reported once, so this --again is carried out and adds
        // three rows to the three already there.
        EXPECT_EQ(import(again, {}, {"--again"}).exitCode, 0);
        EXPECT_EQ(value(month), "6");
    }
}

// Into an empty raw.raw the stage becomes raw.raw: the table is made as before, and
// rows another client writes into raw.raw while the import runs are kept.
TEST_F(IntegrityCliTest, TheStageThatBecomesRawIsMadeLikeItAndKeepsWritesOfOthers) {
    // Joins the storage options of raw.raw with its complete create statement, which is the second
    // column of show create table. Comparing the text before and after an import shows a lost
    // index or a changed engine, row format or collation.
    auto layout = [this] {
        std::string text = value(
            "select concat_ws('|',engine,row_format,create_options,table_collation) from "
            "information_schema.tables where table_schema='raw' and table_name='raw'");
        DbRecordset rs;
        rs.open("show create table raw.raw", connection.get());
        return text + "|" + rs.field(1).text();
    };
    // With an index that is added here, raw.raw is no longer what setup made. A stage built from a
    // fixed definition instead of from the table itself would lose the index and fail the
    // comparison.
    connection->execute("alter table raw.raw add index calling (calling_id)");
    const std::string before = layout();
    ASSERT_EQ(import(writeCalls()).exitCode, 0);
    EXPECT_EQ(layout(), before);
    EXPECT_EQ(value("select count(*) from raw.raw"), "3");

    // A write of another client after the import found raw.raw empty lands in the
    // table the stage replaces, and is put into the new raw.raw.
    connection->execute("truncate table raw.raw");
    // --again is needed because the same content was imported a few lines above. At the pause the
    // run has already chosen the rename, so the insert below reaches a raw.raw that is about to be
    // replaced.
    auto paused = test::startTevraTrapped(
        withServer({"import", "--table", "raw.raw", "--columns", kSixColumns, "--again", writeCalls()}),
        with({{"SLEEP_BEFORE", "rename table raw.raw to"}, {"SLEEP_SECS", "2"}}));
    ASSERT_TRUE(paused->waitForErr("statement trap: pausing", 20s)) << paused->errSoFar();
    connection->execute("insert into raw.raw(date,calling_id) values('2009-03-01','4529990001')");
    test::CliResult result;
    ASSERT_TRUE(paused->finish(30s, result));
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // Three rows of the file and one of the other client. The next check makes sure that the other
    // client's row is there once and not twice.
    EXPECT_EQ(value("select count(*) from raw.raw"), "4");
    EXPECT_EQ(value("select count(*) from raw.raw where calling_id='4529990001'"), "1");
    EXPECT_EQ(value("select count(*) from information_schema.tables where table_schema='raw'"), "1");
    EXPECT_EQ(layout(), before);
}

// The table an import replaced, left with rows by a kill: another client's rows that
// may or may not be in raw.raw already. Nobody can tell, so the next import refuses.
TEST_F(IntegrityCliTest, AReplacedRawWithRowsIsNamedAndStopsTheImport) {
    // The name alone marks the table as one left by an import, so creating it by hand with one row
    // gives the same state as a kill at that point.
    connection->execute("create table raw.raw_replaced like raw.raw");
    connection->execute("insert into raw.raw_replaced(date,calling_id) values('2009-03-01','4529990001')");
    // check-tables and the refused import must give the same advice, so the text is kept once: the
    // first prints it behind the database and table names, the second follows it with "Nothing was
    // changed."
    const std::string named =
        "raw.raw_replaced (1 rows) is the raw.raw an interrupted import replaced; another client wrote these rows "
        "into raw.raw just before. Check whether they are in raw.raw; if they are not, insert into raw.raw select * "
        "from raw.raw_replaced; then drop table raw.raw_replaced.";
    auto checked = test::runTevra(withServer({"check-tables"}), environment);
    EXPECT_NE(checked.out.find("\traw\traw_replaced\t\t" + named), std::string::npos) << checked.out;
    auto refused = import(writeCalls());
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err, named + " Nothing was changed.\n");
    // Both counts are checked because the refusal must come before anything is written: no row of
    // the file in raw.raw, and the other client's row still where it was.
    EXPECT_EQ(value("select count(*) from raw.raw"), "0");
    EXPECT_EQ(value("select count(*) from raw.raw_replaced"), "1");
}

// A user who may not rename tables gets the rows inserted into the empty raw.raw.
TEST_F(IntegrityCliTest, WithoutTheRightToRenameTheRowsAreInserted) {
    // The list leaves out alter, which the server asks for on a table that is to be renamed.
    // Create and drop are there, so the stage itself can still be made and removed.
    ASSERT_NO_FATAL_FAILURE(createUser("tevra_norename", "norename", "select,insert,update,delete,create,drop,index"));
    auto env = environment;
    env["TEVRA_PASSWORD"] = "norename";
    // The arguments are spelled out instead of taken from withServer, because the run must log in
    // as the limited user and not as the fixture's.
    auto run = test::runTevra({"import", "--host", server.host, "--port", std::to_string(server.port), "--user",
                               "tevra_norename", "--table", "raw.raw", "--columns", kSixColumns, writeCalls()},
                              env);
    connection->execute("drop user 'tevra_norename'@'localhost'");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "3 Records Imported\nLines Read as Ending in CR LF\n");
    EXPECT_EQ(value("select count(*) from raw.raw"), "3");
    // The stage is gone after the insert too, so a run that cannot rename ends in the same state
    // as one that can: one table, three rows and one ledger row.
    EXPECT_EQ(value("select count(*) from information_schema.tables where table_schema='raw'"), "1");
    EXPECT_EQ(value("select count(*) from cdrhome.raw_imports"), "1");
}

// Killed before it dropped its copy, make-cdr leaves raw.raw identified beside the
// copy; raw.raw emptied on purpose then looks like a kill after raw.raw was emptied.
// The copy goes back, and the import stops there instead of putting the month in twice.
TEST_F(IntegrityCliTest, ACopyPutBackIntoAnEmptiedRawStopsTheImport) {
    ASSERT_EQ(import(writeCalls()).exitCode, 0);
    // The kill comes after raw.raw has its identified rows back and before the copy is dropped, so
    // both tables hold the three calls.
    auto killed = test::runTevraTrapped(withServer({"make-cdr", "--month", "JAN", "--year", "2009", "--tasks", "1-3"}),
                                        with({{"KILL_BEFORE", "drop table raw.rawexg"}}));
    ASSERT_EQ(killed.exitCode, 128 + 9) << killed.err;
    ASSERT_EQ(value("select count(*) from raw.rawexg"), "3");
    // The truncate goes straight to the server and not through the program, so nothing settles the
    // copy at this moment. The next import finds an empty raw.raw beside a full rawexg and cannot
    // tell this from a kill in the middle of the put-back.
    connection->execute("truncate table raw.raw");

    auto again = import(writeCalls(), {}, {"--again"});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_EQ(again.err,
              "raw.raw was empty, and the rows of raw.rawexg, left beside it by an interrupted make-cdr, were put back "
              "into it: raw.raw now holds 3 rows. Nothing was imported. If raw.raw had been emptied on purpose, empty "
              "it again; then import the file.\n");
    EXPECT_EQ(value("select count(*) from raw.raw"), "3");
    EXPECT_EQ(value("select count(*) from information_schema.tables where table_schema='raw'"), "1");

    // The copy was dropped when its rows went back, so this time an empty raw.raw has one meaning
    // only and the import goes through.
    connection->execute("truncate table raw.raw");
    auto imported = import(writeCalls(), {}, {"--again"});
    EXPECT_EQ(imported.exitCode, 0) << imported.err;
    EXPECT_EQ(value("select count(*) from raw.raw"), "3");
}

// The error names the new file, though it was the same content under the first name that went in.
// That shows the ledger compares contents and not names.
TEST_F(IntegrityCliTest, TheSameContentUnderAnotherNameIsRefusedUnlessAskedAgain) {
    ASSERT_EQ(import(writeCalls()).exitCode, 0);
    auto renamed = import(writeCalls("copy of morvil.txt"));
    EXPECT_EQ(renamed.exitCode, 1);
    EXPECT_NE(renamed.err.find("copy of morvil.txt was imported into raw.raw on "), std::string::npos) << renamed.err;
    EXPECT_NE(renamed.err.find(" by " + server.user + "@"), std::string::npos) << renamed.err;
    EXPECT_EQ(value("select count(*) from raw.raw"), "3");

    auto again = import(writeCalls("copy of morvil.txt"), {}, {"--again"});
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(value("select count(*) from raw.raw"), "6") << "asked for, the file is in twice";
}

// While each copy of raw.raw waits to be put back, another client writes raw.raw: its
// writes wait for the run and are kept.
TEST_F(IntegrityCliTest, WritesOfAnotherClientDuringEveryCopyAndSwapAreKept) {
    // The tasks are the rows given to --tasks. With specialFilter set, filter0 gets a row that
    // moves one caller to E7, so the rewriting by the special filter can be seen in the result.
    struct Case {
        const char* name;
        const char* tasks;
        bool specialFilter;
    };
    const Case cases[] = {
        {"special filter", "1", true},
        {"level 2", "2", false},
        {"row 11", "11", false},
    };
    for (const Case& c : cases) {
        connection->execute("truncate table raw.raw");
        connection->execute("truncate table cdrhome.filter0");
        connection->execute("drop table if exists cdr.jan09");
        connection->execute("drop table if exists cdrhome.raw_imports, cdrhome.raw_import_moves");
        if (c.specialFilter) connection->execute("insert into cdrhome.filter0 values('E7','4521230001')");
        ASSERT_EQ(import(writeCalls()).exitCode, 0);
        // Row 11 refuses to clear a month that has no table, so rows 1 to 4 build cdr.jan09 first.
        // The text is wrapped in a string because comparing two char pointers would compare
        // addresses.
        if (std::string(c.tasks) == "11") {
            auto built = test::runTevra(withServer({"make-cdr", "--month", "JAN", "--year", "2009", "--tasks", "1-4"}),
                                        environment);
            ASSERT_EQ(built.exitCode, 0) << built.err;
        }
        // Pausing before the truncate holds the run at the point where the copy is complete and
        // raw.raw is about to be emptied. A write let in now would miss the copy and be lost with
        // the old rows.
        auto run =
            test::startTevraTrapped(withServer({"make-cdr", "--month", "JAN", "--year", "2009", "--tasks", c.tasks}),
                                    with({{"SLEEP_BEFORE", "truncate table raw.raw"}, {"SLEEP_SECS", "2"}}));
        ASSERT_TRUE(run->waitForErr("statement trap: pausing", 20s)) << c.name << run->errSoFar();
        // Both writers are processes of their own because their statements wait for the run. Sent
        // through the test's own session they would block the test before it could collect the
        // run's result.
        test::StartedProgram writer(
            TEVRA_CLI, withServer({"query", "insert into raw.raw(date,calling_id) values('2009-03-01','4529990001')"}),
            environment);
        test::StartedProgram updater(
            TEVRA_CLI, withServer({"query", "update raw.raw set units=99 where calling_id='4521230003'"}), environment);
        test::CliResult result, written, updated;
        // The run is waited for first, since the writers can finish only after it lets go of
        // raw.raw.
        ASSERT_TRUE(run->finish(30s, result));
        ASSERT_TRUE(writer.finish(30s, written));
        ASSERT_TRUE(updater.finish(30s, updated));
        EXPECT_EQ(result.exitCode, 0) << c.name << ": " << result.err;
        EXPECT_EQ(written.exitCode, 0) << c.name << ": " << written.err;
        EXPECT_EQ(updated.exitCode, 0) << c.name << ": " << updated.err;
        EXPECT_EQ(value("select count(*) from raw.raw where calling_id='4529990001'"), "1") << c.name;
        // The updated call is the one of February, so it is still in raw.raw after row 11 has
        // cleared January. Its units were 1 in the file, and 99 shows that the update was not
        // undone by the put-back.
        EXPECT_EQ(value("select units from raw.raw where calling_id='4521230003'"), "99") << c.name;
        if (c.specialFilter) {
            EXPECT_EQ(value("select exg from raw.raw where calling_id='4521230001'"), "E7") << c.name;
        }
    }
}

// Killed after raw.raw was emptied for the put-back, the run leaves the whole copy;
// check-tables names it, and the next run puts it back and goes on.
TEST_F(IntegrityCliTest, KillBetweenEmptyingAndRefillingRawIsSettledByTheNextRun) {
    ASSERT_EQ(import(writeCalls()).exitCode, 0);
    auto built =
        test::runTevra(withServer({"make-cdr", "--month", "JAN", "--year", "2009", "--tasks", "1-4"}), environment);
    ASSERT_EQ(built.exitCode, 0) << built.err;

    // Row 11 copies the rows to keep, empties raw.raw and puts the copy back. A kill after the
    // truncate leaves raw.raw with 0 rows and rawnew with 1, the call of February; the two January
    // calls are already in cdr.jan09.
    auto killed = test::runTevraTrapped(withServer({"make-cdr", "--month", "JAN", "--year", "2009", "--tasks", "11"}),
                                        with({{"KILL_AFTER", "truncate table raw.raw"}}));
    EXPECT_EQ(killed.exitCode, 128 + 9) << killed.err;
    EXPECT_EQ(value("select count(*) from raw.raw"), "0");
    EXPECT_EQ(value("select count(*) from raw.rawnew"), "1");

    auto checked = test::runTevra(withServer({"check-tables"}), environment);
    EXPECT_NE(checked.out.find("raw\trawnew\t\tLeft by an interrupted run, raw.raw empty: the next make-cdr or import "
                               "puts its 1 rows back into raw.raw"),
              std::string::npos)
        << checked.out;

    auto rerun =
        test::runTevra(withServer({"make-cdr", "--month", "JAN", "--year", "2009", "--tasks", "11"}), environment);
    EXPECT_EQ(rerun.exitCode, 0) << rerun.err;
    // The result is the same as that of a run never interrupted: the February call once, and no
    // January call returned.
    EXPECT_EQ(value("select group_concat(calling_id) from raw.raw"), "4521230003");
    EXPECT_EQ(value("select count(*) from information_schema.tables where table_schema='raw'"), "1");
}

// A run killed after the month was cleared from raw.raw leaves nothing that blocks the
// next clean-up, which finds nothing more to clear.
TEST_F(IntegrityCliTest, KillAfterTheRowsWentBackLeavesNothingInTheWay) {
    ASSERT_EQ(import(writeCalls()).exitCode, 0);
    ASSERT_EQ(
        test::runTevra(withServer({"make-cdr", "--month", "JAN", "--year", "2009", "--tasks", "1-4"}), environment)
            .exitCode,
        0);
    // The kill comes one statement later than in the test before: raw.raw is filled again. Putting
    // the copy back once more would now double the February call.
    auto killed = test::runTevraTrapped(withServer({"make-cdr", "--month", "JAN", "--year", "2009", "--tasks", "11"}),
                                        with({{"KILL_AFTER", "insert into raw.raw select * from raw.rawnew"}}));
    EXPECT_EQ(killed.exitCode, 128 + 9);
    auto rerun =
        test::runTevra(withServer({"make-cdr", "--month", "JAN", "--year", "2009", "--tasks", "11"}), environment);
    EXPECT_EQ(rerun.exitCode, 0) << rerun.err;
    // One row and not two shows that the rerun took raw.raw as complete.
    EXPECT_EQ(value("select count(*) from raw.raw"), "1");
}

// With rows 1 to 9 the special filter and the levels rewrite raw.raw in one pass: a
// kill at any of its statements leaves raw.raw as it was, or emptied beside its whole
// copy, and the next run settles that and builds the month.
TEST_F(IntegrityCliTest, OnePassOfIdentificationKilledAtAnyStatementLeavesRawWhole) {
    // The two counts describe the state at the kill; at least one of the two tables must hold all
    // three rows in every case.
    struct Case {
        const char* statement;
        const char* rawRows;   // raw.raw right after the kill
        const char* copyRows;  // raw.rawexg right after the kill
    };
    // Traced through the pass: under the lock the copy exists but is empty, then it is filled,
    // then raw.raw is emptied, then it is filled from the copy. The counts go 3 and 0, 3 and 3, 0
    // and 3, 3 and 3.
    const Case cases[] = {
        {"lock tables raw.raw write", "3", "0"},
        {"insert into raw.rawexg select", "3", "3"},
        {"truncate table raw.raw", "0", "3"},
        {"insert into raw.raw select * from raw.rawexg", "3", "3"},
    };
    const std::vector<std::string> rowsOneToNine{"make-cdr", "--month", "JAN", "--year", "2009", "--tasks", "1-9"};
    // The group marking of rows 6 and 7 reads the members' full layout.
    connection->execute("drop table cdrhome.cug");
    connection->execute(
        "create table cdrhome.cug(type char(2),id varchar(15),exg varchar(10),member char(10),cat char(1),"
        "len int(1),added_date date,removed_date date,frp char(1))");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        connection->execute("truncate table raw.raw");
        connection->execute("drop table if exists cdr.jan09");
        connection->execute("drop table if exists cdrhome.raw_imports, cdrhome.raw_import_moves");
        connection->execute("truncate table cdrhome.filter0");
        // The special filter gives this caller E7 while its number would give E6, so the final
        // check can tell that both the filter and the levels were applied in the one pass.
        connection->execute("insert into cdrhome.filter0 values('E7','4521230001')");
        ASSERT_EQ(import(writeCalls()).exitCode, 0);

        auto killed = test::runTevraTrapped(withServer(rowsOneToNine), with({{"KILL_AFTER", c.statement}}));
        ASSERT_EQ(killed.exitCode, 128 + 9) << killed.err;
        EXPECT_EQ(value("select count(*) from raw.raw"), c.rawRows);
        EXPECT_EQ(value("select count(*) from raw.rawexg"), c.copyRows);

        auto rerun = test::runTevra(withServer(rowsOneToNine), environment);
        EXPECT_EQ(rerun.exitCode, 0) << rerun.err;
        // The rows are ordered inside group_concat because the server promises no order otherwise.
        // The February call has its exchange as well: identification covers all of raw.raw, not
        // only the month being built.
        EXPECT_EQ(value("select group_concat(concat(calling_id,':',exg) order by calling_id) from raw.raw"),
                  "4521230001:E7,4521230002:E6,4521230003:E6");
        EXPECT_EQ(value("select count(*) from cdr.jan09"), "2");
        EXPECT_EQ(value("select count(*) from information_schema.tables where table_schema='raw'"), "1");
    }
}

// Row 4 builds the month's table, so stopping at row 3 leaves the calls identified with nowhere
// else to be found. Clearing January now would lose its two calls, and the message counts just
// those two.
TEST_F(IntegrityCliTest, RowElevenWithoutTheMonthsTableClearsNothing) {
    ASSERT_EQ(import(writeCalls()).exitCode, 0);
    ASSERT_EQ(
        test::runTevra(withServer({"make-cdr", "--month", "JAN", "--year", "2009", "--tasks", "1-3"}), environment)
            .exitCode,
        0);
    auto run =
        test::runTevra(withServer({"make-cdr", "--month", "JAN", "--year", "2009", "--tasks", "11"}), environment);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("The table cdr.jan09 does not exist, and raw.raw holds 2 identified records of 2009-01"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(value("select count(*) from raw.raw"), "3");
}

// A kill after the month's table took its name, or while it was marked, leaves a table
// without its index or CUG marks: the next launch of the month names what it lacks and
// fails instead of saying "Requested Tasks Completed", check-tables names it, and the
// rows it names finish it.
TEST_F(IntegrityCliTest, AMonthTableLeftUnfinishedByAKillIsNamedUntilFinished) {
    // The text in lacks is expected both in the error of the next run and in the list of
    // check-tables. The rows in finish are then run to complete the table.
    struct Case {
        const char* statement;
        const char* lacks;
        const char* finish;
    };
    // After the rename the table has its rows but neither index nor marks, so it is finished from
    // row 5. At the first marking statement the index is already there, so row 6 is the place to
    // start.
    const Case cases[] = {
        {"rename table cdr.jan09_staging to cdr.jan09",
         "no index and no CUG marks: finish it with rows 5 to 10 (make-cdr --tasks 5-10)", "5-8"},
        {"update cdr.jan09 a, cdrhome.jan09_cug_bg_f b",
         "no CUG marks: finish it with rows 6 to 10 (make-cdr --tasks 6-10)", "6-8"},
    };
    // The group marking of rows 6 and 7 reads the members' full layout.
    connection->execute("drop table cdrhome.cug");
    connection->execute(
        "create table cdrhome.cug(type char(2),id varchar(15),exg varchar(10),member char(10),cat char(1),"
        "len int(1),added_date date,removed_date date,frp char(1))");
    // Both January callers are made members of the same group, so that a call from one to the
    // other can be marked.
    connection->execute(
        "insert into cdrhome.cug values('BG','G1','E6','4521230001','O',4,null,null,'F'),"
        "('BG','G1','E6','4521230002','O',4,null,null,'F')");
    auto makeCdr = [&](const char* tasks) {
        return withServer({"make-cdr", "--month", "JAN", "--year", "2009", "--tasks", tasks});
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        connection->execute("truncate table raw.raw");
        connection->execute("drop table if exists cdr.jan09");
        connection->execute("drop table if exists cdrhome.raw_imports");
        ASSERT_EQ(import(writeCalls()).exitCode, 0);
        // The file has this caller dial 0123456, a number outside the group. With the second
        // member as the number called, exactly one January call is inside the group, which gives
        // the single BG mark expected below.
        connection->execute("update raw.raw set called_id='4521230002' where calling_id='4521230001'");
        auto killed = test::runTevraTrapped(makeCdr("1-8"), with({{"KILL_AFTER", c.statement}}));
        ASSERT_EQ(killed.exitCode, 128 + 9) << killed.err;

        auto rerun = test::runTevra(makeCdr("1-8"), environment);
        EXPECT_EQ(rerun.exitCode, 1);
        // The whole error is compared: the usual refusal of a table that exists, extended by the
        // reason and by what is missing. The last step of the loop expects the same refusal
        // without that addition.
        EXPECT_EQ(rerun.err, std::string("The Table jan09 Already Exists. Can't Proceed: a run that built it was cut "
                                         "short, and it has ") +
                                 c.lacks + ".\n");
        EXPECT_EQ(rerun.out.find(kTasksCompletedLine), std::string::npos) << rerun.out;
        auto checked = test::runTevra(withServer({"check-tables"}), environment);
        EXPECT_NE(checked.out.find(std::string("\tcdr\tjan09\t\tMonth table with ") + c.lacks), std::string::npos)
            << checked.out;

        auto finished = test::runTevra(makeCdr(c.finish), environment);
        EXPECT_EQ(finished.exitCode, 0) << finished.err;
        // information_schema.statistics has one row for each column of an index, so 2 stands for
        // one index named cdr over two columns, not for two indexes.
        EXPECT_EQ(value("select count(*) from information_schema.statistics where table_schema='cdr' and "
                        "table_name='jan09' and index_name='cdr'"),
                  "2");
        EXPECT_EQ(value("select count(*) from cdr.jan09 where cug='BG'"), "1");
        // Rows 9 and 10 have not been run, yet the table is no longer listed: its index and its
        // marks are enough for it to count as finished.
        EXPECT_EQ(test::runTevra(withServer({"check-tables"}), environment).out.find("\tcdr\tjan09\t"),
                  std::string::npos);
        auto again = test::runTevra(makeCdr("1-8"), environment);
        EXPECT_EQ(again.err, "The Table jan09 Already Exists. Can't Proceed\n");
    }
}

// A kill before the copy of raw.raw is dropped leaves it beside the identified
// raw.raw; emptying raw.raw by a statement then settles it first, so that the month
// imported again is in once, not put back beside the copy's rows.
TEST_F(IntegrityCliTest, EmptyingRawAfterAKillDoesNotBringTheCopyBack) {
    ASSERT_EQ(import(writeCalls()).exitCode, 0);
    auto killed = test::runTevraTrapped(withServer({"make-cdr", "--month", "JAN", "--year", "2009", "--tasks", "1-4"}),
                                        with({{"KILL_BEFORE", "drop table raw.rawexg"}}));
    ASSERT_EQ(killed.exitCode, 128 + 9) << killed.err;
    ASSERT_EQ(value("select count(*) from raw.rawexg"), "3");
    // Here the truncate goes through the program's query command, which settles the leftover copy
    // first. In ACopyPutBackIntoAnEmptiedRawStopsTheImport it goes straight to the server, and the
    // copy comes back.
    auto emptied = test::runTevra(withServer({"query", "truncate table raw.raw"}), environment);
    EXPECT_EQ(emptied.exitCode, 0) << emptied.err;
    EXPECT_EQ(value("select count(*) from information_schema.tables where table_schema='raw'"), "1");
    // The first import is still in the ledger, so --again is needed. Three rows in the end show
    // that the copy's three were not added to them.
    ASSERT_EQ(import(writeCalls(), {}, {"--again"}).exitCode, 0);
    EXPECT_EQ(value("select count(*) from raw.raw"), "3");
}

// Every table an interrupted step leaves is named by check-tables with what becomes
// of it, and the step's next run clears it.
TEST_F(IntegrityCliTest, CheckTablesNamesEveryLeftover) {
    struct Case {
        const char* table;
        const char* message;
    };
    const Case cases[] = {
        {"raw.rawold", "The replaced raw.raw of an interrupted run: the next make-cdr or import drops it"},
        {"raw.rawexg", "Left by an interrupted run: the next make-cdr or import drops it"},
        {"raw.raw_import", "The stage of an interrupted import: the next import or make-cdr drops it"},
        {"raw.raw_replaced", "The empty raw.raw an interrupted import replaced: the next import or make-cdr drops it"},
        {"cdr.jan09_staging",
         "Month table left half built by an interrupted make-cdr: the next make-cdr of the month drops it"},
        {"cdrhome.filter_new", "Left by an interrupted filter update: the next update-filter drops it"},
        {"cdrhome.cug_replaced", "Left by an interrupted CUG update: the next update-cug drops it"},
    };
    // The leftovers are recognised by their names, so empty tables with the columns of raw.raw
    // will do. Being empty matters for raw_replaced: with rows in it, the import below would
    // refuse.
    for (const Case& c : cases) connection->execute(std::string("create table ") + c.table + " like raw.raw");
    auto checked = test::runTevra(withServer({"check-tables"}), environment);
    for (const Case& c : cases) {
        std::string table(c.table);
        std::size_t dot = table.find('.');
        // The name is split at its dot, as in raw.rawold into raw and rawold, to match the
        // tab-separated line with an empty field before the message.
        EXPECT_NE(checked.out.find("\t" + table.substr(0, dot) + "\t" + table.substr(dot + 1) + "\t\t" + c.message),
                  std::string::npos)
            << c.table << "\n"
            << checked.out;
    }
    ASSERT_EQ(import(writeCalls()).exitCode, 0);
    auto after = test::runTevra(withServer({"check-tables"}), environment);
    // Only the leftovers in raw are checked, since an import clears no others; the month's staging
    // table and those of the filter and CUG updates wait for their own commands. The tab after the
    // name keeps a longer name from matching.
    for (const char* gone : {"rawold", "rawexg", "raw_import", "raw_replaced"}) {
        EXPECT_EQ(after.out.find(std::string("\traw\t") + gone + "\t"), std::string::npos) << gone << after.out;
    }
}

// A user without the right to lock tables gets the statements in place, which lose
// no other client's write either.
TEST_F(IntegrityCliTest, WithoutTheRightToLockTheStepsRunInPlace) {
    // Each run must end with the same tables as one that may lock: January in cdr.jan09, the
    // February call identified in raw.raw, and no copy left over.
    struct Case {
        const char* tasks;
        const char* rights;
    };
    // Rows 1 to 9 take the one pass of identification where the rights allow it.
    const Case cases[] = {
        {"1-4,11", "select,insert,update,delete,create,drop,alter,index,create temporary tables"},
        {"1-9,11", "select,insert,update,delete,create,drop,alter,index,create temporary tables"},
        {"1-9,11", "select,insert,update,delete,create,drop,alter,index"},
    };
    // The group marking of rows 6 and 7 reads the members' full layout.
    connection->execute("drop table cdrhome.cug");
    connection->execute(
        "create table cdrhome.cug(type char(2),id varchar(15),exg varchar(10),member char(10),cat char(1),"
        "len int(1),added_date date,removed_date date,frp char(1))");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tasks) + " with " + c.rights);
        connection->execute("truncate table raw.raw");
        connection->execute("drop table if exists cdr.jan09");
        connection->execute("drop table if exists cdrhome.raw_imports, cdrhome.raw_import_moves");
        ASSERT_EQ(import(writeCalls()).exitCode, 0);
        // The user is made anew for each case and dropped after it, so that no right from the case
        // before remains.
        ASSERT_NO_FATAL_FAILURE(createUser("tevra_nolock", "nolock", c.rights));
        auto env = environment;
        env["TEVRA_PASSWORD"] = "nolock";
        auto run = test::runTevra({"make-cdr", "--host", server.host, "--port", std::to_string(server.port), "--user",
                                   "tevra_nolock", "--month", "JAN", "--year", "2009", "--tasks", c.tasks},
                                  env);
        connection->execute("drop user 'tevra_nolock'@'localhost'");
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
        EXPECT_EQ(value("select count(*) from cdr.jan09 where exg='E6'"), "2");
        EXPECT_EQ(value("select group_concat(calling_id) from raw.raw"), "4521230003");
        EXPECT_EQ(value("select exg from raw.raw"), "E6");
        EXPECT_EQ(value("select count(*) from information_schema.tables where table_schema='raw'"), "1");
    }
}

// A MyISAM raw.raw cut short by a server that stopped while writing it: the check
// names it in red with the repair, and --repair says what REPAIR TABLE found.
TEST_F(IntegrityCliTest, DamagedRawTableIsFoundAndRepaired) {
    ASSERT_EQ(import(writeCalls()).exitCode, 0);
    // The flush closes the table, so the server has written out its data and keeps no open handle
    // while the file is cut.
    connection->execute("flush tables raw.raw");
    // The data file is cut to 20 bytes, fewer than the three rows need. This works only where the
    // test runs on the server's machine and may write in its data folder.
    fs::resize_file(fs::path(value("select @@datadir")) / "raw" / "raw.MYD", 20);
    // The second flush makes the server open the table anew and meet the short file, not anything
    // it remembers of the table.
    connection->execute("flush tables raw.raw");

    auto checked = test::runTevra(withServer({"check-tables"}), environment);
    EXPECT_EQ(checked.exitCode, 1);
    EXPECT_NE(checked.out.find("raw\traw\t\tTable Damaged: "), std::string::npos) << checked.out;
    EXPECT_NE(checked.out.find("Repair it: tevra check-tables --repair (REPAIR TABLE raw.raw)"), std::string::npos)
        << checked.out;

    auto repaired = test::runTevra(withServer({"check-tables", "--repair"}), environment);
    EXPECT_NE(repaired.out.find("REPAIR TABLE raw.raw: "), std::string::npos) << repaired.out << repaired.err;
    // Only the damage is checked to be gone. How many rows survive a repair is not fixed, so no
    // count is expected.
    auto again = test::runTevra(withServer({"check-tables"}), environment);
    EXPECT_EQ(again.out.find("Table Damaged"), std::string::npos) << again.out;
}

// A user without the right to create anything is told so, never "Completed" or
// "Repair Success"; row 5 without the month's table fails the run.
TEST_F(IntegrityCliTest, FailuresAreNeverReportedAsSuccess) {
    // With the system databases gone, setup has everything to create, and a user without rights
    // must fail at each of them. The error lists all that is missing, not only the first.
    test::dropSystemDatabases();
    connection->execute("drop user if exists 'tevra_noright'@'localhost'");
    connection->execute("create user 'tevra_noright'@'localhost' identified by 'noright'");
    auto env = environment;
    env["TEVRA_PASSWORD"] = "noright";
    auto asUser = [&](std::vector<std::string> args) {
        // The connection options go in right after the command name, so args must hold at least
        // that one element.
        args.insert(args.begin() + 1,
                    {"--host", server.host, "--port", std::to_string(server.port), "--user", "tevra_noright"});
        return test::runTevra(args, env);
    };
    auto setup = asUser({"setup"});
    EXPECT_EQ(setup.exitCode, 1);
    EXPECT_EQ(setup.out.find("Completed"), std::string::npos) << setup.out;
    EXPECT_NE(setup.err.find("Setup could not create cdrhome, raw, cdr, raw.raw"), std::string::npos) << setup.err;

    auto repair = asUser({"check-tables", "--repair"});
    EXPECT_EQ(repair.exitCode, 1);
    // Both streams are joined so that the words of success are found missing wherever they might
    // be printed.
    EXPECT_EQ((repair.out + repair.err).find("Repair Success"), std::string::npos) << repair.out;
    EXPECT_NE(repair.err.find("System Databases Repair Incomplete"), std::string::npos) << repair.err;
    connection->execute("drop user 'tevra_noright'@'localhost'");

    // The fixture's own user sets the databases up again, so that the failure of row 5 below comes
    // from the missing month's table and not from missing rights.
    ASSERT_EQ(test::runTevra(withServer({"setup"}), environment).exitCode, 0);
    auto index =
        test::runTevra(withServer({"make-cdr", "--month", "JAN", "--year", "2009", "--tasks", "5"}), environment);
    EXPECT_EQ(index.exitCode, 1);
    EXPECT_NE(index.err.find("The Table jan09 does not exist, so it cannot be indexed"), std::string::npos)
        << index.err;
    EXPECT_EQ(index.out.find("Requested Tasks Completed"), std::string::npos) << index.out;
    // Not even the line of a step being executed may appear: the missing table has to be noticed
    // before the index statement is sent.
    EXPECT_EQ(index.out.find("\tExecuting\t"), std::string::npos) << index.out;
}

}  // namespace
}  // namespace tevra
