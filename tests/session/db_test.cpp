/*
 * Exercises connections, recordsets and fields against a live server, from reading rows to counts,
 * errors, quoting and use from two threads. Most tests share a fixture that opens a new connection
 * and fills a small table, and their expected counts follow from its three rows. A statement goes
 * either through execute, which returns its counts, or through a recordset, which keeps rows and
 * counts of its own; several tests run both on one connection to show that neither disturbs the
 * other. Failures are checked by the server's error number, whether they are thrown or returned.
 * The last two tests do without the fixture: one is refused at sign-in, the other builds fields
 * with no server at all.
 */
#include "session/db.h"
#include "session/try_execute.h"
#include "support/db_failure.h"
#include "support/test_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace tevra {
namespace {

// The three rows differ on purpose: note is empty in the first, NULL in the second and has text in
// the third. Changing them changes the counts that the tests expect.
class DbTest : public ::testing::Test {
protected:
    void SetUp() override {
        connection = test::connectTestConnection();
        // The database may be there already, but the table may not: its create has no such
        // allowance, so a test cannot start on rows left by another.
        connection->execute("create database if not exists db_test");
        connection->execute(
            "create table db_test.t(id int primary key, Name varchar(10), note varchar(10), "
            "day date)");
        connection->execute(
            "insert into db_test.t values (1,'one','',  '2009-01-31'), (2,'two',NULL,NULL), "
            "(3,'three','x','2009-02-01')");
    }
    void TearDown() override { connection->execute("drop database if exists db_test"); }

    // Opened anew for each test, so a session setting such as the emptied sql_mode ends with the
    // test that made it.
    std::unique_ptr<DbConnection> connection;
};

TEST_F(DbTest, RecordsetReadsRowsAndFieldsByNameInAnyCase) {
    DbRecordset rs;
    rs.open("select id, Name, note, day from db_test.t order by id", connection.get());
    EXPECT_TRUE(rs.isOpen());
    EXPECT_EQ(rs.recordCount(), 3);
    EXPECT_EQ(rs.fieldCount(), 4);
    EXPECT_EQ(rs.affectedRows(), 3);
    EXPECT_EQ(rs.field(0).toInt(), 1);
    EXPECT_EQ(rs.field("NAME").text(), "one");
    // The lookup ignores case, but name() gives the column's own spelling, not the one asked for.
    EXPECT_EQ(rs.field("name").name(), "Name");
    EXPECT_EQ(rs.field("Day").text(), "2009-01-31");
    // An empty string and NULL both read as empty text; only isNull tells them apart, as the next
    // row shows.
    EXPECT_FALSE(rs.field("note").isNull());
    EXPECT_EQ(rs.field("note").text(), "");
    rs.moveNext();
    EXPECT_TRUE(rs.field("note").isNull());
    EXPECT_EQ(rs.field("note").text(), "");
    EXPECT_TRUE(rs.field(3).isNull());
    rs.moveNext();
    EXPECT_EQ(rs.field(1).text(), "three");
    rs.moveNext();
    EXPECT_TRUE(rs.eof());
    // Past the last row there is no current row, so even a valid index throws. Moving on from
    // there is allowed and stays at the end.
    EXPECT_THROW(rs.field(0), std::out_of_range);
    rs.moveNext();
    EXPECT_TRUE(rs.eof());
}

TEST_F(DbTest, UnknownFieldIsAnError) {
    DbRecordset rs;
    rs.open("select id from db_test.t", connection.get());
    EXPECT_THROW(rs.field("missing"), std::out_of_range);
    // With one column the only valid index is 0, so 1 is the first index past the end.
    EXPECT_THROW(rs.field(1), std::out_of_range);
    EXPECT_THROW(rs.field(-1), std::out_of_range);
}

TEST_F(DbTest, StatementsWithoutRowsOpenAndKeepTheAffectedRows) {
    struct Case {
        const char* statement;
        int records;
        int affected;
    };
    // The cases run in order on the same table. The update changes rows 2 and 3, the delete then
    // takes row 3, and show tables finds only t because u is created last. The four records of
    // desc are the four columns of t.
    const Case cases[] = {
        {"update db_test.t set note='y' where id >= 2", 0, 2},
        {"delete from db_test.t where id = 3", 0, 1},
        {"show tables from db_test", 1, 1},
        {"desc db_test.t", 4, 4},
        {"create table db_test.u(a int)", 0, 0},
    };
    for (const Case& c : cases) {
        DbRecordset rs;
        rs.open(c.statement, connection.get());
        EXPECT_TRUE(rs.isOpen()) << c.statement;
        EXPECT_EQ(rs.recordCount(), c.records) << c.statement;
        EXPECT_EQ(rs.affectedRows(), c.affected) << c.statement;
        EXPECT_EQ(rs.eof(), c.records == 0) << c.statement;
    }
}

// The counts of a statement come back from the call that ran it; a recordset keeps
// its own while other statements run on the connection.
TEST_F(DbTest, OutcomeComesBackFromTheCallThatRanIt) {
    DbRecordset rs;
    rs.open("select * from db_test.t", connection.get());
    EXPECT_EQ(rs.affectedRows(), 3);
    // The note goes from empty to z, so the row really changes; the server does not count a row
    // that already holds the new value.
    DbResult update = connection->execute("update db_test.t set note='z' where id = 1");
    EXPECT_EQ(update.affectedRows, 1);
    EXPECT_EQ(update.warningCount, 0u);
    EXPECT_EQ(rs.affectedRows(), 3);

    // Outside strict mode the server cuts the names to fit and warns once a row.
    connection->execute("set session sql_mode = ''");
    DbRecordset cutting;
    cutting.open("update db_test.t set Name = repeat('n', 30)", connection.get());
    EXPECT_EQ(cutting.affectedRows(), 3);
    // Each of the three names is cut from 30 characters to the column's 10, with one warning a
    // row. The select that follows has no warnings, and its 0 must not replace the 3 kept here.
    EXPECT_EQ(cutting.warningCount(), 3u);
    EXPECT_EQ(connection->execute("select * from db_test.t").warningCount, 0u);
    EXPECT_EQ(cutting.warningCount(), 3u);
}

// A failure the caller expects comes back from the call with the server's number and
// text; the connection goes on.
TEST_F(DbTest, AnExpectedFailureIsReturnedNotThrown) {
    Expected<DbResult, DbError> gone = tryExecute(*connection, "drop table db_test.no_such_table");
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error().number(), 1051);
    EXPECT_NE(gone.error().description().find("no_such_table"), std::string::npos) << gone.error().description();
    // Rows 1 and 2 match, and neither note is y yet, so both count as changed.
    Expected<DbResult, DbError> update = tryExecute(*connection, "update db_test.t set note='y' where id < 3");
    ASSERT_TRUE(update);
    EXPECT_EQ(update.value().affectedRows, 2);
}

