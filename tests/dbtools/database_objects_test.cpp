/*
 * Runs against a live test server and checks how databases and tables are created, listed,
 * counted, emptied and dropped. A destructive action goes through three steps: prepareConfirmation
 * looks up the target and builds the texts, runConfirmed executes the statement, and forgetDropped
 * clears the caller's current names if they are gone. Later tests turn to the raw and cdr
 * databases, where another writer's lock or a leftover raw.rawexg can make the action refuse, also
 * for statements typed in the query window. The last test takes awkward names through the same
 * calls.
 */
#include "dbtools/database_objects.h"
#include "dbtools/dbtools_fixture.h"
#include "dbtools/import_text.h"
#include "dbtools/recording_statement_view.h"
#include "dbtools/statement_run.h"
#include "schema/raw_leftovers.h"
#include "session/raw_table_lock.h"
#include "session/session.h"
#include "support/test_server.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

namespace tevra::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

class DatabaseObjectsTest : public DbToolsTest {
protected:
    // Both names are compared with column contents, so they are quoted as string values, not as
    // identifiers. A table that does not exist gives no row, and at(0) then throws instead of
    // returning an empty text that a Not(HasSubstr) check would accept.
    std::string createOptions(const std::string& database, const std::string& table) {
        return rows("select create_options from information_schema.tables where table_schema=" +
                    connection->quote(database) + " and table_name=" + connection->quote(table))
            .at(0);
    }
};

TEST_F(DatabaseObjectsTest, StandardStructureAndTheStagingTablesSizeLimit) {
    makeDatabase("raw");
    makeDatabase("tevra_other");
    // The three tables separate the two conditions for the row limit: raw.raw meets both,
    // raw.other has only the database name and tevra_other.raw only the table name.
    createTable(*connection, {"raw", "raw"});
    createTable(*connection, {"raw", "other"});
    createTable(*connection, {"tevra_other", "raw"});
    // Without the order by, the server could give the columns in another sequence, and ElementsAre
    // compares position by position.
    EXPECT_THAT(
        rows("select column_name, column_type, column_default from information_schema.columns "
             "where table_schema='raw' and table_name='raw' order by ordinal_position"),
        ElementsAre("date|date|NULL", "time|time|NULL", "calling_id|varchar(10)|NULL", "called_id|varchar(15)|NULL",
                    "duration|int(6)|0", "units|int(6)|0", "exg|varchar(5)|NULL"));
    EXPECT_THAT(createOptions("raw", "raw"), HasSubstr("max_rows=200000000"));
    EXPECT_THAT(createOptions("raw", "other"), Not(HasSubstr("max_rows")));
    EXPECT_THAT(createOptions("tevra_other", "raw"), Not(HasSubstr("max_rows")));
    EXPECT_EQ(createdTableMessage({"raw", "raw"}), "Table raw,raw Created Successfuly");

    // A third field replaces the standard structure with the caller's own column definitions.
    createTable(*connection, {"tevra_other", "custom", "id int primary key, note char(4)"});
    // The last of the six fields of desc is Extra, which is empty here, hence the bar at the end
    // of each row.
    EXPECT_THAT(rows("desc tevra_other.custom"), ElementsAre("id|int(11)|NO|PRI|NULL|", "note|char(4)|YES||NULL|"));
    // The table exists from the call above, and creating it again must fail rather than leave the
    // old structure in place unnoticed.
    EXPECT_THROW(createTable(*connection, {"tevra_other", "custom"}), DbException);
}

TEST_F(DatabaseObjectsTest, DatabasesAndTablesFromTheServersLists) {
    // b is created before a, so the expected order a, b shows that the list goes by name and not
    // by creation.
    makeDatabase("tevra_lists", {"create table b(x int)", "create table a(x int)"});
    // The flag decides whether the server's own databases are included. The checks use Contains
    // because the server may hold further databases that this test knows nothing about.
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
    // seq_1_to_12 is a virtual table of MariaDB's sequence engine that yields the numbers 1 to 12,
    // so the server needs that engine. Twelve rows against three tables keeps the two kinds of
    // count from being mistaken for each other.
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
    // t12 is passed for DropDatabase as well, yet the expected fourth label is tevra_c alone and
    // the fifth counts tables: the table name has no effect on that operation.
    for (const Case& c : cases) {
        Confirmation confirmation = prepareConfirmation(*connection, c.operation, "tevra_c", "t12");
        EXPECT_THAT(
            (std::vector<std::string>{confirmation.title(), confirmation.caption1(), confirmation.caption2(),
                                      confirmation.caption3(), confirmation.caption4(), confirmation.caption5()}),
            ::testing::ElementsAreArray(c.texts));
    }
    // A name that is required but empty is an invalid argument, while a name that is given but
    // unknown to the server gives a DbException. Either way the failure comes before there is a
    // confirmation to show.
    EXPECT_THROW(prepareConfirmation(*connection, DbOperation::EmptyTable, "tevra_c", ""), std::invalid_argument);
    EXPECT_THROW(prepareConfirmation(*connection, DbOperation::DropDatabase, "", ""), std::invalid_argument);
    EXPECT_THROW(prepareConfirmation(*connection, DbOperation::DropTable, "tevra_c", "gone"), DbException);
    EXPECT_THROW(prepareConfirmation(*connection, DbOperation::DropDatabase, "tevra_gone", ""), DbException);
}

