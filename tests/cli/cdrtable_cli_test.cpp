/*
 * Checks the import and make-cdr commands from the outside: the tests start the program as a
 * process on the test server and compare its exit code, stdout and stderr. SetUp builds the
 * databases that the runs read, and writeMonth supplies a two-line input file. Runs without a
 * terminal must keep progress off stderr while runs on a terminal must show it there, so both
 * kinds are tested. Exit code 0 means done, 1 a refused, failed or stopped run, and 2 arguments
 * that cannot be used.
 */
#include "support/cli_fixture.h"
#include "support/cli_runner.h"
#include "support/test_server.h"

#include "session/db.h"

#include <gtest/gtest.h>

#include <csignal>

#include <filesystem>
#include <fstream>
#include <regex>

namespace tevra {
namespace {

namespace fs = std::filesystem;

// tevra import and tevra make-cdr on the test server, each test with a home and work
// folder of its own and fresh system databases holding the tables a run reads.
class CdrTableCliTest : public test::CliFixture {
protected:
    CdrTableCliTest() : CliFixture("tevra_cdr_cli_") {}
    void SetUp() override {
        CliFixture::SetUp();
        test::dropSystemDatabases();
        // Local to SetUp: a test that needs SQL of its own opens another connection.
        auto connection = test::connectTestConnection();
        // The level 452123 is the first six digits of both calling numbers that writeMonth
        // produces, so identification gives those calls the exchange E6.
        for (const char* statement :
             {"create database cdrhome", "create database raw", "create database cdr",
              "create table raw.raw(`date` date,`time` time,`calling_id` varchar(10),`called_id` varchar(15),"
              "`duration` int(6) default '0',`units` int(6) default '0',`exg` varchar(8))",
              "create table cdrhome.exg(`exg` char(8) not null default '',`lac` char(5),primary key(`exg`))",
              "create table cdrhome.levels(`code` char(8) not null default '',`exg` char(8),primary key(`code`))",
              "create table cdrhome.filter0(`exg` varchar(10),`dn` varchar(10) primary key)",
              "insert into cdrhome.levels values('452123','E6')", "insert into cdrhome.exg values('E6','452')"}) {
            connection->execute(statement);
        }
    }
    void TearDown() override {
        test::dropSystemDatabases();
        CliFixture::TearDown();
    }

