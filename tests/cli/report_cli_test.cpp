/*
 * Runs the special-services and select-cdr commands on a small hand-made month and checks their
 * report files, messages and exit codes. The fixture creates the tables directly with SQL instead
 * of running the setup command, and the figures expected in the reports can be worked out from its
 * few rows. Reports go to the work folder under the test's home unless -o names another place, and
 * the tests check there both for files that must exist and for files that must not. The database
 * connection is used to prepare data; the results are judged from what the commands write.
 */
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

// tevra special-services and tevra select-cdr on the test server: a home and work
// folder per test, and fresh system databases with one month table.
class ReportCliTest : public test::CliFixture {
protected:
    ReportCliTest() : CliFixture("tevra_report_cli_") {}
    void SetUp() override {
        CliFixture::SetUp();
        // The create statements below have no "if not exists", so a database left by an earlier
        // run would make them fail.
        test::dropSystemDatabases();
        auto connection = test::connectTestConnection();
        // The order matters: databases, then tables, then rows. Number 1230100 of exchange CTLA
        // has the area code 452, giving the 4521230100 found in the calls. It made two calls in
        // January, one to 0044123456 with 10 units and one to 212345 with 1 unit. The call to 1551
        // is in raw.raw, not in the month table.
        for (const char* statement : {
                 "create database cdrhome",
                 "create database raw",
                 "create database cdr",
                 "create table raw.raw(`date` date,`time` time,`calling_id` varchar(10),`called_id` varchar(15),"
                 "`duration` int(6) default '0',`units` int(6) default '0',`exg` varchar(8))",
                 "create table cdrhome.exg(`exg` char(8) not null default '',`lac` char(5),primary key(`exg`))",
                 "create table cdrhome.service(`exg` varchar(10),`dn` varchar(10) primary key)",
                 "create table cdrhome.uniqueid(`id` varchar(32),`exg` varchar(10),`dn` varchar(10) primary key)",
                 "create table cdr.jan09(exg varchar(8),`date` date,`time` time,calling_id varchar(10),"
                 "called_id varchar(15),duration int(6),units int(6),cug char(2),cugid varchar(20),cyc char(1))",
                 "insert into cdrhome.exg values('CTLA','452')",
                 "insert into cdrhome.service values('CTLA','4521230100')",
                 "insert into cdrhome.uniqueid values('SVC1','CTLA','4521230100')",
                 "insert into cdr.jan09(exg,date,time,calling_id,called_id,duration,units) values"
                 "('CTLA','2009-01-05','10:00:00','4521230100','0044123456',300,10),"
                 "('CTLA','2009-01-06','11:00:00','4521230100','212345',30,1)",
                 "insert into raw.raw(calling_id,called_id,duration) values('4253000001','1551',121)",
             }) {
            connection->execute(statement);
        }
    }
    void TearDown() override {
        test::dropSystemDatabases();
        CliFixture::TearDown();
    }
};

TEST_F(ReportCliTest, SpecialServicesWritesBothReports) {
    auto result = test::runTevra(withServer({"special-services", "--month", "JAN", "--year", "2009"}), environment);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out.substr(0, result.out.find('\n') + 1), "Row\tTask\tStatus\tStart Time\tDuration\n");
    // The match stops after the status, because the start time and duration that follow differ
    // from run to run.
    EXPECT_NE(result.out.find("\n2\tPrepare ISD Call Report for Service Numbers\tCompleted\t"), std::string::npos)
        << result.out;
    // The search begins before the final newline, so it finds the one that ends the line before
    // and leaves the last line whole.
    EXPECT_EQ(result.out.substr(result.out.rfind('\n', result.out.size() - 2) + 1), "Requested Tasks Completed\n");
    // SVC1 is the id that cdrhome.uniqueid holds for the number. The 10 units are those of the
    // call to 0044123456 alone; the 1 unit of the call to 212345 is not added.
    EXPECT_EQ(readFile(home / "work" / "jan09_service_isd.txt"), "SVC1,CTLA,4521230100,10\r\n");
    // Built from the raw.raw row: caller 4253000001 with its duration of 121.
    EXPECT_EQ(readFile(home / "work" / "jan09_1551.txt"), "4253000001,121,1,1\r\n\r\n\r\nTotal Units = 1\r\n");
    EXPECT_TRUE(fs::exists(home / "work" / "tevra_ss.log"));

    auto skipped = test::runTevra(withServer({"special-services", "--month", "JAN", "--year", "2009", "--tasks", "3"}),
                                  environment);
    EXPECT_EQ(skipped.exitCode, 0) << skipped.err;
    // A task that was not asked for keeps its row in the table, with start time and duration left
    // blank.
    EXPECT_NE(skipped.out.find("\n1\tMark Service Records\tSkipped\t\t\n"), std::string::npos) << skipped.out;
}

TEST_F(ReportCliTest, SpecialServicesOnATerminalShowsTheRunningStep) {
    auto result =
        test::runTevraOnTerminal(withServer({"special-services", "--month", "JAN", "--year", "2009"}), environment);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out.substr(result.out.rfind('\n', result.out.size() - 2) + 1), "Requested Tasks Completed\n");
    // The task's level and status are part of the live line, followed by its clock at zero.
    EXPECT_NE(result.err.find("\r\x1b[KLevel 0  ISD units calculation - Running  00:00"), std::string::npos)
        << result.err;
    EXPECT_EQ(result.err.substr(result.err.size() - 4), "\r\x1b[K") << "erased at the end";
}

