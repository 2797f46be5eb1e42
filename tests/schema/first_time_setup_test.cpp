/*
 * Runs the first-time setup against a live test server and checks the tables, rows and messages
 * that come of it. The setup works through the shared session and reports to a recording view,
 * while a second connection, the observer, reads the result from the server's own catalogue, so a
 * check does not rest on what the setup says of itself. The base fixture starts from dropped
 * system databases. The derived one runs the setup once, then puts tables in utf8mb4 in place of
 * some of its own, so that the next setup has something to convert. Tests that expect no change
 * take a snapshot of columns, character sets or rows first and compare it afterwards.
 */
#include "schema/first_time_setup.h"
#include "schema/system_tables.h"
#include "support/db_failure.h"
#include "support/recording_session_view.h"
#include "support/session_state.h"
#include "support/test_server.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace tevra {
namespace {

using RecordingView = test::RecordingSessionView;

// Column name and type of every column of the system databases, per table, in order.
std::map<std::string, std::string> systemColumns(DbConnection& connection) {
    // A database without tables gives no row here, so an empty map means that no system table
    // exists, not that the databases are absent. Tests that care about the difference ask for the
    // databases separately.
    DbRecordset rs;
    rs.open(
        "select concat(table_schema,'.',table_name) as t, "
        "group_concat(concat(column_name,' ',column_type) order by ordinal_position separator ', ') as c "
        "from information_schema.columns where table_schema in ('cdrhome','raw','cdr') group by t",
        &connection);
    std::map<std::string, std::string> columns;
    // The query groups by table, so each key comes once and no assignment overwrites an earlier
    // one.
    for (; !rs.eof(); rs.moveNext()) columns[rs.field("t").text()] = rs.field("c").text();
    return columns;
}

// Gives a test a connected session, a separate observer and a server without the system databases.
// The databases are dropped before the test as well as after it, so leftovers of a run that broke
// off do not count as the setup's work.
class FirstTimeSetupTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::dropSystemDatabases();
        test::connectTestSession();
        observer = test::connectTestConnection();
    }
    void TearDown() override {
        // The flag is shared state and one test clears it. It is set again before the disconnect,
        // so that neither the disconnect nor a later test meets the cleared value.
        SessionState::setConnected(true);
        RecordingView quiet;
        session().disconnect(quiet);
        test::dropSystemDatabases();
    }
    // A connection of its own matters for the lock test too: a named lock belongs to the
    // connection that took it, so only a lock held outside the session can stand in the setup's
    // way.
    std::unique_ptr<DbConnection> observer;
};

TEST_F(FirstTimeSetupTest, CreatesTheDatabasesAndTheEightBasicTables) {
    RecordingView view;
    runFirstTimeSetup(session(), view);
    // This has to be an ASSERT: with an empty list the test must end here, before messages[0] is
    // read.
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0].icon, MessageIcon::Information);
    EXPECT_EQ(view.messages[0].title, "Tevra");
    EXPECT_EQ(view.messages[0].text, "Completed");

    // The maps are compared whole, so a missing table, an extra one, a changed width or two
    // columns swapped all fail. The keys are eight tables in cdrhome, plus raw.raw; cdr has no
    // entry because it starts without tables.
    const std::map<std::string, std::string> expected = {
        {"cdrhome.settings", "name varchar(15), value varchar(250)"},
        {"cdrhome.cdrlog",
         "host varchar(15), user varchar(15), date date, time time, exg varchar(8), number varchar(10), "
         "months varchar(35), records int(6) unsigned"},
        {"cdrhome.cdrusers",
         "user varchar(15), pwd varchar(32), host varchar(15), session varchar(32), cat char(1), lac varchar(255)"},
        {"cdrhome.exg", "exg char(8), lac char(5)"},
        {"cdrhome.levels", "code char(8), exg char(8)"},
        {"cdrhome.cug", "type char(2), exg varchar(10), id varchar(15), member char(10), cat char(1), len int(1)"},
        {"cdrhome.filter", "exg varchar(10), dn varchar(10), cyc char(1)"},
        {"cdrhome.filter0", "exg varchar(10), dn varchar(10)"},
        {"raw.raw",
         "date date, time time, calling_id varchar(10), called_id varchar(15), duration int(6), units int(6), "
         "exg varchar(8)"},
    };
    EXPECT_EQ(systemColumns(*observer), expected);

    // The query asks for the exceptions, so zero rows is the good outcome, and a table in another
    // engine is counted without a list of names to keep up.
    DbRecordset rs;
    rs.open(
        "select table_name, engine, create_options from information_schema.tables "
        "where table_schema in ('cdrhome','raw') and engine <> 'MyISAM'",
        observer.get());
    EXPECT_EQ(rs.recordCount(), 0) << "tables not in MyISAM";
    rs.open("select create_options from information_schema.tables where table_schema='raw' and table_name='raw'",
            observer.get());
    EXPECT_NE(rs.field(0).text().find("max_rows=200000000"), std::string::npos) << rs.field(0).text();
    // The server lists an index with one row per column, so two rows mean one key over two
    // columns.
    rs.open("show index from cdrhome.cug where key_name='cug'", observer.get());
    EXPECT_EQ(rs.recordCount(), 2);
    // Opening this throws if cdr does not exist, so zero records proves two things: the database
    // was created, and it is empty. The column map above cannot show the first.
    rs.open("show tables from cdr", observer.get());
    EXPECT_EQ(rs.recordCount(), 0);
    rs.open("select count(*) from cdrhome.settings", observer.get());
    EXPECT_EQ(rs.field(0).toInt(), 0);
}