// The object confirmed is the one acted on, and the session forgets what is gone.
TEST_F(DatabaseObjectsTest, EmptyAndDropActOnTheConfirmedObjectOnly) {
    // tevra_keep.t and tevra_d.u hold one row each, so an action that reached the wrong table
    // would show in their counts.
    makeDatabase("tevra_keep", {"create table t(n int)", "insert into t values(1)"});
    makeDatabase("tevra_d", {"create table t(n int)", "insert into t values(1),(2)", "create table u(n int)",
                             "insert into u values(1)"});
    // The current selection, kept apart from the confirmation. forgetDropped changes both strings
    // in place.
    struct {
        std::string currentDatabase, currentTable;
    } state;
    state.currentDatabase = "tevra_d";
    state.currentTable = "t";

    Confirmation empty = prepareConfirmation(*connection, DbOperation::EmptyTable, "tevra_d", "t");
    state.currentTable = "u";  // the explorer moved on while the confirmation was open
    // The statement is built from the names stored in the confirmation, so it still says t
    // although the current table is now u.
    EXPECT_EQ(confirmedStatement(empty), "truncate table `tevra_d` . `t`");
    runConfirmed(*connection, empty);
    forgetDropped(state.currentDatabase, state.currentTable, empty);
    // One row with three counts: t is emptied, while u and the table of the same name in the other
    // database keep their row.
    EXPECT_THAT(rows("select (select count(*) from tevra_d.t), (select count(*) from tevra_d.u), "
                     "(select count(*) from tevra_keep.t)"),
                ElementsAre("0|1|1"));
    EXPECT_EQ(state.currentTable, "u");

    // u is the current table this time, so dropping it clears the table name, but the database
    // name stays because tevra_d still exists.
    Confirmation dropTable = prepareConfirmation(*connection, DbOperation::DropTable, "tevra_d", "u");
    runConfirmed(*connection, dropTable);
    forgetDropped(state.currentDatabase, state.currentTable, dropTable);
    EXPECT_THAT(databaseTables(*connection, "tevra_d"), ElementsAre("t"));
    EXPECT_EQ(state.currentDatabase, "tevra_d");
    EXPECT_EQ(state.currentTable, "");
    // The same confirmation can be run a second time, but u is gone by then and the server's error
    // must reach the caller.
    EXPECT_THROW(runConfirmed(*connection, dropTable), DbException);

    // With a current table set again, dropping its database has to clear both names.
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
    // The lock is taken on a second connection, so it belongs to a different session from the one
    // that runs the confirmed actions. It is declared outside the block so that the connection
    // outlives the lock object.
    auto writer = connectTestConnection();
    {
        RawTableLock held(*writer);
        // DropDatabase belongs in the list because dropping raw would take raw.raw with it.
        // Preparing the confirmation is outside the EXPECT_THROW: asking is still possible under
        // the lock, and only running is refused.
        for (DbOperation operation : {DbOperation::EmptyTable, DbOperation::DropTable, DbOperation::DropDatabase}) {
            Confirmation confirmation = prepareConfirmation(*connection, operation, "raw", "raw");
            EXPECT_THROW(runConfirmed(*connection, confirmation), RawTableBusy) << confirmation.title();
        }
        EXPECT_THAT(rows("select count(*) from raw.raw"), ElementsAre("1"));
    }
    // The lock ended with the block above, so the same action now goes through.
    runConfirmed(*connection, prepareConfirmation(*connection, DbOperation::EmptyTable, "raw", "raw"));
    EXPECT_THAT(rows("select count(*) from raw.raw"), ElementsAre("0")) << "once the writer is done";
}

