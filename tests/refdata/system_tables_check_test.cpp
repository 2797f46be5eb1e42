/*
 * Runs SystemTablesCheck against a test database server: check() lists what is missing or out of
 * place, repair() mends what it can, and both report through a recording view. A test brings the
 * tables into a certain state, mostly over a second connection, runs the check, compares the
 * failed rows, then repairs and looks at the tables themselves. Several tests guard the rows of a
 * rebuilt table: they either come back in the new layout or stay in a copy whose name ends in
 * _old, which the check goes on listing. The last test cuts the connection in the middle of a
 * check.
 */
#include "refdata/system_tables_check.h"
#include "schema/first_time_setup.h"
#include "support/recording_session_view.h"
#include "support/test_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace tevra {
namespace {

class RecordingCheckView : public SystemCheckView {
public:
    struct Message {
        std::optional<MessageIcon> icon;
        std::string text;
    };
    void clearRows() override { rows.clear(); }
    void addRow(const CheckRow& row) override {
        rows.push_back(row);
        // The hook runs inside the check, after the row is kept, so a test can change the server
        // between two of its queries. Calling an empty std::function would throw, hence the
        // condition.
        if (onRow) onRow(row);
    }
    void setRepairEnabled(bool enabled) override { repairEnabled = enabled; }
    // No icon is kept as none at all, as the box shows it.
    void showMessage(MessageIcon icon, const std::string&, const std::string& text) override {
        messages.push_back({icon == MessageIcon::None ? std::nullopt : std::optional(icon), text});
    }
    std::vector<std::string> failedRows() const {
        std::vector<std::string> failed;
        for (const CheckRow& r : rows) {
            // Empty parts leave their dots: a database row reads cdr..:Database Missing and a
            // table row cdrhome.ff.:Table Missing. The blank at the end of Field Missing belongs
            // to the message and must match too.
            if (r.failed) failed.push_back(r.database + "." + r.table + "." + r.field + ":" + r.message);
        }
        return failed;
    }
    std::vector<CheckRow> rows;
    std::vector<Message> messages;
    bool repairEnabled = false;
    std::function<void(const CheckRow&)> onRow;
};

using SilentView = test::RecordingSessionView;

class SystemTablesCheckTest : public ::testing::Test {
protected:
    // No tables are made here: a test starts with a connected session and no system databases, and
    // calls runSetup or createAllTables if it needs more.
    void SetUp() override {
        test::dropSystemDatabases();
        test::connectTestSession();
        observer = test::connectTestConnection();
    }
    void TearDown() override {
        SilentView quiet;
        session().disconnect(quiet);
        test::dropSystemDatabases();
    }
    void runSetup() {
        SilentView quiet;
        runFirstTimeSetup(session(), quiet);
    }
    // Every system table in its full layout, and a view that has seen nothing yet.
    void createAllTables() {
        // The first-time setup alone leaves out tables such as service and ff and the column
        // levels.cdrc, so a check and a repair complete the layout.
        runSetup();
        checker.check(session().connection());
        checker.repair(session().connection());
        // The repair has left its own message in the view; without this, tests that expect a
        // single message would find two.
        view.messages.clear();
    }
    long long count(const std::string& statement) {
        DbRecordset rs;
        rs.open(statement, observer.get());
        return rs.field(0).toInt();
    }
    std::unique_ptr<DbConnection> observer;
    RecordingCheckView view;
    // Members are built in the order declared, so view must stay above checker, which is
    // constructed with it.
    SystemTablesCheck checker{view};
};

TEST_F(SystemTablesCheckTest, EmptyServerListsTheMissingDatabasesAndRepairCreatesEverything) {
    EXPECT_FALSE(checker.check(session().connection()));
    const std::vector<std::string> expected = {
        "cdr..:Database Missing",
        "raw..:Database Missing",
        "cdrhome..:Database Missing",
        "cdrhome.settings.name:Field Missing ",
        "cdrhome.settings.value:Field Missing ",
    };
    EXPECT_EQ(view.failedRows(), expected);
    // All five rows are failures and settings is the one table among them: while the databases are
    // missing, their other tables are not listed one by one.
    EXPECT_EQ(view.rows.size(), 5u);
    EXPECT_EQ(view.rows.back().number, 5);
    EXPECT_TRUE(view.repairEnabled);

    checker.repair(session().connection());
    EXPECT_TRUE(view.failedRows().empty()) << view.failedRows().front();
    EXPECT_FALSE(view.repairEnabled);
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_FALSE(view.messages[0].icon.has_value());
    EXPECT_EQ(view.messages[0].text, "System Databases Repair Success");
    EXPECT_EQ(count("select count(*) from cdrhome.settings"), 2);
    EXPECT_EQ(count("select count(*) from information_schema.tables where table_schema='cdrhome'"), 12);
    EXPECT_EQ(count("select count(*) from information_schema.tables where table_schema='raw'"), 1);
}

TEST_F(SystemTablesCheckTest, AfterSetupRepairAddsTheMissingTablesAndKeepsTheLevels) {
    runSetup();
    // The insert names no columns, so it fits only while levels has two of them, the state without
    // cdrc.
    observer->execute("insert into cdrhome.levels values ('45211','EXG1'), ('4522','EXG2')");
    EXPECT_FALSE(checker.check(session().connection()));
    const std::vector<std::string> expected = {
        "cdrhome.service.:Table Missing", "cdrhome.uniqueid.:Table Missing",    "cdrhome.wlloi.:Table Missing",
        "cdrhome.ff.:Table Missing",      "cdrhome.levels.cdrc:Field Missing ",
    };
    EXPECT_EQ(view.failedRows(), expected);
    // The check gives the new settings table its two rows.
    EXPECT_EQ(count("select count(*) from cdrhome.settings where name in ('status','message')"), 2);

    checker.repair(session().connection());
    EXPECT_TRUE(view.failedRows().empty());
    DbRecordset rs;
    rs.open("select code, exg, cdrc from cdrhome.levels order by code", observer.get());
    ASSERT_EQ(rs.recordCount(), 2);
    // The codes sort as text: 45211 comes before 4522 because 1 is less than 2 at the fourth
    // character, so EXG1 is the first row. As numbers the order would be reversed.
    EXPECT_EQ(rs.field("exg").text(), "EXG1");
    EXPECT_TRUE(rs.field("cdrc").isNull());
    // The escaped underscore is matched literally; a bare one stands for any character in LIKE. No
    // copy may be left in any database once the rows are back.
    EXPECT_EQ(count("select count(*) from information_schema.tables where table_name like '%\\_old'"), 0);
}

TEST_F(SystemTablesCheckTest, ATableMissingSeveralFieldsIsRebuiltOnceWithItsRows) {
    createAllTables();
    observer->execute("drop table cdrhome.ff");
    observer->execute("create table cdrhome.ff(dn varchar(10) primary key, opt2 varchar(10))");
    observer->execute("insert into cdrhome.ff values ('4521001','x'), ('4521002',NULL)");
    EXPECT_FALSE(checker.check(session().connection()));
    EXPECT_EQ(view.failedRows(),
              (std::vector<std::string>{"cdrhome.ff.exg:Field Missing ", "cdrhome.ff.opt1:Field Missing "}));
    checker.repair(session().connection());
    EXPECT_TRUE(view.failedRows().empty());
    // The x has to come back in opt2 and the added exg has to be NULL, so values must follow their
    // column names and not their positions.
    EXPECT_EQ(count("select count(*) from cdrhome.ff where opt2='x' and exg is null"), 1);
    EXPECT_EQ(count("select count(*) from cdrhome.ff"), 2);
    EXPECT_EQ(count("select count(*) from information_schema.tables where table_name='ff_old'"), 0);
    EXPECT_EQ(view.messages.size(), 1u);
}

TEST_F(SystemTablesCheckTest, RowsThatDoNotFitTheNewLayoutStayInTheOldTable) {
    createAllTables();
    observer->execute("drop table cdrhome.filter0");
    // exg is missing, which calls for a rebuild, and note has no place in the new layout, so
    // copying would lose its value.
    observer->execute("create table cdrhome.filter0(dn varchar(10), note varchar(10))");
    observer->execute("insert into cdrhome.filter0 values ('4521001','kept')");
    checker.check(session().connection());
    // The rows are not where they belong: the repair did not mend everything.
    EXPECT_FALSE(checker.repair(session().connection()));
    // The final message and the check list both name the copy that holds the rows.
    // A repair that left rows aside is no success.
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0].icon, MessageIcon::Critical);
    EXPECT_EQ(view.messages[0].text.rfind(std::string(kRepairIncomplete) + "\n", 0), 0u) << view.messages[0].text;
    EXPECT_NE(view.messages[0].text.find("they are kept in cdrhome.filter0_old"), std::string::npos)
        << view.messages[0].text;
    EXPECT_EQ(view.failedRows(), std::vector<std::string>{"cdrhome.filter0_old.:Rows Kept From filter0"});
    EXPECT_EQ(count("select count(*) from cdrhome.filter0_old where note='kept'"), 1);
    EXPECT_EQ(count("select count(*) from cdrhome.filter0"), 0);
    // A later check lists it still, and is not all OK, though Repair cannot mend it.
    EXPECT_FALSE(checker.check(session().connection()));
    EXPECT_EQ(view.failedRows(), std::vector<std::string>{"cdrhome.filter0_old.:Rows Kept From filter0"});
    // A failed row does not by itself enable Repair: here one stands in the list while Repair
    // stays disabled.
    EXPECT_FALSE(view.repairEnabled);
}

