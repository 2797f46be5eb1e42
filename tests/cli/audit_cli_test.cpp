/*
 * Runs "tevra audit" as a separate process against a small database and judges it from outside, by
 * its exit code, its two output streams and the workbook it leaves. The fixture builds the
 * databases through its own connection, which a test can use between runs to change the month
 * being audited. The first test depends on that order: it audits the month as built, then adds a
 * duplicate and audits again. The second sends the workbook to stdout and compares a pipe with a
 * terminal.
 */
#include "support/cli_fixture.h"
#include "support/cli_runner.h"
#include "support/test_server.h"

#include "session/db.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace tevra {
namespace {

namespace fs = std::filesystem;

// tevra audit on the test server: a month table of two calls of CTLA.
class AuditCliTest : public test::CliFixture {
protected:
    AuditCliTest() : CliFixture("tevra_audit_cli_") {}
    // Leftovers of an earlier run are dropped before anything is created, because the plain
    // "create database" statements fail on a database that exists.
    void SetUp() override {
        CliFixture::SetUp();
        test::dropSystemDatabases();
        connection = test::connectTestConnection();
        // Run in this order, since the tables need their databases. The two calls differ in date,
        // time and called number, so neither is a duplicate and the month starts without findings.
        for (const char* statement : {
                 "create database cdrhome",
                 "create database raw",
                 "create database cdr",
                 "create table raw.raw(`date` date,`time` time,`calling_id` varchar(10),`called_id` varchar(15),"
                 "`duration` int(6) default '0',`units` int(6) default '0',`exg` varchar(8))",
                 "create table cdrhome.levels(code varchar(8) primary key,exg varchar(8))",
                 "create table cdrhome.filter0(dn varchar(10) primary key,exg varchar(8))",
                 "create table cdr.jan09(exg varchar(8),`date` date,`time` time,calling_id varchar(10),"
                 "called_id varchar(15),duration int(6),units int(6),cug char(2),cugid varchar(20),cyc char(1))",
                 "insert into cdr.jan09(exg,date,time,calling_id,called_id,duration,units) values"
                 "('CTLA','2009-01-05','10:00:00','4521230100','0044123456',300,10),"
                 "('CTLA','2009-01-06','11:00:00','4521230100','212345',30,1)",
             }) {
            connection->execute(statement);
        }
    }
    void TearDown() override {
        test::dropSystemDatabases();
        CliFixture::TearDown();
    }
    std::unique_ptr<DbConnection> connection;
};

TEST_F(AuditCliTest, ExitsZeroWhenCleanOneWhenSomethingIsFoundAndTwoOnAUsageError) {
    auto clean = test::runTevra(withServer({"audit", "--month", "JAN", "--year", "2009"}), environment);
    EXPECT_EQ(clean.exitCode, 0) << clean.out << clean.err;
    // Compares the first line alone, up to the line break.
    EXPECT_EQ(clean.out.substr(0, clean.out.find('\n')), "Month audit of cdr.jan09 (JAN 2009)");
    EXPECT_NE(clean.out.find("The month is clean.\n"), std::string::npos) << clean.out;
    EXPECT_NE(clean.out.find("Workbook: " + (home / "work" / "jan09_audit.xlsx").string()), std::string::npos);
    EXPECT_TRUE(fs::exists(home / "work" / "jan09_audit.xlsx"));

    // Copies the one call of 5 January, giving two equal rows. The audit counts the surplus copy,
    // not both rows, hence "1" below.
    connection->execute("insert into cdr.jan09 select * from cdr.jan09 where date='2009-01-05'");
    // A new name, because the first run already left jan09_audit.xlsx: the existence of this file
    // proves that -o was followed.
    fs::path chosen = home / "chosen.xlsx";
    auto found =
        test::runTevra(withServer({"audit", "--month", "JAN", "--year", "2009", "-o", chosen.string()}), environment);
    EXPECT_EQ(found.exitCode, 1) << found.out << found.err;
    EXPECT_NE(found.out.find("Duplicate calls:                    1  (CTLA 1)"), std::string::npos) << found.out;
    EXPECT_TRUE(fs::exists(chosen));

    // In turn: a month not in its three-letter form, a year of two digits, and no month at all.
    // Each list has at least three entries, which usage[2] in the failure text relies on.
    for (std::vector<std::string> usage : {std::vector<std::string>{"audit", "--month", "JANUARY", "--year", "2009"},
                                           {"audit", "--month", "JAN", "--year", "09"},
                                           {"audit", "--year", "2009"}}) {
        auto result = test::runTevra(withServer(usage), environment);
        EXPECT_EQ(result.exitCode, 2) << usage[2] << ": " << result.err;
    }
}

// The workbook on stdout for a pipe or a file, the summary then on stderr; a terminal
// is refused before anything runs.
TEST_F(AuditCliTest, WorkbookOnStdoutUnlessThatIsATerminal) {
    const std::vector<std::string> args = withServer({"audit", "--month", "JAN", "--year", "2009", "-o", "-"});
    auto piped = test::runTevra(args, environment);
    EXPECT_EQ(piped.exitCode, 0) << piped.err;
    EXPECT_EQ(piped.out.substr(0, 4), std::string("PK\x03\x04")) << "a zip file: the workbook";
    // The summary moves to stderr so that stdout carries nothing but the workbook's bytes.
    EXPECT_EQ(piped.err.substr(0, piped.err.find('\n')), "Month audit of cdr.jan09 (JAN 2009)");
    EXPECT_NE(piped.err.find("Workbook: /dev/stdout\n"), std::string::npos) << piped.err;
    // The dash must not be taken for a file name, neither in the current folder nor in the work
    // folder.
    EXPECT_FALSE(fs::exists("-") || fs::exists(home / "work" / "-"));

    auto terminal = test::runTevraWithStdoutOnTerminal(args, environment);
    EXPECT_EQ(terminal.exitCode, 2) << terminal.err;
    // Comparing the whole of stderr shows that no summary came before the refusal. The terminal
    // turns the line feed into CR LF.
    EXPECT_EQ(terminal.err, "A workbook is not written to a terminal: redirect stdout or give -o FILE\r\n");
}

}  // namespace
}  // namespace tevra
