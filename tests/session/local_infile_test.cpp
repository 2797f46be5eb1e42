/*
 * Tests how a LOAD DATA LOCAL INFILE statement sends a client-side file to the server. The first
 * test works on statement text alone and compares the file name localInfileName finds in it. The
 * others share a fixture that gives each test a new connection, a two-column table and a small
 * temporary file, and they run real loads. They check that the named file's rows arrive, that a
 * file the statement does not name is refused, that a missing file leaves the connection usable,
 * and that the line limit is exact to the byte.
 */
#include "session/db.h"
#include "support/db_failure.h"
#include "support/temp_folder.h"
#include "support/test_server.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace tevra {
namespace {

TEST(LocalInfileName, FindsTheFileTheStatementNames) {
    struct Case {
        const char* name;
        const char* statement;
        // std::nullopt means that the statement names no client file, so the words LOCAL INFILE
        // inside a string or a quoted name must end up here too.
        std::optional<std::string> expected;
    };
    // The raw strings pass backslashes on as written. In 'c:\\dir\\it''s.txt' each doubled
    // backslash becomes one and the doubled quote becomes one, which gives c:\dir\it's.txt.
    const Case cases[] = {
        {"plain", "LOAD DATA LOCAL INFILE '/tmp/a.txt' INTO TABLE t", "/tmp/a.txt"},
        {"lower case and options", "load data low_priority local infile \"/tmp/b.txt\" into table t", "/tmp/b.txt"},
        {"xml", "LOAD XML LOCAL INFILE '/tmp/c.xml' INTO TABLE t", "/tmp/c.xml"},
        {"backslash escapes", R"(LOAD DATA LOCAL INFILE 'c:\\dir\\it''s.txt' INTO TABLE t)", R"(c:\dir\it's.txt)"},
        {"escaped quote", R"(LOAD DATA LOCAL INFILE 'a\'b' INTO TABLE t)", "a'b"},
        {"adjacent literals join", "LOAD DATA LOCAL INFILE '/tmp/' 'd.txt' INTO TABLE t", "/tmp/d.txt"},
        {"comments between words", "LOAD DATA LOCAL /* x */ INFILE -- y\n '/tmp/e.txt' INTO TABLE t", "/tmp/e.txt"},
        {"server-side file", "LOAD DATA INFILE '/tmp/f.txt' INTO TABLE t", std::nullopt},
        {"words inside a string", "SELECT 'LOCAL INFILE ''/etc/passwd'''", std::nullopt},
        {"words inside a quoted name", "SELECT 1 AS `LOCAL INFILE '/etc/passwd'`", std::nullopt},
        {"no literal after the words", "LOAD DATA LOCAL INFILE @x INTO TABLE t", std::nullopt},
        {"no statement", "", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(localInfileName(c.statement), c.expected) << c.name;
    }
}

class LocalInfileTest : public ::testing::Test {
protected:
    void SetUp() override {
        connection = test::connectTestConnection();
        connection->execute("create database if not exists infile_test");
        connection->execute("create table infile_test.t(a varchar(20), b int)");
        file = test::temporaryFile("tevra_infile_test-");
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before a load reads it.
        std::ofstream(file) << "one,1\ntwo,2\n";
    }
    // The cleanup runs on the test's own connection, so a test has to leave it open and able to
    // take statements.
    void TearDown() override {
        connection->execute("drop database if exists infile_test");
        std::filesystem::remove(file);
    }
    // quote() turns the name into an SQL literal that reads back as the same path. The comma has
    // to be given because the server splits fields at tabs by default.
    std::string loadStatement(const std::string& name) {
        return "LOAD DATA LOCAL INFILE " + connection->quote(name) +
               " INTO TABLE infile_test.t FIELDS TERMINATED BY ','";
    }
    std::unique_ptr<DbConnection> connection;
    std::filesystem::path file;
};

TEST_F(LocalInfileTest, LoadsTheNamedFile) {
    EXPECT_EQ(connection->execute(loadStatement(file.string())).affectedRows, 2);
    DbRecordset rs;
    rs.open("select a, b from infile_test.t order by b", connection.get());
    ASSERT_EQ(rs.recordCount(), 2);
    EXPECT_EQ(rs.field("A").text(), "one");
}

// The server reads the literal without backslash escapes while the client reads it
// with them, so the server asks for a file the client did not agree to send: the same
// situation as a hostile server asking for another file.
TEST_F(LocalInfileTest, RefusesAFileTheStatementDoesNotName) {
    connection->execute("set session sql_mode = concat(@@sql_mode, ',NO_BACKSLASH_ESCAPES')");
    // The C++ literal holds two backslashes before y.txt. The server now keeps both, while the
    // client reads them as one escaped backslash, so the two names differ.
    std::string asked = file.parent_path().string() + "/x\\\\y.txt";
    std::string statement = "LOAD DATA LOCAL INFILE '" + asked + "' INTO TABLE infile_test.t";
    try {
        connection->execute(statement);
        FAIL() << "the file was sent";
    } catch (const DbException& e) {
        EXPECT_EQ(e.number(), kErrorLocalFileRefused);
        EXPECT_NE(std::string(e.what()).find(asked), std::string::npos) << e.what();
    }

    DbRecordset rs;
    // A count on the same connection shows both that the refusal left it usable and that no row
    // got in.
    EXPECT_EQ(test::failureNumber([&] { rs.open("select count(*) as n from infile_test.t", connection.get()); }), 0);
    EXPECT_EQ(rs.field("n").toInt(), 0);
}

TEST_F(LocalInfileTest, MissingFileIsAnErrorAndTheConnectionStaysUsable) {
    std::string missing = file.string() + ".missing";
    const std::optional<DbException> failure = test::failureOf([&] { connection->execute(loadStatement(missing)); });
    ASSERT_TRUE(failure);
    EXPECT_GE(failure->number(), 1);
    EXPECT_NE(std::string(failure->what()).find(missing), std::string::npos) << failure->what();
    EXPECT_EQ(test::failureNumber([&] { connection->execute("select 1"); }), 0);
}

// The line limit is the longest line allowed: a line of exactly that many bytes (before
// its LF, or at the end of the file without one) goes to the server, one byte more ends
// the load.
TEST_F(LocalInfileTest, ALineOfExactlyTheLimitLoadsAndOneByteMoreIsRefused) {
    struct Case {
        const char* name;
        const char* text;
        std::size_t limit;
        bool loads;
    };
    // "abcde,1" is 7 bytes, so limit 7 loads it and limit 6 refuses it. The other line, "ab,2",
    // has 4 bytes and stays under both limits.
    const Case cases[] = {
        {"a line at the limit", "abcde,1\nab,2\n", 7, true},
        {"a line one byte over", "abcde,1\nab,2\n", 6, false},
        {"a last line at the limit without LF", "ab,2\nabcde,1", 7, true},
        {"a last line one byte over without LF", "ab,2\nabcde,1", 6, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        connection->execute("truncate table infile_test.t");
        // Binary mode keeps each LF a single byte, and trunc drops the text of the case before.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << c.text;
        connection->limitLocalFileLines(c.limit);
        if (c.loads) {
            EXPECT_EQ(connection->execute(loadStatement(file.string())).affectedRows, 2);
            continue;
        }
        try {
            connection->execute(loadStatement(file.string()));
            // ADD_FAILURE lets the remaining cases run, where FAIL would leave the test.
            ADD_FAILURE() << "the file was loaded";
        } catch (const DbException& e) {
            EXPECT_EQ(e.number(), kErrorLocalFileLineTooLong);
            EXPECT_NE(std::string(e.what()).find("is longer than " + std::to_string(c.limit) + " bytes"),
                      std::string::npos)
                << e.what();
        }
    }
}

}  // namespace
}  // namespace tevra
