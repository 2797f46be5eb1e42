/*
 * Runs the export, import and query commands of tevra as separate processes and compares exit
 * codes, stdout, stderr and written files, mostly byte for byte. The tests share one table of two
 * rows, one filled and one with NULLs and a number too wide for its column, and vary the form and
 * the target of the output. One test feeds exported bytes back through the import; others drive
 * the commands into a full device, a closed pipe and bad arguments. Results go to one stream and
 * remarks to the other, so both are checked.
 */
#include "support/cli_fixture.h"
#include "support/cli_runner.h"
#include "support/test_server.h"

#include "session/db.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace tevra {
namespace {

namespace fs = std::filesystem;

// tevra export on the test server, with a home and work folder of its own and a table
// whose name needs quoting.
class DbToolsCliTest : public test::CliFixture {
protected:
    DbToolsCliTest() : CliFixture("tevra_dbtools_cli_") {}
    void SetUp() override {
        CliFixture::SetUp();
        auto connection = test::connectTestConnection();
        // int(3) sets a display width and not a limit, so the server stores 12345 whole. That
        // makes it the value the fixed-width export has to cut, while the CSV forms keep it.
        for (const char* statement :
             {"drop database if exists tevra_cli", "create database tevra_cli",
              "create table tevra_cli.`it's a;b`(calling varchar(15), units int(3), day date)",
              "insert into tevra_cli.`it's a;b` values('4521111111',7,'2009-01-05'),(NULL,12345,NULL)"}) {
            connection->execute(statement);
        }
    }
    void TearDown() override {
        test::connectTestConnection()->execute("drop database if exists tevra_cli");
        CliFixture::TearDown();
    }
};

TEST_F(DbToolsCliTest, FixedWidthIntoTheWorkFolderAndTheCutsOnStderr) {
    auto result = test::runTevra(withServer({"export", "--table", "tevra_cli.it's a;b"}), environment);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "2 Records Exported\n");
    EXPECT_EQ(result.err, "1 Value Cut to the Column Width (first: column units, row 2)\n");
    // Columns of 15, 3 and 10 characters, each followed by three spaces. Numbers stand to the
    // right, so 7 lands in position 21; 12345 keeps its last three digits, 345, and NULL becomes
    // blanks.
    EXPECT_EQ(readFile(home / "work" / "dataexport.txt"),
              "4521111111          7   2009-01-05   \r\n"
              "                  345                \r\n");
}

// On a terminal the export's step stays live until the count, which a script reads
// unchanged on stdout; the cut message follows on a line of its own.
TEST_F(DbToolsCliTest, TerminalShowsTheExportWhileItRuns) {
    auto result = test::runTevraOnTerminal(withServer({"export", "--table", "tevra_cli.it's a;b"}), environment);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "2 Records Exported\n");
    // rfind with position 0 tests for a prefix: stderr must begin with the step's line. The escape
    // sequence returns to the line's start and clears it, so that each update replaces the one
    // before.
    EXPECT_EQ(
        result.err.rfind(
            "\r\x1b[KExporting tevra_cli.it's a;b to " + (home / "work" / "dataexport.txt").string() + "  00:00", 0),
        0u)
        << result.err;
    // The last clearing sequence is followed directly by the cut message, so the progress line is
    // wiped before the message is written.
    EXPECT_EQ(result.err.substr(result.err.rfind("\r\x1b[K")),
              "\r\x1b[K1 Value Cut to the Column Width (first: column units, row 2)\r\n");
}

TEST_F(DbToolsCliTest, CsvOfChosenColumnsIntoAGivenFile) {
    fs::path out = home / "may.csv";
    // Asked for in the reverse of the table's order, and the file follows the request: units
    // first, then calling.
    auto result = test::runTevra(withServer({"export", "--table", "tevra_cli.it's a;b", "--columns", "units,calling",
                                             "--csv", "-o", out.string()}),
                                 environment);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    // No widths apply here, so 12345 stays whole and stderr has nothing to report. NULL is written
    // as \N.
    EXPECT_EQ(readFile(out), "7,4521111111\r\n12345,\\N\r\n");
}

