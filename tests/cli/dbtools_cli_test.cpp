#include "support/cli_fixture.h"
#include "support/cli_runner.h"
#include "support/test_server.h"

#include "session/db.h"

#include <gtest/gtest.h>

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
    EXPECT_EQ(
        result.err.rfind(
            "\r\x1b[KExporting tevra_cli.it's a;b to " + (home / "work" / "dataexport.txt").string() + "  00:00", 0),
        0u)
        << result.err;
    EXPECT_EQ(result.err.substr(result.err.rfind("\r\x1b[K")),
              "\r\x1b[K1 Value Cut to the Column Width (first: column units, row 2)\r\n");
}

TEST_F(DbToolsCliTest, CsvOfChosenColumnsIntoAGivenFile) {
    fs::path out = home / "may.csv";
    auto result = test::runTevra(withServer({"export", "--table", "tevra_cli.it's a;b", "--columns", "units,calling",
                                             "--csv", "-o", out.string()}),
                                 environment);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(readFile(out), "7,4521111111\r\n12345,\\N\r\n");
}

TEST_F(DbToolsCliTest, RefusalsAndFailures) {
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string err;
    };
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
    EXPECT_FALSE(fs::exists(home / "work" / "dataexport.txt"));
}

}  // namespace
}  // namespace tevra
