// Rows read one by one as they arrive, and what the connection allows meanwhile.

#include "session/db.h"
#include "support/db_failure.h"
#include "support/test_server.h"

#include <gtest/gtest.h>

namespace tevra {
namespace {

// The three notes are a text, a NULL and an empty string, so a test can tell the last two apart.
class StreamingTest : public ::testing::Test {
protected:
    void SetUp() override {
        connection = test::connectTestConnection();
        connection->execute("create database if not exists stream_test");
        connection->execute("create table stream_test.t(id int primary key, note varchar(10))");
        connection->execute("insert into stream_test.t values (1,'one'), (2,NULL), (3,'')");
    }
    // The cleanup opens a connection of its own, because a test may leave the fixture's connection
    // closed.
    void TearDown() override { test::connectTestConnection()->execute("drop database if exists stream_test"); }

    std::unique_ptr<DbConnection> connection;
};

TEST_F(StreamingTest, ReadsEveryRowInOrderWithoutACount) {
    DbRecordset rs;
    rs.open("select id, note from stream_test.t order by id", *connection, DbFetch::Stream);
    EXPECT_TRUE(rs.isOpen());
    // The number of rows is unknown while they are still arriving, and -1 says so.
    EXPECT_EQ(rs.recordCount(), -1);
    EXPECT_EQ(rs.fieldCount(), 2);
    struct Row {
        long long id;
        std::optional<std::string> note;
    };
    std::vector<Row> read;
    for (; !rs.eof(); rs.moveNext()) read.push_back({rs.field("ID").toInt(), rs.field(1).value()});
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[0].note, "one");
    EXPECT_EQ(read[1].note, std::nullopt);
    EXPECT_EQ(read[2].note, "");
    EXPECT_EQ(read[2].id, 3);
    // Once the stream has ended, the rows read are counted, and there is no current row left to
    // take a field from.
    EXPECT_EQ(rs.affectedRows(), 3);
    EXPECT_THROW(rs.field(0), std::out_of_range);
    // At its end the stream has let the connection go.
    EXPECT_EQ(connection->execute("delete from stream_test.t where id = 1").affectedRows, 1);
}

TEST_F(StreamingTest, TheConnectionIsBusyUntilTheStreamEndsOrCloses) {
    DbRecordset rs;
    rs.open("select id from stream_test.t order by id", connection.get(), DbFetch::Stream);
    try {
        connection->execute("select 1");
        FAIL() << "a statement was sent while rows were still arriving";
    } catch (const DbException& failure) {
        // 2014 is the client library's number for commands out of sync: a statement cannot be sent
        // before the rows of the last one are read or dropped.
        EXPECT_EQ(failure.number(), 2014);
    }
    // The refused statement has not disturbed the stream, which still stands on its first row.
    // Closing it with two rows unread frees the connection.
    EXPECT_EQ(rs.field(0).toInt(), 1);
    rs.close();
    DbRecordset next;
    next.open("select count(*) from stream_test.t", connection.get());
    EXPECT_EQ(next.field(0).toInt(), 3);
}

TEST_F(StreamingTest, StatementsWithoutRowsAndProcedureCallsStreamToo) {
    DbRecordset rs;
    // Rows 2 and 3 match and both change. With no rows to read, the recordset is at its end
    // straight after open.
    rs.open("update stream_test.t set note='x' where id >= 2", connection.get(), DbFetch::Stream);
    EXPECT_TRUE(rs.eof());
    EXPECT_EQ(rs.affectedRows(), 2);

    connection->execute("create procedure stream_test.two_sets() begin select 1 as a; select 2 as b; end");
    rs.open("call stream_test.two_sets()", connection.get(), DbFetch::Stream);
    EXPECT_EQ(rs.field("a").toInt(), 1);
    // Only the procedure's first result set is offered. Reaching its end also clears the second
    // one, or the next statement would fail as out of sync.
    rs.moveNext();
    EXPECT_TRUE(rs.eof());
    EXPECT_EQ(connection->execute("select 1").affectedRows, 1);

    // Closed before its end (a Stop, a row limit): the call's further results go too.
    rs.open("call stream_test.two_sets()", connection.get(), DbFetch::Stream);
    rs.close();
    EXPECT_EQ(connection->execute("select 1").affectedRows, 1);
}

TEST_F(StreamingTest, FailuresAtOpenAndAClosedConnectionMidStream) {
    DbRecordset rs;
    EXPECT_EQ(
        test::failureNumber([&] { rs.open("select * from stream_test.missing", connection.get(), DbFetch::Stream); }),
        1146);
    EXPECT_FALSE(rs.isOpen());

    rs.open("select id from stream_test.t", connection.get(), DbFetch::Stream);
    // With the connection closed under it, the recordset has to report its end, and moveNext and
    // close must not throw.
    connection->close();
    EXPECT_TRUE(rs.eof());
    rs.moveNext();
    rs.close();
    EXPECT_THROW(connection->execute("select 1"), DbException);
}

}  // namespace
}  // namespace tevra
