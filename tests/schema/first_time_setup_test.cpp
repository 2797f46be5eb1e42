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
    DbRecordset rs;
    rs.open(
        "select concat(table_schema,'.',table_name) as t, "
        "group_concat(concat(column_name,' ',column_type) order by ordinal_position separator ', ') as c "
        "from information_schema.columns where table_schema in ('cdrhome','raw','cdr') group by t",
        &connection);
    std::map<std::string, std::string> columns;
    for (; !rs.eof(); rs.moveNext()) columns[rs.field("t").text()] = rs.field("c").text();
    return columns;
}

class FirstTimeSetupTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::dropSystemDatabases();
        test::connectTestSession();
        observer = test::connectTestConnection();
    }
    void TearDown() override {
        SessionState::setConnected(true);
        RecordingView quiet;
        session().disconnect(quiet);
        test::dropSystemDatabases();
    }
    std::unique_ptr<DbConnection> observer;
};

TEST_F(FirstTimeSetupTest, CreatesTheDatabasesAndTheEightBasicTables) {
    RecordingView view;
    runFirstTimeSetup(session(), view);
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0].icon, MessageIcon::Information);
    EXPECT_EQ(view.messages[0].title, "Tevra");
    EXPECT_EQ(view.messages[0].text, "Completed");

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

    DbRecordset rs;
    rs.open(
        "select table_name, engine, create_options from information_schema.tables "
        "where table_schema in ('cdrhome','raw') and engine <> 'MyISAM'",
        observer.get());
    EXPECT_EQ(rs.recordCount(), 0) << "tables not in MyISAM";
    rs.open("select create_options from information_schema.tables where table_schema='raw' and table_name='raw'",
            observer.get());
    EXPECT_NE(rs.field(0).text().find("max_rows=200000000"), std::string::npos) << rs.field(0).text();
    rs.open("show index from cdrhome.cug where key_name='cug'", observer.get());
    EXPECT_EQ(rs.recordCount(), 2);
    rs.open("show tables from cdr", observer.get());
    EXPECT_EQ(rs.recordCount(), 0);
    rs.open("select count(*) from cdrhome.settings", observer.get());
    EXPECT_EQ(rs.field(0).toInt(), 0);
}

TEST_F(FirstTimeSetupTest, SetupAgainChangesNothingAndStillCompletes) {
    RecordingView first;
    runFirstTimeSetup(session(), first);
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
    rs.open("show index from cdrhome.cug", observer.get());
    EXPECT_EQ(rs.recordCount(), 2);
}

TEST_F(FirstTimeSetupTest, NotConnectedSendsNothing) {
    SessionState::setConnected(false);
    RecordingView view;
    runFirstTimeSetup(session(), view);
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0].icon, MessageIcon::Critical);
    EXPECT_EQ(view.messages[0].text, "Could not Connect to Database");
    EXPECT_TRUE(systemColumns(*observer).empty());
    DbRecordset rs;
    rs.open("show databases like 'c%'", observer.get());
    EXPECT_EQ(rs.recordCount(), 0);
}

// The forms the system tables repair sends besides the setup's: they must run on
// today's server, and adding a key that is there fails harmlessly.
TEST_F(FirstTimeSetupTest, RepairFormsRunOnTheServer) {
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
        const std::optional<DbException> failure = test::failureOf([&] { observer->execute(statement); });
        EXPECT_FALSE(failure) << statement << ": " << (failure ? failure->what() : "");
    }
    observer->execute("drop table cdrhome.levels");
    EXPECT_NO_THROW(observer->execute(schema::kCreateCdrusersRebuild));
    for (std::string_view table : {"service", "uniqueid", "wlloi", "ff"}) {
        EXPECT_EQ(test::failureNumber([&] { observer->execute(schema::addPrimaryKeyOnDn(table)); }), 1068) << table;
    }
    EXPECT_EQ(schema::addPrimaryKeyOnDn("filter"), "ALTER TABLE cdrhome.filter add primary key(dn)");
    auto columns = systemColumns(*observer);
    EXPECT_EQ(
        columns["cdrhome.cdrusers"],
        "user varchar(15), pwd varchar(32), host varchar(15), session varchar(32), cat char(1), lac varchar(200)");
    EXPECT_EQ(columns["cdrhome.ff"], "exg varchar(10), dn varchar(10), opt1 varchar(10), opt2 varchar(10)");
    DbRecordset rs;
    rs.open("select name, value from cdrhome.settings order by name desc", observer.get());
    ASSERT_EQ(rs.recordCount(), 2);
    EXPECT_EQ(rs.field("value").text(), "1");
}

}  // namespace
}  // namespace tevra