TEST_F(FirstTimeSetupTest, SetupAgainChangesNothingAndStillCompletes) {
    RecordingView first;
    runFirstTimeSetup(session(), first);
    // The row and the extra column are marks that a fresh setup would not produce. If the second
    // setup dropped and made the table again, both would be gone; the snapshot is taken after the
    // change so that it includes the column.
    observer->execute("insert into cdrhome.levels values ('45211','EXG1')");
    observer->execute("alter table cdrhome.levels add `cdrc` varchar(15)");
    auto before = systemColumns(*observer);

    RecordingView again;
    runFirstTimeSetup(session(), again);
    ASSERT_EQ(again.messages.size(), 1u);
    EXPECT_EQ(again.messages[0].text, "Completed");
    EXPECT_EQ(systemColumns(*observer), before);
    DbRecordset rs;
    rs.open("select exg from cdrhome.levels where code='45211'", observer.get());
    EXPECT_EQ(rs.field("exg").text(), "EXG1");
    // No key name is given this time, so an index added again under another name would raise the
    // count above two.
    rs.open("show index from cdrhome.cug", observer.get());
    EXPECT_EQ(rs.recordCount(), 2);
}

TEST_F(FirstTimeSetupTest, NotConnectedSendsNothing) {
    // SetUp has already connected the session, so the flag has to be cleared here, after it, for
    // the setup to take the session as not connected.
    SessionState::setConnected(false);
    RecordingView view;
    runFirstTimeSetup(session(), view);
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0].icon, MessageIcon::Critical);
    EXPECT_EQ(view.messages[0].text, "Could not Connect to Database");
    EXPECT_TRUE(systemColumns(*observer).empty());
    DbRecordset rs;
    // An empty column map would also fit databases created without tables, so cdr and cdrhome are
    // looked for by name as well.
    rs.open("show databases like 'c%'", observer.get());
    EXPECT_EQ(rs.recordCount(), 0);
}