// The statements of the query window that empty or drop the tables of the calls; every
// other statement is the user's own.
TEST(EmptiesOrDropsCalls, OnlyTheEmptyAndDropOfRawAndTheMonthTablesAreRecognised) {
    // The database field is the default one, which completes unqualified names: "truncate raw"
    // counts with raw as default and not without one. Letter case, back quotes, blanks and a final
    // semicolon make no difference, and one month table in a drop list is enough, as with
    // cdr.JAN09 after cdrhome.exg. A delete with a where clause is not recognised, nor is a text
    // with a second statement after the semicolon.
    struct Case {
        const char* statement;
        const char* database;
        bool recognised;
    } cases[] = {
        {"truncate table raw.raw", "", true},
        {"  TRUNCATE `raw` . `raw` ;  ", "", true},
        {"truncate raw", "raw", true},
        {"truncate raw", "", false},
        {"delete from raw.raw", "", true},
        {"delete from raw.raw where date like '2009-01%'", "", false},
        {"drop table if exists cdrhome.exg, cdr.JAN09", "", true},
        {"drop table cdr.jan09_staging", "", false},
        {"drop table cdr.cdrlog", "", false},
        {"drop table jan09", "cdr", true},
        {"drop database if exists raw", "", true},
        {"drop schema `CDR`", "", true},
        {"drop database cdrhome", "", false},
        {"select * from raw.raw", "", false},
        {"insert into raw.raw select * from raw.rawexg", "", false},
        {"truncate table raw.raw; drop table x", "", false},
    };
    for (const Case& c : cases) EXPECT_EQ(emptiesOrDropsCalls(c.statement, c.database), c.recognised) << c.statement;
}