TEST_F(ReportCliTest, SpecialServicesWithoutTheMonthsTableFails) {
    auto result = test::runTevra(withServer({"special-services", "--month", "FEB", "--year", "2009"}), environment);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "Table feb09 Does not Exist. Please Make CDR Table First\n");
    // The missing month table stops the run before a report is created, so no empty file is left
    // behind.
    EXPECT_FALSE(fs::exists(home / "work" / "feb09_1551.txt"));
}

TEST_F(ReportCliTest, SelectCdrWritesTheListingAndNamesIt) {
    // The number is given in seven digits, without the 452 that cdrhome.exg holds for CTLA. With
    // --all-calls both calls are listed, so the totals are 2 calls and 10 + 1 = 11 units.
    auto result = test::runTevra(
        withServer({"select-cdr", "--exchange", "CTLA", "--number", "1230100", "--months", "jan09", "--all-calls"}),
        environment);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    fs::path report = home / "work" / "cdr.txt";
    // Standard output carries nothing but the path of the listing, here the default cdr.txt in the
    // work folder.
    EXPECT_EQ(result.out, report.string() + "\n");
    std::string text = readFile(report);
    EXPECT_EQ(text.substr(0, text.find("\r\n")), "   CDR DETAILS OF NUMBER : 1230100          EXCHANGE : CTLA ");
    EXPECT_NE(text.find("\r\n   Total Calls = 2\r\n   Total Units = 11\r\n"), std::string::npos) << text;

    fs::path chosen = home / "std.txt";
    // One of the two months has no table. The listing is still written and named, but the exit
    // code is 1, and the gap is reported both on stderr and inside the file.
    auto stdOnly = test::runTevra(withServer({"select-cdr", "--exchange", "CTLA", "--number", "1230100", "--months",
                                              "jan09,feb09", "-o", chosen.string()}),
                                  environment);
    EXPECT_EQ(stdOnly.exitCode, 1) << "feb09 is not there";
    EXPECT_EQ(stdOnly.out, chosen.string() + "\n");
    EXPECT_EQ(stdOnly.err, "Data Not Available for the Specified Period: feb09\n");
    EXPECT_NE(readFile(chosen).find("   feb09 : Data Not Available for the Specified Period\r\n"), std::string::npos);
}

TEST_F(ReportCliTest, SelectCdrToStdoutNamesItOnStderr) {
    auto result = test::runTevra(withServer({"select-cdr", "--exchange", "CTLA", "--number", "1230100", "--months",
                                             "jan09", "--all-calls", "-o", "-"}),
                                 environment);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out.substr(0, result.out.find("\r\n")),
              "   CDR DETAILS OF NUMBER : 1230100          EXCHANGE : CTLA ");
    EXPECT_NE(result.out.find("\r\n   Total Calls = 2\r\n"), std::string::npos) << result.out;
    // Standard output is taken by the listing itself, so the line naming it moves to stderr.
    EXPECT_EQ(result.err, "/dev/stdout\n");
    // A dash must not be taken as a file name, neither in the current folder nor in the work
    // folder.
    EXPECT_FALSE(fs::exists("-") || fs::exists(home / "work" / "-"));
}

TEST_F(ReportCliTest, BadRequestsAreRefused) {
    // An empty err means that the exact text is not compared; the loop then only requires that
    // some message was printed.
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string err;
    } cases[] = {
        {{"select-cdr", "--exchange", "CTLA", "--number", "123010", "--months", "jan09"},
         2,
         "Give Correct Directory Number\n"},
        {{"select-cdr", "--exchange", "CTLA", "--number", "0123010", "--months", "jan09"},
         2,
         "Give Correct Directory Number\n"},
        {{"select-cdr", "--exchange", "CTLX", "--number", "1230100", "--months", "jan09"},
         2,
         "--exchange: 'CTLX' is not an exchange of cdrhome.exg\n"},
        {{"select-cdr", "--exchange", "CTLA", "--number", "1230100", "--months", "jan2009"},
         2,
         "--months: 'jan2009' is not a month table such as jan09\n"},
        {{"select-cdr", "--exchange", "CTLA", "--number", "1230100", "--months", "jan09", "-o", "/nonexistent/cdr.txt"},
         1,
         "Cannot create /nonexistent/cdr.txt: No such file or directory\n"},
        {{"special-services", "--month", "JAN", "--year", "2009", "--tasks", "4"},
         2,
         "--tasks: '4' is outside the rows 1 to 3\n"},
        {{"special-services", "--month", "JANUARY", "--year", "2009"}, 2, ""},
    };
    // Besides code and message, each case checks that no listing appears at the default path, so a
    // refused request leaves no file there that could pass for a result.
    for (const Case& c : cases) {
        auto result = test::runTevra(withServer(c.args), environment);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.args.back() << ": " << result.err;
        if (!c.err.empty()) {
            EXPECT_EQ(result.err, c.err) << c.args.back();
        }
        EXPECT_FALSE(result.err.empty()) << c.args.back();
        EXPECT_FALSE(fs::exists(home / "work" / "cdr.txt")) << c.args.back();
    }
    // Done after the loop, because the cases above need CTLA to be known. The request is otherwise
    // a good one: with no exchange at all it ends with 1, whereas an unknown exchange beside known
    // ones is a usage error with 2.
    test::connectTestConnection()->execute("delete from cdrhome.exg");
    auto empty = test::runTevra(
        withServer({"select-cdr", "--exchange", "CTLA", "--number", "1230100", "--months", "jan09"}), environment);
    EXPECT_EQ(empty.exitCode, 1);
    EXPECT_EQ(empty.err, "No exchange to choose: the table cdrhome.exg holds none\n");
}

}  // namespace
}  // namespace tevra