// "-o -": the file's bytes on stdout and the count on stderr, no file named "-"; the
// import reads either form back when told which.
TEST_F(DbToolsCliTest, ExportToStdoutAndBackThroughTheImportInBothForms) {
    struct Case {
        const char* form;
        std::string bytes;
    };
    // The two forms differ in how they write NULL: \N in the first, the bare word NULL in the
    // second.
    const Case cases[] = {
        {"--csv", "4521111111,7,2009-01-05\r\n\\N,12345,\\N\r\n"},
        {"--csv-quoted", "4521111111,7,2009-01-05\r\nNULL,12345,NULL\r\n"},
    };
    auto connection = test::connectTestConnection();
    connection->execute("create table tevra_cli.back(calling varchar(15), units int, day date)");
    for (const Case& c : cases) {
        auto exported =
            test::runTevra(withServer({"export", "--table", "tevra_cli.it's a;b", c.form, "-o", "-"}), environment);
        EXPECT_EQ(exported.exitCode, 0) << c.form << exported.err;
        EXPECT_EQ(exported.out, c.bytes) << c.form;
        EXPECT_EQ(exported.err, "2 Records Exported\n") << c.form;
        EXPECT_FALSE(fs::exists("-") || fs::exists(home / "work" / "-")) << c.form;

        const fs::path file = home / "back.csv";
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the import opens it. Binary mode keeps the CR LF line ends as exported.
        std::ofstream(file, std::ios::binary) << exported.out;
        // Both cases load the same table; without this the second would read back the first one's
        // rows.
        connection->execute("truncate table tevra_cli.back");
        std::vector<std::string> import{"import", "--table", "tevra_cli.back", file.string()};
        // The import reads the \N form without being told, so only the quoted form is named.
        if (std::string(c.form) == "--csv-quoted") import.push_back(c.form);
        auto imported = test::runTevra(withServer(import), environment);
        EXPECT_EQ(imported.exitCode, 0) << c.form << imported.err;
        EXPECT_EQ(imported.out, "2 Records Imported\nLines Read as Ending in CR LF\n") << c.form;
        DbRecordset back;
        // concat_ws leaves out NULL arguments, which would shift the fields, so the two columns
        // that can be NULL here are turned into text first.
        back.open("select concat_ws('|',ifnull(calling,'NULL'),units,ifnull(day,'NULL')) from tevra_cli.back",
                  connection.get());
        EXPECT_EQ(back.field(0).text(), "4521111111|7|2009-01-05") << c.form;
        back.moveNext();
        EXPECT_EQ(back.field(0).text(), "NULL|12345|NULL") << c.form;
    }
}

// Data or messages that do not reach stdout make a failure that names the target; a
// reader that has gone ends the program quietly on SIGPIPE, as it ends cat.
TEST_F(DbToolsCliTest, AFullDiskIsAFailureAndAClosedPipeEndsQuietly) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string redirection;
        int exitCode;
        std::string errHas;  // empty: nothing about the write on stderr
    };
    // Three million rows are far more than a pipe buffers, so the program is still writing when
    // its reader has gone.
    const std::vector<std::string> bigQuery{"query", "select seq from tevra_cli.seq_1_to_3000000"};
    // In the third case the data goes to a real file and the count alone meets the full device. A
    // shell reports death by a signal as 128 plus its number. The FIFO case puts the command in
    // the background, and "wait $!" then returns the command's status instead of head's.
    const Case cases[] = {
        {"query's rows", bigQuery, ">/dev/full", 1, "Cannot write standard output: No space left on device\n"},
        {"export's data",
         {"export", "--table", "tevra_cli.it's a;b", "--csv", "-o", "-"},
         ">/dev/full",
         1,
         "Cannot write /dev/stdout: No space left on device\n"},
        {"export's count",
         {"export", "--table", "tevra_cli.it's a;b", "--csv", "-o", (home / "x.csv").string()},
         ">/dev/full",
         1,
         "Cannot write standard output: "},
        {"query into a closed pipe", bigQuery, "| head -c 1 >/dev/null", 128 + SIGPIPE, ""},
        // A pipe named with -o is a file of the command's: its reader gone is a failure.
        {"export into a FIFO whose reader has gone",
         {"export", "--table", "tevra_cli.seq_1_to_3000000", "--csv", "-o", (home / "fifo").string()},
         "& head -c 1 '" + (home / "fifo").string() + "' >/dev/null; wait $!",
         1,
         "Cannot write " + (home / "fifo").string() + ": Broken pipe\n"},
    };
    // Made before the loop, so that the last case opens a pipe and does not create an ordinary
    // file of that name.
    ASSERT_EQ(::mkfifo((home / "fifo").c_str(), 0600), 0);
    for (const Case& c : cases) {
        auto result = test::runTevraInShell(withServer(c.args), c.redirection, environment);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.name << ": " << result.err;
        const std::string& shown = c.errHas.empty() ? "Cannot write" : c.errHas;
        // Compares two truths: a case with errHas must show that text, and a case without it must
        // show no "Cannot write" at all.
        EXPECT_EQ(result.err.find(shown) != std::string::npos, !c.errHas.empty()) << c.name << ": " << result.err;
    }
}

TEST_F(DbToolsCliTest, RefusalsAndFailures) {
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string err;
    };
    // A malformed argument gives 2; a failure met while working, at the server or on the disk,
    // gives 1.
    const Case cases[] = {
        {{"export", "--table", "tevra_cli"}, 2, "--table: 'tevra_cli' is not DATABASE.TABLE\n"},
        {{"export", "--table", "tevra_cli.nothing"}, 1, "Table 'tevra_cli.nothing' doesn't exist\n"},
        {{"export", "--table", "tevra_cli.it's a;b", "--columns", "units,day,nothing"},
         1,
         "Unknown column 'nothing' in tevra_cli.it's a;b\n"},
        {{"export", "--table", "tevra_cli.it's a;b", "-o", "/dev/full"},
         1,
         "Cannot write /dev/full: No space left on device\n"},
    };
    for (const Case& c : cases) {
        auto result = test::runTevra(withServer(c.args), environment);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.args.back();
        EXPECT_EQ(result.err, c.err) << c.args.back();
        EXPECT_EQ(result.out, "") << c.args.back();
    }
    // Two of the failed exports were bound for this default file, and neither may leave an empty
    // one behind.
    EXPECT_FALSE(fs::exists(home / "work" / "dataexport.txt"));
}

}  // namespace
}  // namespace tevra