// The forms the system tables repair sends besides the setup's: they must run on
// today's server, and adding a key that is there fails harmlessly.
TEST_F(FirstTimeSetupTest, RepairFormsRunOnTheServer) {
    // SetUp dropped the databases and this test does not run the setup, so the database must be
    // made before the statements that put tables in it.
    observer->execute(schema::kCreateCdrhome);
    const std::string_view statements[] = {schema::kCreateLevelsRepair,
                                           schema::kCreateService,
                                           schema::kCreateUniqueid,
                                           schema::kCreateWlloi,
                                           schema::kCreateFf,
                                           schema::kCreateSettings,
                                           schema::kInsertStatusSetting,
                                           schema::kInsertMessageSetting};
    for (std::string_view statement : statements) {
        // The failure is caught and kept instead of thrown, so one bad statement is reported with
        // its text and the loop goes on to the others.
        const std::optional<DbException> failure = test::failureOf([&] { observer->execute(statement); });
        EXPECT_FALSE(failure) << statement << ": " << (failure ? failure->what() : "");
    }
    // This is also a check: dropping a table that is not there is an error, and execute would
    // throw and end the test.
    observer->execute("drop table cdrhome.levels");
    EXPECT_NO_THROW(observer->execute(schema::kCreateCdrusersRebuild));
    for (std::string_view table : {"service", "uniqueid", "wlloi", "ff"}) {
        // 1068 is the server's error for a second primary key, so it shows that the table was
        // created with one already.
        EXPECT_EQ(test::failureNumber([&] { observer->execute(schema::addPrimaryKeyOnDn(table)); }), 1068) << table;
    }
    // Only the text is compared for filter, because no statement in this test creates that table.
    EXPECT_EQ(schema::addPrimaryKeyOnDn("filter"), "ALTER TABLE cdrhome.filter add primary key(dn)");
    auto columns = systemColumns(*observer);
    // The rebuilt table has lac varchar(200), while the setup creates it with varchar(255); the
    // two forms are expected to differ.
    EXPECT_EQ(
        columns["cdrhome.cdrusers"],
        "user varchar(15), pwd varchar(32), host varchar(15), session varchar(32), cat char(1), lac varchar(200)");
    EXPECT_EQ(columns["cdrhome.ff"], "exg varchar(10), dn varchar(10), opt1 varchar(10), opt2 varchar(10)");
    DbRecordset rs;
    rs.open("select name, value from cdrhome.settings order by name desc", observer.get());
    // The names sort in descending order, so the value read next belongs to the setting whose name
    // sorts last.
    ASSERT_EQ(rs.recordCount(), 2);
    EXPECT_EQ(rs.field("value").text(), "1");
}

// The character set of every text column of the system databases, "db.table.column".
std::map<std::string, std::string> columnCharsets(DbConnection& connection) {
    // Numbers, dates and times have no character set and come back as NULL; the query leaves them
    // out, so the map holds text columns only.
    DbRecordset rs;
    rs.open(
        "select concat(table_schema,'.',table_name,'.',column_name),character_set_name from "
        "information_schema.columns where table_schema in ('cdrhome','raw','cdr') and character_set_name is not null",
        &connection);
    std::map<std::string, std::string> charsets;
    for (; !rs.eof(); rs.moveNext()) charsets[rs.field(0).text()] = rs.field(1).text();
    return charsets;
}

// Every row of the table in its own order, each value quoted, one line a row.
std::string allRows(DbConnection& connection, const std::string& table) {
    DbRecordset rs;
    rs.open("select * from " + table, &connection);
    std::string rows;
    for (; !rs.eof(); rs.moveNext()) {
        // NULL is written without quotes, which keeps it apart from an empty string and from the
        // text NULL. The second old row of raw.raw, for example, becomes
        // NULL,NULL,'',NULL,'0','0',NULL, and the quotes also make a trailing space visible.
        for (int i = 0; i < rs.fieldCount(); ++i)
            rows += (rs.field(i).isNull() ? "NULL" : "'" + rs.field(i).text() + "'") + ",";
        rows += "\n";
    }
    return rows;
}