TEST_F(DbTest, ServerErrorsArePassedOnUnchanged) {
    struct Case {
        const char* statement;
        int number;
        const char* text;
    };
    const Case cases[] = {
        {"select * from db_test.missing", 1146, "Table 'db_test.missing' doesn't exist"},
        {"show tables from no_such_db", 1049, "Unknown database 'no_such_db'"},
        {"selec 1", 1064, "You have an error in your SQL syntax"},
    };
    for (const Case& c : cases) {
        DbRecordset rs;
        try {
            rs.open(c.statement, connection.get());
            ADD_FAILURE() << c.statement << " succeeded";
        } catch (const DbException& e) {
            EXPECT_EQ(e.number(), c.number);
            EXPECT_NE(std::string(e.what()).find(c.text), std::string::npos) << e.what();
        }
        // A failed open leaves the recordset closed, and closing it once more must do no harm.
        EXPECT_FALSE(rs.isOpen());
        rs.close();
        // The same statement goes through execute as well, so both ways of sending must report the
        // same number and text.
        const std::optional<DbException> executed = test::failureOf([&] { connection->execute(c.statement); });
        ASSERT_TRUE(executed) << c.statement;
        EXPECT_EQ(executed->number(), c.number);
        EXPECT_NE(std::string(executed->what()).find(c.text), std::string::npos) << executed->what();

        // The next statement's outcome is its own: nothing of the failure before it.
        EXPECT_EQ(test::failureNumber([&] { connection->execute("select 1"); }), 0);
    }
}

TEST_F(DbTest, EveryResultOfAProcedureCallIsRead) {
    connection->execute("create procedure db_test.two_sets() begin select 1 as a; select 2 as b; end");
    DbRecordset rs;
    // The call yields two result sets and the recordset shows the first. The other must still be
    // read off the connection, or the statements below could not be sent on it.
    rs.open("call db_test.two_sets()", connection.get());
    EXPECT_EQ(rs.field("a").toInt(), 1);
    connection->execute("call db_test.two_sets()");
    rs.open("select count(*) as n from db_test.t", connection.get());
    EXPECT_EQ(rs.field("n").toInt(), 3);
}

