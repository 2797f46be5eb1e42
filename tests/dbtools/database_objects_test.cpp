#include "dbtools/database_objects.h"
#include "dbtools/dbtools_fixture.h"
#include "dbtools/import_text.h"
#include "session/raw_table_lock.h"
#include "session/session.h"
#include "support/test_server.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

namespace tevra::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

class DatabaseObjectsTest : public DbToolsTest {
protected:
    std::string createOptions(const std::string& database, const std::string& table) {
        return rows("select create_options from information_schema.tables where table_schema=" +
                    connection->quote(database) + " and table_name=" + connection->quote(table))
            .at(0);
    }
};

TEST_F(DatabaseObjectsTest, StandardStructureAndTheStagingTablesSizeLimit) {
    makeDatabase("raw");
    makeDatabase("tevra_other");
    createTable(*connection, {"raw", "raw"});
    createTable(*connection, {"raw", "other"});
    createTable(*connection, {"tevra_other", "raw"});
    EXPECT_THAT(
        rows("select column_name, column_type, column_default from information_schema.columns "
             "where table_schema='raw' and table_name='raw' order by ordinal_position"),
        ElementsAre("date|date|NULL", "time|time|NULL", "calling_id|varchar(10)|NULL", "called_id|varchar(15)|NULL",
                    "duration|int(6)|0", "units|int(6)|0", "exg|varchar(5)|NULL"));
    EXPECT_THAT(createOptions("raw", "raw"), HasSubstr("max_rows=200000000"));
    EXPECT_THAT(createOptions("raw", "other"), Not(HasSubstr("max_rows")));
    EXPECT_THAT(createOptions("tevra_other", "raw"), Not(HasSubstr("max_rows")));
    EXPECT_EQ(createdTableMessage({"raw", "raw"}), "Table raw,raw Created Successfuly");

    createTable(*connection, {"tevra_other", "custom", "id int primary key, note char(4)"});
    EXPECT_THAT(rows("desc tevra_other.custom"), ElementsAre("id|int(11)|NO|PRI|NULL|", "note|char(4)|YES||NULL|"));
    EXPECT_THROW(createTable(*connection, {"tevra_other", "custom"}), DbException);
}

TEST_F(DatabaseObjectsTest, DatabasesAndTablesFromTheServersLists) {
    makeDatabase("tevra_lists", {"create table b(x int)", "create table a(x int)"});
    std::vector<std::string> own = serverDatabases(*connection, true);
    std::vector<std::string> users = serverDatabases(*connection, false);
    EXPECT_THAT(own, Contains("mysql"));
    EXPECT_THAT(own, Contains("information_schema"));
    EXPECT_THAT(users, Not(Contains("mysql")));
    EXPECT_THAT(users, Not(Contains("information_schema")));
    EXPECT_THAT(users, Contains("tevra_lists"));
    EXPECT_THAT(databaseTables(*connection, "tevra_lists"), ElementsAre("a", "b"));
    EXPECT_EQ(createdDatabaseMessage("db1"), "Database  db1 Created Successfuly");
}

TEST_F(DatabaseObjectsTest, ConfirmationTextsAndCounts) {
    makeDatabase("tevra_c", {"create table t12(n int)", "insert into t12 select seq from seq_1_to_12",
                             "create table t2(n int)", "create table t3(n int)"});
    struct Case {
        DbOperation operation;
        std::vector<std::string> texts;  // title, then the five labels from top to bottom
    };
    const Case cases[] = {
        {DbOperation::EmptyTable,
         {"Empty Table", "Are you Sure to", "Empty", "the Table", "tevra_c . t12", "With 12 Records"}},
        {DbOperation::DropDatabase,
         {"Drop Database", "Are you Sure to", "DROP", "Database", "tevra_c", "With 3 Tables"}},
        {DbOperation::DropTable,
         {"Drop Table", "Are you Sure to", "DROP", "Table", "tevra_c . t12", "With 12 Records"}},
    };
    for (const Case& c : cases) {
        Confirmation confirmation = prepareConfirmation(*connection, c.operation, "tevra_c", "t12");
        EXPECT_THAT(
            (std::vector<std::string>{confirmation.title(), confirmation.caption1(), confirmation.caption2(),
                                      confirmation.caption3(), confirmation.caption4(), confirmation.caption5()}),
            ::testing::ElementsAreArray(c.texts));
    }
    EXPECT_THROW(prepareConfirmation(*connection, DbOperation::EmptyTable, "tevra_c", ""), std::invalid_argument);
    EXPECT_THROW(prepareConfirmation(*connection, DbOperation::DropDatabase, "", ""), std::invalid_argument);
    EXPECT_THROW(prepareConfirmation(*connection, DbOperation::DropTable, "tevra_c", "gone"), DbException);
    EXPECT_THROW(prepareConfirmation(*connection, DbOperation::DropDatabase, "tevra_gone", ""), DbException);
}