TEST_F(SystemTablesCheckTest, AnEarlierCopyWithRowsIsNeverDroppedUnseen) {
    createAllTables();
    // A rebuild puts the old table aside under its name with _old, and here that name is taken by
    // a table with a row in it. Dropping exg from wlloi makes the rebuild necessary, so the two
    // meet.
    observer->execute("create table cdrhome.wlloi_old(exg varchar(10), dn varchar(10))");
    observer->execute("insert into cdrhome.wlloi_old values ('EXG1','4521001')");
    observer->execute("alter table cdrhome.wlloi drop column exg");
    checker.check(session().connection());
    checker.repair(session().connection());
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_NE(view.messages[0].text.find("cdrhome.wlloi_old from an earlier repair"), std::string::npos)
        << view.messages[0].text;
    EXPECT_EQ(count("select count(*) from cdrhome.wlloi_old"), 1);
    EXPECT_EQ(view.failedRows(), (std::vector<std::string>{"cdrhome.wlloi.exg:Field Missing ",
                                                           "cdrhome.wlloi_old.:Rows Kept From wlloi"}));
}

// A table of digits left in the character set of an earlier setup is named, with its
// columns, and the repair converts it in place with its rows.
TEST_F(SystemTablesCheckTest, ATableOfDigitsInTheOldCharacterSetIsNamedAndRepairConvertsIt) {
    createAllTables();
    observer->execute("drop table cdrhome.filter0");
    observer->execute(
        "CREATE TABLE cdrhome.filter0(`exg` varchar(10),`dn` varchar(10) primary key) ENGINE=MyISAM "
        "DEFAULT CHARSET=utf8mb4");
    observer->execute("insert into cdrhome.filter0 values ('EXG1','4521001'),(NULL,'4521002')");
    observer->execute("alter table raw.raw modify calling_id varchar(10) character set utf8mb4 default NULL");
    EXPECT_FALSE(checker.check(session().connection()));
    EXPECT_EQ(view.failedRows(),
              (std::vector<std::string>{
                  "raw.raw.:Old Character Set: calling_id in utf8mb4, not ascii; tevra setup converts them",
                  "cdrhome.filter0.:Old Character Set: exg,dn in utf8mb4, not ascii; tevra setup converts them"}));
    EXPECT_TRUE(view.repairEnabled);

    EXPECT_TRUE(checker.repair(session().connection()));
    EXPECT_TRUE(view.failedRows().empty()) << view.failedRows().front();
    // Columns without a character set, such as numbers, have NULL here, and the comparison leaves
    // them out.
    EXPECT_EQ(count("select count(*) from information_schema.columns where table_schema in ('raw','cdrhome') and "
                    "table_name in ('raw','filter0') and character_set_name<>'ascii'"),
              0);
    // One row has a NULL exg, which must come through the conversion as NULL and not as text.
    EXPECT_EQ(count("select count(*) from cdrhome.filter0 where (exg='EXG1' and dn='4521001') or "
                    "(exg is null and dn='4521002')"),
              2);
}