TEST_F(DbTest, TwoConnectionsAtOnce) {
    auto second = test::connectTestConnection();
    connection->execute("create temporary table db_test.mine(a int)");
    DbRecordset first;
    first.open("select id from db_test.t order by id", connection.get());
    DbRecordset other;
    // A temporary table exists only for the connection that created it, so the second connection
    // gets 1146, no such table, where the first succeeds.
    EXPECT_EQ(test::failureNumber([&] { other.open("select * from db_test.mine", second.get()); }), 1146);
    EXPECT_EQ(test::failureNumber([&] { connection->execute("select * from db_test.mine"); }), 0);
    other.open("select connection_id() as id", second.get());
    DbRecordset own;
    own.open("select connection_id() as id", connection.get());
    EXPECT_NE(other.field("id").text(), own.field("id").text());
    // The first recordset still stands on its first row after other statements have run on its
    // connection.
    EXPECT_EQ(first.field(0).toInt(), 1);
}

// A run on a worker and the window each send statements on a connection of their
// own: every failure reaches the thread whose statement failed, and every success too.
TEST_F(DbTest, EachThreadSeesTheOutcomeOfItsOwnStatements) {
    std::atomic<bool> done{false};
    // A plain int is enough: only the worker writes it, and it is read after the join.
    int workerWrong = 0;
    std::thread busy([&] {
        auto own = test::connectTestConnection();
        while (!done.load()) {
            DbRecordset rs;
            if (test::failureNumber([&] { rs.open("select id from db_test.t where id = 3", own.get()); }) != 0 ||
                rs.recordCount() != 1 || rs.field(0).toInt() != 3)
                ++workerWrong;
        }
    });
    int unreported = 0, wrongNumber = 0;
    // Every statement here must fail while every one of the worker's must succeed, so an outcome
    // that reached the wrong thread would show in one of the three counters.
    for (int i = 0; i < 2000; ++i) {
        try {
            connection->execute("select * from db_test.missing_" + std::to_string(i % 7));
            ++unreported;
        } catch (const DbException& failure) {
            if (failure.number() != 1146) ++wrongNumber;
        }
    }
    // The flag has to be set before the join, since the worker loops until it sees it.
    done = true;
    busy.join();
    EXPECT_EQ(unreported, 0);
    EXPECT_EQ(wrongNumber, 0);
    EXPECT_EQ(workerWrong, 0);
}

TEST_F(DbTest, QuotedValuesAndNamesSurviveTheRoundTrip) {
    // The length 8 is needed for the value with a zero byte; built from the literal alone, the
    // string would end at that byte and hold only nul.
    const std::string values[] = {"it's", "back\\slash", "line\nbreak", "\"double\"", std::string("nul\0byte", 8), ""};
    connection->execute("create table db_test.q(v varchar(40))");
    for (const std::string& v : values) {
        // Empties the table so that the one row read back is the value just written.
        connection->execute("delete from db_test.q");
        connection->execute("insert into db_test.q values (" + connection->quote(v) + ")");
        DbRecordset rs;
        rs.open("select v from db_test.q", connection.get());
        EXPECT_EQ(rs.field(0).text(), v);
    }
    std::string odd = "we`ird name";
    connection->execute("create table db_test." + DbConnection::quoteName(odd) + "(a int)");
    DbRecordset rs;
    // The pattern picks out the new table; t and q are in the same database.
    rs.open("show tables from db_test like 'we%'", connection.get());
    EXPECT_EQ(rs.field(0).text(), odd);
    EXPECT_EQ(DbConnection::quoteName("a`b"), "`a``b`");
}

TEST(DbConnectionTest, RefusedLoginKeepsTheServersMessage) {
    const test::ServerParams& server = test::testServer();
    DbConnection connection;
    try {
        connection.connect(server.host, server.user, server.password + "wrong", "", server.port);
        FAIL() << "signed in with a wrong password";
    } catch (const DbException& e) {
        EXPECT_EQ(e.number(), 1045);
        EXPECT_NE(std::string(e.what()).find("Access denied"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(connection.isOpen());
    // The refused connection was never opened, so the error is the one for not being connected,
    // not one from the server.
    EXPECT_EQ(test::failureNumber([&] { connection.execute("select 1"); }), kErrorNotConnected);
}

TEST(DbFieldTest, ToIntReadsLeadingDigits) {
    struct Case {
        std::optional<std::string> value;
        long long expected;
    };
    // Reading skips leading space, takes a sign and stops at the first character that is no digit:
    // 12abc gives 12 and 3.9 gives 3. Text without leading digits, empty text and NULL all give 0.
    const Case cases[] = {{"42", 42}, {"-7", -7}, {" 12abc", 12}, {"abc", 0}, {"", 0}, {std::nullopt, 0}, {"3.9", 3}};
    for (const Case& c : cases) {
        EXPECT_EQ(DbField("f", c.value).toInt(), c.expected) << c.value.value_or("NULL");
    }
}

}  // namespace
}  // namespace tevra