// The tables of digits as a setup before ascii made them (the database's utf8mb4),
// with rows, and a month table made by a launch of that time.
class OldLayoutSetupTest : public FirstTimeSetupTest {
protected:
    // The base SetUp comes first because it opens the session and the observer. The setup then
    // creates the databases and the tables that keep their present form, and only after that are
    // the old tables put in.
    void SetUp() override {
        FirstTimeSetupTest::SetUp();
        RecordingView quiet;
        runFirstTimeSetup(session(), quiet);
        // The order counts: the new tables are dropped before the old forms take their names, and
        // rows come after their tables. The rows hold cases a conversion could spoil: NULL, an
        // empty string, a trailing space and lower case. The name Zoë in cdrlog is not ascii, yet
        // it must neither stop the conversion nor change.
        const char* const oldLayout[] = {
            "drop table raw.raw, cdrhome.exg, cdrhome.filter, cdrhome.cug",
            "CREATE TABLE raw.raw(`date` date default NULL,`time` time default NULL,`calling_id` varchar(10) default "
            "NULL,`called_id` varchar(15) default NULL,`duration` int(6) default '0',`units` int(6) default '0',"
            "`exg` varchar(8) default NULL) ENGINE=MyISAM max_rows=200000000",
            "CREATE TABLE cdrhome.exg(`exg` char(8) NOT NULL default '',`lac` char(5) default NULL,PRIMARY KEY "
            "(`exg`)) ENGINE=MyISAM",
            "CREATE TABLE cdrhome.filter(`exg` varchar(10),`dn` varchar(10) primary key,`cyc` char(1)) ENGINE=MyISAM",
            "create table cdrhome.cug(type char(2),id varchar(15),exg varchar(10),member char(10),cat char(1),"
            "len int(1),added_date date,removed_date date,frp char(1)) engine=MyISAM",
            "create index cug on cdrhome.cug(exg,member)",
            "create table cdr.jan09(exg varchar(8),date date,time time,calling_id varchar(10),called_id varchar(15),"
            "duration int(6),units int(6),cug char(2),cugid varchar(20),cyc char(1)) engine=MyISAM comment='CDR'",
            "create index cdr on cdr.jan09(exg,calling_id)",
            "insert into raw.raw values ('2009-01-31','23:59:59','4521001','04522002',61,2,'EXG1'),"
            "(NULL,NULL,'',NULL,0,0,NULL),('2009-02-01','00:00:00','4521001 ','9',1,1,'exg1')",
            "insert into cdrhome.exg values ('EXG1','452'),('EXG2',NULL)",
            "insert into cdrhome.filter values ('EXG1','4521001','M'),(NULL,'4521002',NULL)",
            "insert into cdrhome.cug values ('BG','7','EXG1','4521001','O',7,'2009-01-01','2100-01-01','F')",
            "insert into cdr.jan09 values ('EXG1','2009-01-31','23:59:59','4521001','04522002',61,2,'BG','7','M')",
            "insert into cdrhome.cdrlog(host,user,exg,number) values ('desk','Zoë','EXG1','4521001')",
        };
        for (const char* statement : oldLayout) observer->execute(statement);
    }
    // The tables a setup is expected to convert. Each one is read before and after, so a new table
    // in the old layout belongs here too.
    const std::vector<std::string> digitTables = {"raw.raw", "cdrhome.exg", "cdrhome.filter", "cdrhome.cug",
                                                  "cdr.jan09"};
};