// A kill before the copy of raw.raw was dropped leaves it beside the identified
// raw.raw. Emptied from the desktop or the query window, raw.raw would take the copy's
// rows back at the next import or run: the copy is settled first. One that needs a
// person's decision refuses the action, naming it.
TEST_F(DatabaseObjectsTest, EmptyOrDropOfTheCallTablesSettlesWhatAKilledRunLeftFirst) {
    // The action is stored as a function because each case runs it twice, once with a copy that
    // can be settled and once with one that cannot.
    struct Case {
        const char* name;
        std::function<std::string()> action;  // "" or the refusal
        const char* rawRows;                  // after it
    };
    // runTypedStatement reports a failure in its result, so the text is taken from there.
    // Statement and database are captured as pointers, which is sound because the callers pass
    // string literals.
    auto typed = [this](const char* statement, const char* database) {
        return [this, statement, database] {
            // The query window's connection has its database as the default.
            if (*database) connection->execute(std::string("use ") + database);
            RecordingStatementView view;
            StatementResult result = runTypedStatement(*connection, statement, database, view);
            return result.outcome == RunOutcome::Failed ? result.outcome.text() : std::string();
        };
    };
    // Here a refusal arrives as an exception, which is turned into its text so that both kinds of
    // action can be compared in the same way.
    auto confirmed = [this](DbOperation operation, const char* database, const char* table) {
        return [this, operation, database, table] {
            try {
                runConfirmed(*connection, prepareConfirmation(*connection, operation, database, table));
            } catch (const std::exception& refusal) {
                return std::string(refusal.what());
            }
            return std::string();
        };
    };
    // Dropping the month leaves the three rows of raw.raw alone, hence "3" in those cases. The
    // others empty raw.raw.
    const Case cases[] = {
        {"the desktop's Empty Table", confirmed(DbOperation::EmptyTable, "raw", "raw"), "0"},
        {"the desktop's Drop Table of the month", confirmed(DbOperation::DropTable, "cdr", "jan09"), "3"},
        {"truncate in the query window", typed("truncate table raw.raw", ""), "0"},
        {"delete in the query window", typed("DELETE FROM `raw`;", "raw"), "0"},
        {"drop of the month in the query window", typed("drop table jan09", "cdr"), "3"},
    };
    makeDatabase("raw");
    makeDatabase("cdr");
    createTable(*connection, {"raw", "raw"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case may have left rows behind. This goes straight to the connection, not
        // through the action under test.
        connection->execute("truncate table raw.raw");
        connection->execute(
            "insert into raw.raw(date,exg) values('2009-01-05','E1'),('2009-01-06','E1'),"
            "('2009-02-01','E2')");
        connection->execute("drop table if exists raw.rawexg");
        connection->execute("create table raw.rawexg like raw.raw");
        // Both tables now hold the same three rows, so the copy can be settled without asking
        // anyone.
        connection->execute("insert into raw.rawexg select * from raw.raw");
        // The cases that drop the month remove this table, so it is created anew when missing. Its
        // columns do not matter here.
        connection->execute("create table if not exists cdr.jan09(x int)");
        EXPECT_EQ(c.action(), "");
        EXPECT_THAT(rows("show tables from raw"), ElementsAre("raw")) << "the copy was settled";
        EXPECT_THAT(rows("select count(*) from raw.raw"), ElementsAre(c.rawRows));
        // Settling once more does what the next import or run would do. Had the copy survived the
        // action, its three rows could return to an emptied raw.raw here.
        settleRawLeftovers(*connection);
        EXPECT_THAT(rows("select count(*) from raw.raw"), ElementsAre(c.rawRows)) << "nothing comes back";

        // raw.raw holding fewer rows than the copy, but some: a person decides.
        connection->execute("create table raw.rawexg like raw.raw");
        connection->execute("insert into raw.rawexg select * from raw.raw");
        // Three extra rows keep the copy ahead: 6 against 3 after a month was dropped, and 3
        // against 1 after raw.raw was emptied and given the single row below.
        connection->execute("insert into raw.rawexg(date) values('2009-01-07'),('2009-01-08'),('2009-01-09')");
        if (std::string(c.rawRows) == "0") connection->execute("insert into raw.raw(date) values('2009-01-07')");
        connection->execute("create table if not exists cdr.jan09(x int)");
        const std::string before = rows("select count(*) from raw.raw").at(0);
        // The refusal must come before anything is changed, so the row count and the month table
        // are compared with their state before the action.
        EXPECT_THAT(c.action(), HasSubstr("raw.rawexg")) << "the refusal names the leftover";
        EXPECT_THAT(rows("select count(*) from raw.raw"), ElementsAre(before));
        EXPECT_THAT(rows("show tables from cdr"), ElementsAre("jan09"));
        // Without "if exists" this also fails if the refused action had removed the copy after
        // all.
        connection->execute("drop table raw.rawexg");
    }
}

TEST_F(DatabaseObjectsTest, HostileNamesThroughEveryCommand) {
    for (const std::string& hostile : kHostileNames) {
        SCOPED_TRACE(hostile);
        // keep is the bystander: a name such as x`,`keep, put between back quotes without doubling
        // its own, would read as the two names x and keep and could hit this database.
        makeDatabase("keep", {"create table keep(n int)", "insert into keep values(1)"});
        makeDatabase(hostile);  // dropped again after the test
        // makeDatabase was needed only to have the name dropped after the test. It is removed here
        // so that createDatabase has to create it itself.
        connection->execute("drop database " + name(hostile));
        createDatabase(*connection, hostile);
        createTable(*connection, {hostile, hostile});
        // The column definition is passed as SQL text and quoted here by hand. The first character
        // of each of these names is a plain letter, so it needs no doubling.
        createTable(*connection, {hostile, "x", "`" + hostile.substr(0, 1) + "` int"});
        // The order is left open because x`,`keep sorts after x while the other names sort before
        // it.
        EXPECT_THAT(databaseTables(*connection, hostile), ::testing::UnorderedElementsAre(hostile, "x"));

        std::filesystem::path file = workDir / (hostile + ".txt");
        // Binary mode keeps the \r\n line ends as written. The stream is a temporary, so the file
        // is flushed and closed at the end of this statement, before the import reads it.
        std::ofstream(file, std::ios::binary) << "4521111111,2009-01-05\r\n4521111112,2009-01-06\r\n";
        TextImport import{file.string(), hostile, hostile, {"calling_id", "date"}};
        EXPECT_EQ(importTextFile(*connection, import).records, 2);
        // Seven is the standard structure: importing two of the columns must not change the table.
        EXPECT_EQ(tableColumns(*connection, hostile, hostile).size(), 7u);

        Confirmation empty = prepareConfirmation(*connection, DbOperation::EmptyTable, hostile, hostile);
        EXPECT_EQ(empty.caption4(), hostile + " . " + hostile);
        EXPECT_EQ(empty.caption5(), "With 2 Records");
        runConfirmed(*connection, empty);
        EXPECT_THAT(rows("select count(*) from " + name(hostile) + "." + name(hostile)), ElementsAre("0"));

        runConfirmed(*connection, prepareConfirmation(*connection, DbOperation::DropTable, hostile, hostile));
        EXPECT_THAT(databaseTables(*connection, hostile), ElementsAre("x"));
        // An empty table name is accepted for a database. Only x is left in it, hence the count of
        // 1.
        Confirmation drop = prepareConfirmation(*connection, DbOperation::DropDatabase, hostile, "");
        EXPECT_EQ(drop.caption5(), "With 1 Tables");
        runConfirmed(*connection, drop);
        EXPECT_THAT(serverDatabases(*connection, false), Not(Contains(hostile)));
        EXPECT_THAT(rows("select count(*) from keep.keep"), ElementsAre("1"));
    }
}

}  // namespace
}  // namespace tevra::test