// The object confirmed is the one acted on, and the session forgets what is gone.
TEST_F(DatabaseObjectsTest, EmptyAndDropActOnTheConfirmedObjectOnly) {
    makeDatabase("tevra_keep", {"create table t(n int)", "insert into t values(1)"});
    makeDatabase("tevra_d", {"create table t(n int)", "insert into t values(1),(2)", "create table u(n int)",
                             "insert into u values(1)"});
    struct {
        std::string currentDatabase, currentTable;
    } state;
    state.currentDatabase = "tevra_d";
    state.currentTable = "t";

    Confirmation empty = prepareConfirmation(*connection, DbOperation::EmptyTable, "tevra_d", "t");
    state.currentTable = "u";  // the explorer moved on while the confirmation was open
    EXPECT_EQ(confirmedStatement(empty), "truncate table `tevra_d` . `t`");
    runConfirmed(*connection, empty);
    forgetDropped(state.currentDatabase, state.currentTable, empty);
    EXPECT_THAT(rows("select (select count(*) from tevra_d.t), (select count(*) from tevra_d.u), "
                     "(select count(*) from tevra_keep.t)"),
                ElementsAre("0|1|1"));
    EXPECT_EQ(state.currentTable, "u");

    Confirmation dropTable = prepareConfirmation(*connection, DbOperation::DropTable, "tevra_d", "u");
    runConfirmed(*connection, dropTable);
    forgetDropped(state.currentDatabase, state.currentTable, dropTable);
    EXPECT_THAT(databaseTables(*connection, "tevra_d"), ElementsAre("t"));
    EXPECT_EQ(state.currentDatabase, "tevra_d");
    EXPECT_EQ(state.currentTable, "");
    EXPECT_THROW(runConfirmed(*connection, dropTable), DbException);

    state.currentTable = "t";
    Confirmation dropDatabase = prepareConfirmation(*connection, DbOperation::DropDatabase, "tevra_d", "t");
    EXPECT_EQ(dropDatabase.caption5(), "With 1 Tables");
    runConfirmed(*connection, dropDatabase);
    forgetDropped(state.currentDatabase, state.currentTable, dropDatabase);
    EXPECT_THAT(serverDatabases(*connection, false), Not(Contains("tevra_d")));
    EXPECT_THAT(serverDatabases(*connection, false), Contains("tevra_keep"));
    EXPECT_EQ(state.currentDatabase, "");
    EXPECT_EQ(state.currentTable, "");
}

// A run that copies raw.raw holds it: emptying or dropping it then is refused, not
// undone by the run's copy a moment later.
TEST_F(DatabaseObjectsTest, RawTableHeldByAnotherWriterIsNeitherEmptiedNorDropped) {
    makeDatabase("raw");
    createTable(*connection, {"raw", "raw"});
    connection->execute("insert into raw.raw(date) values('2009-01-05')");
    auto writer = connectTestConnection();
    {
        RawTableLock held(*writer);
        for (DbOperation operation : {DbOperation::EmptyTable, DbOperation::DropTable, DbOperation::DropDatabase}) {
            Confirmation confirmation = prepareConfirmation(*connection, operation, "raw", "raw");
            EXPECT_THROW(runConfirmed(*connection, confirmation), RawTableBusy) << confirmation.title();
        }
        EXPECT_THAT(rows("select count(*) from raw.raw"), ElementsAre("1"));
    }
    runConfirmed(*connection, prepareConfirmation(*connection, DbOperation::EmptyTable, "raw", "raw"));
    EXPECT_THAT(rows("select count(*) from raw.raw"), ElementsAre("0")) << "once the writer is done";
}

TEST_F(DatabaseObjectsTest, HostileNamesThroughEveryCommand) {
    for (const std::string& hostile : kHostileNames) {
        SCOPED_TRACE(hostile);
        makeDatabase("keep", {"create table keep(n int)", "insert into keep values(1)"});
        makeDatabase(hostile);  // dropped again after the test
        connection->execute("drop database " + name(hostile));
        createDatabase(*connection, hostile);
        createTable(*connection, {hostile, hostile});
        createTable(*connection, {hostile, "x", "`" + hostile.substr(0, 1) + "` int"});
        EXPECT_THAT(databaseTables(*connection, hostile), ::testing::UnorderedElementsAre(hostile, "x"));

        std::filesystem::path file = workDir / (hostile + ".txt");
        std::ofstream(file, std::ios::binary) << "4521111111,2009-01-05\r\n4521111112,2009-01-06\r\n";
        TextImport import{file.string(), hostile, hostile, {"calling_id", "date"}};
        EXPECT_EQ(importTextFile(*connection, import), 2);
        EXPECT_EQ(tableColumns(*connection, hostile, hostile).size(), 7u);

        Confirmation empty = prepareConfirmation(*connection, DbOperation::EmptyTable, hostile, hostile);
        EXPECT_EQ(empty.caption4(), hostile + " . " + hostile);
        EXPECT_EQ(empty.caption5(), "With 2 Records");
        runConfirmed(*connection, empty);
        EXPECT_THAT(rows("select count(*) from " + name(hostile) + "." + name(hostile)), ElementsAre("0"));

        runConfirmed(*connection, prepareConfirmation(*connection, DbOperation::DropTable, hostile, hostile));
        EXPECT_THAT(databaseTables(*connection, hostile), ElementsAre("x"));
        Confirmation drop = prepareConfirmation(*connection, DbOperation::DropDatabase, hostile, "");
        EXPECT_EQ(drop.caption5(), "With 1 Tables");
        runConfirmed(*connection, drop);
        EXPECT_THAT(serverDatabases(*connection, false), Not(Contains(hostile)));
        EXPECT_THAT(rows("select count(*) from keep.keep"), ElementsAre("1"));
    }
}

}  // namespace
}  // namespace tevra::test