TEST_F(OldLayoutSetupTest, SetupConvertsTheTablesOfDigitsInPlaceAndAgainIsANoOp) {
    std::map<std::string, std::string> rowsBefore;
    for (const std::string& table : digitTables) rowsBefore[table] = allRows(*observer, table);
    auto columnsBefore = systemColumns(*observer);

    RecordingView view;
    runFirstTimeSetup(session(), view);
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0].icon, MessageIcon::Information);
    // The text fixes the order as well: raw.raw, then the cdrhome tables by name, then the month
    // table.
    EXPECT_EQ(view.messages[0].text,
              "Completed\nConverted to ascii: raw.raw, cdrhome.cug, cdrhome.exg, cdrhome.filter, cdr.jan09");
    // This covers more than the converted tables: levels and filter0, left as the first setup made
    // them, must be ascii as well. Searching backwards from position 0 can match only at the
    // start, which makes rfind a test for the prefix.
    for (const auto& [column, charset] : columnCharsets(*observer)) {
        // Names and free text stay as they were.
        const bool text = column.rfind("cdrhome.cdrlog.", 0) == 0 || column.rfind("cdrhome.cdrusers.", 0) == 0 ||
                          column.rfind("cdrhome.settings.", 0) == 0;
        EXPECT_EQ(charset, text ? "utf8mb4" : "ascii") << column;
    }
    for (const std::string& table : digitTables) EXPECT_EQ(allRows(*observer, table), rowsBefore[table]) << table;
    // The insert named four columns; date, time and months stay NULL and records takes its default
    // of 0.
    EXPECT_EQ(allRows(*observer, "cdrhome.cdrlog"), "'desk','Zoë',NULL,NULL,'EXG1','4521001',NULL,'0',\n");
    // The types carry their lengths, so a conversion that widened or narrowed a column would show
    // here.
    EXPECT_EQ(systemColumns(*observer), columnsBefore);
    DbRecordset rs;
    rs.open("select create_options from information_schema.tables where table_schema='raw' and table_name='raw'",
            observer.get());
    EXPECT_NE(rs.field(0).text().find("max_rows=200000000"), std::string::npos) << rs.field(0).text();
    rs.open(
        "select count(*) from information_schema.statistics where (table_schema='cdr' and index_name='cdr') or "
        "(table_name='cug' and index_name='cug') or (table_name in ('exg','filter') and index_name='PRIMARY')",
        observer.get());
    // Counted per index column: cdr on jan09 has two (exg, calling_id), cug has two (exg, member),
    // and the primary keys of exg and filter have one each, six in all.
    EXPECT_EQ(rs.field(0).toInt(), 2 + 2 + 1 + 1);

    RecordingView again;
    runFirstTimeSetup(session(), again);
    ASSERT_EQ(again.messages.size(), 1u);
    EXPECT_EQ(again.messages[0].text, "Completed");
    for (const std::string& table : digitTables) EXPECT_EQ(allRows(*observer, table), rowsBefore[table]) << table;
}

// A value outside ascii would become '?': the tables stay as they were, all of them
// (a month in ascii joined with members in utf8mb4 would be marked ten times slower),
// and the value is named.
TEST_F(OldLayoutSetupTest, AValueOutsideAsciiLeavesEveryTableAsItWasAndSaysWhich) {
    // The value has eight characters, the full width of exg, and only the last is outside ascii.
    observer->execute("insert into cdrhome.exg values ('Gare Zoë','452')");
    std::map<std::string, std::string> rowsBefore;
    for (const std::string& table : digitTables) rowsBefore[table] = allRows(*observer, table);
    const auto charsetsBefore = columnCharsets(*observer);
    RecordingView view;
    runFirstTimeSetup(session(), view);
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0].text,
              "Completed\nTables of digits left in the old character set (they are converted all together): "
              "cdrhome.exg: the value 'Gare Zoë' of exg is not ascii");
    for (const std::string& table : digitTables) EXPECT_EQ(allRows(*observer, table), rowsBefore[table]) << table;
    EXPECT_EQ(columnCharsets(*observer), charsetsBefore);
    // Shows that the tables really were in the old character set. Without it, the comparison above
    // would also pass if there had been nothing to convert.
    EXPECT_EQ(charsetsBefore.at("cdrhome.filter.exg"), "utf8mb4");
}

// Another connection writing raw.raw (an import, a run) holds its lock: nothing is
// converted under it, and the setup says who holds it.
TEST_F(OldLayoutSetupTest, ABusyRawTableLeavesTheConversionForLater) {
    DbRecordset lock;
    // A timeout of 0 answers at once: 1 if the lock was taken, 0 if another connection has it. The
    // lock stays with the observer's connection while the setup runs, whatever becomes of this
    // recordset.
    lock.open("select get_lock('tevra.raw.raw',0)", observer.get());
    ASSERT_EQ(lock.field(0).text(), "1");
    const auto charsetsBefore = columnCharsets(*observer);
    RecordingView view;
    runFirstTimeSetup(session(), view);
    ASSERT_EQ(view.messages.size(), 1u);
    // Only the beginning is compared, since what follows names the holder and differs from run to
    // run.
    EXPECT_EQ(view.messages[0].text.rfind("Completed\nTables of digits left in the old character set (they are "
                                          "converted all together): raw.raw is being written by ",
                                          0),
              0u)
        << view.messages[0].text;
    EXPECT_EQ(columnCharsets(*observer), charsetsBefore);
}

}  // namespace
}  // namespace tevra