    // The file is opened in binary and its lines end in CR LF, which the import reports back and
    // the tests compare. Returns the path, ready to use as an argument.
    std::string writeMonth() const {
        fs::path path = home / "morvil.txt";
        std::ofstream out(path, std::ios::binary);
        out << "2009-01-05,10:00:00,4521230001,0123456,60,2\r\n2009-01-06,11:00:00,4521230002,212345,5,1\r\n";
        return path.string();
    }
};

TEST_F(CdrTableCliTest, ImportThenMakeTheMonthsTable) {
    // The lines have six fields and raw.raw has seven columns; exg is not named here, so the file
    // supplies nothing for it.
    auto imported = test::runTevra(withServer({"import", "--table", "raw.raw", "--columns",
                                               "date,time,calling_id,called_id,duration,units", writeMonth()}),
                                   environment);
    EXPECT_EQ(imported.exitCode, 0) << imported.err;
    EXPECT_EQ(imported.out, "2 Records Imported\nLines Read as Ending in CR LF\n");

    auto made =
        test::runTevra(withServer({"make-cdr", "--month", "JAN", "--year", "2009", "--tasks", "1-5"}), environment);
    EXPECT_EQ(made.exitCode, 0) << made.err;
    EXPECT_EQ(made.err, "") << "no terminal, no progress line";
    EXPECT_NE(made.out.find("Row\tTask\tStatus\tStart Time\tDuration\n"), std::string::npos) << made.out;
    // The line break before the number pins it to the start of a row, so that "4" cannot match the
    // end of a longer number.
    EXPECT_NE(made.out.find("\n4\tLaunching CDR Table\tCompleted\t"), std::string::npos) << made.out;
    // Row 9 lies outside the 1-5 asked for, yet it is still listed, as skipped.
    EXPECT_NE(made.out.find("\n9\tApply Filter\tSkipped\t"), std::string::npos) << made.out;
    // Picks the last line. The output ends in a line break, so the search for the one before
    // starts two characters from the end: in "a\nbc\n" it starts at 3, finds 1, and the text from
    // 2 on is "bc\n". With no earlier break, npos + 1 wraps to 0 and the whole output is compared.
    EXPECT_EQ(made.out.substr(made.out.rfind('\n', made.out.size() - 2) + 1), "Requested Tasks Completed\n");
    EXPECT_TRUE(fs::exists(home / "work" / "tevra.log"));

    auto again =
        test::runTevra(withServer({"make-cdr", "--month", "JAN", "--year", "2009", "--tasks", "1-5"}), environment);
    EXPECT_EQ(again.exitCode, 1) << "a script must not go on as if the month were built";
    EXPECT_EQ(again.err, "The Table jan09 Already Exists. Can't Proceed\n");
    // A refused run prints this closing line too, so it proves no success; the exit code and
    // stderr tell the runs apart.
    EXPECT_EQ(again.out.substr(again.out.rfind('\n', again.out.size() - 2) + 1), "Requested Tasks Completed\n");
}

// On a terminal the step that runs and its time stay live on one line of stderr,
// which is gone when the command is done; stdout is what a script reads.
TEST_F(CdrTableCliTest, TerminalShowsTheRunningStepAndItsTime) {
    auto imported =
        test::runTevraOnTerminal(withServer({"import", "--table", "raw.raw", "--columns",
                                             "date,time,calling_id,called_id,duration,units", writeMonth()}),
                                 environment);
    EXPECT_EQ(imported.exitCode, 0) << imported.err;
    EXPECT_EQ(imported.out, "2 Records Imported\nLines Read as Ending in CR LF\n");
    // "\r\x1b[K" goes back to the start of the line and erases it, so each drawing replaces the
    // one before. 00:00 is the clock at the first drawing.
    EXPECT_NE(imported.err.find("\r\x1b[KImporting " + (home / "morvil.txt").string() + " into raw.raw  00:00"),
              std::string::npos)
        << imported.err;

    auto made = test::runTevraOnTerminal(withServer({"make-cdr", "--month", "JAN", "--year", "2009", "--tasks", "1-5"}),
                                         environment);
    EXPECT_EQ(made.exitCode, 0) << made.err;
    // The first drawing of each step is looked for, at 00:00, so the check does not depend on how
    // long a step takes.
    for (const char* step :
         {"Level 1  Level 1 Analysis - Running  00:00", "Level 4  Inserting Records - Running  00:00",
          "Level 5  Indexing CDR Table - Running  00:00"}) {
        EXPECT_NE(made.err.find(std::string("\r\x1b[K") + step), std::string::npos) << step << "\n" << made.err;
    }
    // The four characters are the carriage return, escape, "[" and "K". With nothing after them,
    // no part of the live line is left on screen.
    EXPECT_EQ(made.err.substr(made.err.size() - 4), "\r\x1b[K") << "the line is erased at the end";
    EXPECT_EQ(made.out.substr(made.out.rfind('\n', made.out.size() - 2) + 1), "Requested Tasks Completed\n");

    auto again = test::runTevraOnTerminal(
        withServer({"make-cdr", "--month", "JAN", "--year", "2009", "--tasks", "1-4"}), environment);
    // The message first erases the live line and then takes its place. It ends in CR LF here and
    // in a bare line feed without a terminal, because the terminal adds the carriage return.
    EXPECT_NE(again.err.find("\r\x1b[KThe Table jan09 Already Exists. Can't Proceed\r\n"), std::string::npos)
        << "a message is printed on a line of its own: " << again.err;
}

// A step long enough for the line's clock shows what the server reports of it: the
// index build its stage.
TEST_F(CdrTableCliTest, TerminalShowsTheServersOwnProgressOfTheIndex) {
    // MariaDB's sequence table seq_1_to_2000000 yields two million rows, enough for the index
    // build to last. Sequence 42 becomes the number 4520000042. The exchange is filled in
    // directly, so the run can start at task 4 without the identification levels.
    test::connectTestConnection()->execute(
        "insert into raw.raw select '2009-01-05','10:00:00',concat('452',lpad(seq,7,'0')),'0123456',60,2,'E6' "
        "from raw.seq_1_to_2000000");
    auto made = test::runTevraOnTerminal(withServer({"make-cdr", "--month", "JAN", "--year", "2009", "--tasks", "4-5"}),
                                         environment);
    EXPECT_EQ(made.exitCode, 0) << made.err;
    // Which stage and percentage get drawn depends on timing, so either stage and any whole
    // percentage will do.
    EXPECT_TRUE(
        std::regex_search(made.err, std::regex("Level 5  Indexing CDR Table - Running  [0-9:]+  stage [12] of 2  "
                                               "[0-9]+ %")))
        << made.err;
}

TEST_F(CdrTableCliTest, FailedStatementEndsWithExitOne) {
    // The first level reads this table, so the run breaks at row 1.
    test::connectTestConnection()->execute("drop table cdrhome.levels");
    auto made = test::runTevra(withServer({"make-cdr", "--month", "JAN", "--year", "2009"}), environment);
    EXPECT_EQ(made.exitCode, 1);
    EXPECT_NE(made.err.find("levels"), std::string::npos) << made.err;
    // The failed row stays at "Executing" and the closing line is absent, unlike a run refused
    // because the month exists, which still prints it.
    EXPECT_NE(made.out.find("\n1\tExchange Identification Level(1/3)\tExecuting\t"), std::string::npos) << made.out;
    EXPECT_EQ(made.out.find("Requested Tasks Completed"), std::string::npos) << made.out;
}

// A level that waits (here for a lock another connection holds on raw.raw) is ended
// by the first Ctrl-C: the statement is cancelled and the run ends as stopped.
TEST_F(CdrTableCliTest, CtrlCDuringALevelCancelsItsStatement) {
    // The lock belongs to this session and lasts until it unlocks or disconnects, so holder has to
    // stay open while the command runs.
    auto holder = test::connectTestConnection();
    holder->execute("lock tables raw.raw write");
    test::StartedProgram made(TEVRA_CLI, withServer({"make-cdr", "--month", "JAN", "--year", "2009", "--tasks", "2-3"}),
                              environment);
    auto watcher = test::connectTestConnection();
    // Waits until the server shows the statement blocked on the table. A signal sent sooner could
    // reach the program before it has a statement to cancel.
    ASSERT_TRUE(test::waitForRunningStatement(*watcher, "%raw.raw%", std::chrono::seconds(20), "Waiting for table%"))
        << made.errSoFar();
    made.signal(SIGINT);
    test::CliResult result;
    // The program must end while the lock is still held; unlocking first would let the statement
    // finish and prove nothing about the cancel.
    ASSERT_TRUE(made.finish(std::chrono::seconds(15), result)) << "the lock is still held";
    holder->execute("unlock tables");
    EXPECT_EQ(result.exitCode, 1) << "a stopped run did not build the month";
    EXPECT_EQ(result.err, "") << "a stop, not a failure";
    // The run stopped inside the first level asked for: row 2 was under way and row 3 had not
    // begun.
    EXPECT_NE(result.out.find("\n2\tExchange Identification Level(2/3)\tExecuting\t"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("\n3\tExchange Identification Level(3/3)\tPending\t"), std::string::npos) << result.out;
    EXPECT_EQ(result.out.substr(result.out.rfind('\n', result.out.size() - 2) + 1), "Task cancelled by User\n");
}

TEST_F(CdrTableCliTest, BadChoicesAreUsageErrors) {
    // The task lists fail by going too far, by stray characters, or by naming no task at all. The
    // years 0000 and 2004 have the right form and are still refused, so more than the number of
    // digits is checked. The last case has a table name without its database.
    const std::vector<std::string> bad[] = {
        {"make-cdr", "--month", "JAN", "--year", "2009", "--tasks", "1-12"},
        {"make-cdr", "--month", "JAN", "--year", "2009", "--tasks", "1-8x"},
        {"make-cdr", "--month", "JAN", "--year", "2009", "--tasks", "1.5"},
        {"make-cdr", "--month", "JANUARY", "--year", "2009"},
        {"make-cdr", "--month", "JAN", "--year", "2009", "--tasks", ""},
        {"make-cdr", "--month", "JAN", "--year", "2009", "--tasks", ",,"},
        {"make-cdr", "--month", "JAN", "--year", "0000"},
        {"make-cdr", "--month", "JAN", "--year", "2004"},
        {"make-cdr", "--month", "JAN", "--year", "2009", "--dump", "Some Calls"},
        {"import", "--table", "rawraw", "x.txt"},
    };
    for (const auto& args : bad) {
        auto result = test::runTevra(withServer(args), environment);
        EXPECT_EQ(result.exitCode, 2) << args[args.size() - 1] << ": " << result.err;
        EXPECT_FALSE(result.err.empty());
    }
}

// A path the import cannot use is refused before the sign-in: no server answers on
// port 1, so reaching it would give a connection error instead.
TEST_F(CdrTableCliTest, ImportRefusesAPathItCannotUseBeforeSigningIn) {
    // The spaces at both ends matter, since this text is pasted into a shell command between other
    // words.
    const std::string noServer = " --host 127.0.0.1 --port 1 --user nobody --table raw.raw ";
    std::string tevra = TEVRA_CLI;
    struct Case {
        const char* name;
        std::string command;
        int exitCode;
        std::string err;
    };
    // The test does not create this folder. The shell command of the second case makes it, enters
    // it and removes it, so the program starts in a working folder that is gone.
    fs::path gone = home / "gone";
    const Case cases[] = {
        {"empty path", "'" + tevra + "' import" + noServer + "''", 2, "Please Select Input Text File\n"},
        {"working folder deleted",
         "mkdir '" + gone.string() + "' && cd '" + gone.string() + "' && rmdir '" + gone.string() + "' && '" + tevra +
             "' import" + noServer + "morvil.txt",
         1, "Cannot find the file morvil.txt from the working folder: No such file or directory\n"},
    };
    for (const Case& c : cases) {
        // The commands need a shell to change folder and delete it before the program starts. The
        // shell also turns the quotes '' of the first case into an empty argument.
        auto result = test::runProgram("/bin/sh", {"-c", c.command}, environment);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.name << ": " << result.err;
        EXPECT_EQ(result.err, c.err) << c.name;
    }
}

// An endless input ends the command at its first line, naming it; a file whose name
// holds a backslash is loaded, and the message of a missing one names it as given.
TEST_F(CdrTableCliTest, ImportOfAnEndlessFileOrOneWithABackslashInItsName) {
    const std::vector<std::string> load = {"import", "--table", "raw.raw", "--columns",
                                           "date,time,calling_id,called_id,duration,units"};
    // Appends the file after the options, so one argument list serves several files.
    auto withFile = [&](const std::string& file) {
        std::vector<std::string> args = withServer(load);
        args.push_back(file);
        return args;
    };
    auto endless = test::runTevra(withServer({"import", "--table", "cdrhome.levels", "/dev/zero"}), environment);
    EXPECT_EQ(endless.exitCode, 1);
    // /dev/zero holds no line break, so its first line would go on for good; a limit on line
    // length ends it. rfind from position 0 tests that the message starts this way and leaves the
    // limit itself open.
    EXPECT_EQ(endless.err.rfind("Line 1 of /dev/zero is longer than ", 0), 0u) << endless.err;
    // raw.raw takes only a file it can read twice (its content is remembered).
    auto intoRaw = test::runTevra(withFile("/dev/zero"), environment);
    EXPECT_EQ(intoRaw.exitCode, 1);
    EXPECT_EQ(intoRaw.err, "The file /dev/zero is not a regular file\n");

    // The doubled backslash is one character in the name. In an SQL string a backslash starts an
    // escape, so a path put into a statement as it stands would name another file.
    fs::path backslashed = home / "jan\\09.txt";
    fs::copy_file(writeMonth(), backslashed);
    auto imported = test::runTevra(withFile(backslashed.string()), environment);
    EXPECT_EQ(imported.exitCode, 0) << imported.err;
    EXPECT_EQ(imported.out, "2 Records Imported\nLines Read as Ending in CR LF\n");

    const std::string missing = (home / "feb\\09.txt").string();
    auto refused = test::runTevra(withFile(missing), environment);
    EXPECT_EQ(refused.exitCode, 1);
    // The name must come back with its one backslash neither dropped nor doubled.
    EXPECT_NE(refused.err.find("'" + missing + "'"), std::string::npos) << refused.err;
}

}  // namespace
}  // namespace tevra