// The rebuild makes the table afresh in ascii: a value outside it would come back as
// '?', so the rows stay in the old table, named.
TEST_F(SystemTablesCheckTest, ARebuildKeepsRowsOutsideAsciiInTheOldTable) {
    createAllTables();
    observer->execute("drop table cdrhome.wlloi");
    // Without exg the table needs a rebuild, not just the conversion in place of the test before.
    observer->execute("create table cdrhome.wlloi(dn varchar(10) primary key) engine=MyISAM default charset=utf8mb4");
    observer->execute("insert into cdrhome.wlloi values ('4521001'),('Zoë')");
    checker.check(session().connection());
    EXPECT_FALSE(checker.repair(session().connection()));
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_NE(view.messages[0].text.find("The rows of cdrhome.wlloi could not be copied into its new layout (the "
                                         "value 'Zoë' of dn is not ascii); they are kept in cdrhome.wlloi_old."),
              std::string::npos)
        << view.messages[0].text;
    // Both rows stay, even 4521001, which is ascii: one value that does not fit keeps all the rows
    // aside.
    EXPECT_EQ(count("select count(*) from cdrhome.wlloi_old where dn in ('4521001','Zoë')"), 2);
}

// A check query the server does not answer (here: the connection ended under the check)
// has found nothing either way: it is listed as failed and the check does not pass.
TEST_F(SystemTablesCheckTest, ACheckQueryThatFailsIsListedAsFailedNotAsNothingFound) {
    createAllTables();
    const std::string id = std::to_string(session().connection().connectionId());
    bool killed = false;
    view.onRow = [&](const CheckRow& row) {
        // The connection is ended once, right after the row for settings.value is listed, so the
        // queries before it have their answers and those after it fail. A second KILL would name a
        // connection that is gone.
        if (killed || row.table != "settings" || row.field != "value") return;
        observer->execute("kill " + id);
        killed = true;
    };
    EXPECT_FALSE(checker.check(session().connection()));
    std::vector<std::string> failedChecks;
    for (const CheckRow& row : view.rows)
        if (row.failed && row.message.rfind(kCheckFailed, 0) == 0) failedChecks.push_back(row.message);
    ASSERT_FALSE(failedChecks.empty());
    EXPECT_EQ(failedChecks[0].rfind("Check Failed: the tables left beside raw.raw could not be listed: ", 0), 0u)
        << failedChecks[0];
    // The first failure is the listing beside raw.raw and the last the listing of raw and cdr, so
    // the check goes on to later queries after one has failed.
    EXPECT_EQ(failedChecks.back().rfind("Check Failed: the tables of raw and cdr could not be listed", 0), 0u)
        << failedChecks.back();
}

}  // namespace
}  // namespace tevra
