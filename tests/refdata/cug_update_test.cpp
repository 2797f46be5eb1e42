/*
 * Runs updateCug against real database servers: the source is cughome.cugnumbers on the CUG
 * server, the target cdrhome.cug on the home side. SetUp builds both, addMembers fills the source,
 * run performs the update for March 2009, and the tests then read the tables, messages and
 * progress. A failed run must leave the one earlier row OLD1, the same set of tables and a message
 * saying that nothing was changed. The update works on the session's connection while the checks
 * go through a second one, home. Tests with a list of cases call SetUp and TearDown themselves to
 * give each case fresh databases.
 */
#include "refdata/cug_update.h"
#include "schema/first_time_setup.h"
#include "support/recording_session_view.h"
#include "support/test_server.h"

#include <gtest/gtest.h>

#include <functional>

namespace tevra {
namespace {

// Keeps what the update reports, in the order it came. onProgress is called from within
// setProgress, so a test can step in while the copy is still running; when it is empty, progress
// is only recorded.
class RecordingCugView : public CugUpdateView {
public:
    void setProgress(int percent) override {
        progress.push_back(percent);
        if (onProgress) onProgress(percent);
    }
    void setBusy(bool busy) override { busyChanges.push_back(busy); }
    void showMessage(MessageIcon icon, const std::string& title, const std::string& text) override {
        messages.push_back({icon, title, text});
    }
    std::vector<int> progress;
    std::vector<bool> busyChanges;
    std::vector<test::RecordingSessionView::Message> messages;
    std::function<void(int)> onProgress;
};

// One source row, its fields in the column order of cugnumbers, because addMembers inserts without
// a column list. An empty text stands for NULL.
struct Member {
    std::string type, id, exg, member, cat, added, removed, stat;
};

// Fixed, so that the name of the kept copy, cug_090401120000, is known to the checks.
constexpr const char* kStamp = "090401120000";

// The members are public because the lambdas in the case lists reach them through a
// CugUpdateTest&; protected access from a test's derived class would not allow that.
class CugUpdateTest : public ::testing::Test {
public:
    // Also called inside the case loops, where it runs on top of the set-up gtest has already
    // done. Each step must therefore cope with leftovers, hence the drops before the creates. It
    // resets the login, month and copy stamp of the request, but no other field, and does not
    // touch the view.
    void SetUp() override {
        test::dropSystemDatabases();
        test::connectTestSession();
        test::RecordingSessionView quiet;
        runFirstTimeSetup(session(), quiet);
        home = test::connectTestConnection();
        // The lengths of these codes decide the len column expected later: a ten-digit number less
        // 452 leaves 7 digits, less 4221 leaves 6.
        home->execute("insert into cdrhome.exg values ('CTLA','452'), ('KTLA','4221')");
        // The previous month's table, which a failed run must leave as it is.
        home->execute("insert into cdrhome.cug(type,exg,id,member,cat) values ('BG','CTLA','OLD1','4521230001','O')");
        cug = test::connectCugServer();
        cug->execute("drop database if exists cughome");
        cug->execute("create database cughome");
        // The columns allow NULL and member takes 12 characters, so the source can hold rows that
        // the target must refuse or convert.
        cug->execute(std::string("create table cughome.cugnumbers(type char(2),id varchar(15),exg varchar(10),") +
                     "member varchar(12),cat char(1),added_date date,removed_date date,stat char(3))");
        const test::ServerParams& server = test::testCugServer();
        // The host text carries its port, the same form the "server not reached" case uses.
        request.login = {server.host + ":" + std::to_string(server.port), server.user, server.password, 3306};
        request.month = {2009, 3};
        request.copyStamp = kStamp;
    }
    // After a case loop gtest calls this once more on databases already dropped, so a second call
    // in a row must do no harm.
    void TearDown() override {
        test::RecordingSessionView quiet;
        session().disconnect(quiet);
        test::dropSystemDatabases();
        cug->execute("drop database if exists cughome");
    }

    // Sends all rows in a single insert; the list must not be empty, or the statement would end
    // after "values". Values go through quote, so the group id with a quote and a backslash
    // arrives as written.
    void addMembers(const std::vector<Member>& members) {
        std::string values;
        auto literal = [this](const std::string& v) { return v.empty() ? std::string("NULL") : cug->quote(v); };
        for (const Member& m : members) {
            values += std::string(values.empty() ? "" : ",") + "(" + literal(m.type) + "," + literal(m.id) + "," +
                      literal(m.exg) + "," + literal(m.member) + "," + literal(m.cat) + "," + literal(m.added) + "," +
                      literal(m.removed) + "," + literal(m.stat) + ")";
        }
        cug->execute("insert into cughome.cugnumbers values " + values);
    }
    // `count` active members of the whole month, numbered from 4521000000.
    void addWholeMonthMembers(int count) {
        std::vector<Member> members;
        for (int i = 0; i < count; ++i) {
            members.push_back({"BG", "G1", "CTLA", std::to_string(4521000000LL + i), "O", "2008-01-01", "", "ACT"});
        }
        addMembers(members);
    }

    CugUpdateResult run() { return updateCug(session().connection(), request, view); }

    // Gives the first column of each row as text, in the order the server returns the rows, with
    // the word NULL for a null value.
    std::vector<std::string> column(const std::string& statement) {
        DbRecordset rs;
        rs.open(statement, home.get());
        std::vector<std::string> values;
        for (; !rs.eof(); rs.moveNext()) values.push_back(rs.field(0).isNull() ? "NULL" : rs.field(0).text());
        return values;
    }
    // Matches by prefix, so a kept copy or a work table named cug-something that a failed run left
    // behind shows up as well.
    std::vector<std::string> cugTables() {
        return column(
            "select table_name from information_schema.tables where table_schema='cdrhome' and "
            "table_name like 'cug%' order by table_name");
    }

    std::unique_ptr<DbConnection> home;
    std::unique_ptr<DbConnection> cug;
    CugUpdateRequest request;
    RecordingCugView view;
};

TEST_F(CugUpdateTest, MembersOfTheWholeMonthAreMarkedFAndThoseWhoJoinedOrLeftP) {
    // Six of the nine rows come over. Left out are 4521230105, whose removal date lies after the
    // month, 4521230106, which is not ACT, and 4521230107, who joined in April. A removal within
    // the month counts whatever the stat is, as 4521230104 shows.
    addMembers({
        {"BG", "G1", "CTLA", "4521230101", "O", "2009-02-28", "", "ACT"},            // before the month, never removed
        {"BG", "G1", "CTLA", "4521230102", "O", "2009-03-01", "", "ACT"},            // joins on the first day
        {"CX", "G2", "KTLA", "4221550103", "N", "2009-03-31", "", "ACT"},            // joins on the last day
        {"BG", "G1", "CTLA", "4521230104", "O", "2008-01-01", "2009-03-15", "DEL"},  // leaves, any stat
        {"BG", "G1", "CTLA", "4521230105", "O", "2008-01-01", "2009-04-02", "ACT"},  // leaves after the month
        {"BG", "G1", "CTLA", "4521230106", "O", "2008-01-01", "", "SUS"},            // inactive
        {"BG", "G1", "CTLA", "4521230107", "O", "2009-04-01", "", "ACT"},            // joins after the month
        {"BG", "O'Neil\\1", "WRDA", "4521230108", "O", "2009-01-10", "", "ACT"},     // a quote, an unknown exchange
        {"BG", "G3", "CTLA", "4521230109", "", "2009-01-05", "", "ACT"},  // no category: stored as empty text
    });
    CugUpdateResult result = run();
    ASSERT_EQ(result.outcome, RunOutcome::Completed) << result.outcome.text();
    EXPECT_EQ(result.outcome.text(), "Update Success. 6 Records Imported");
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0].icon, MessageIcon::Information);
    EXPECT_EQ(view.messages[0].text, result.outcome.text());
    // The bar is set back to 0 at the end of a run.
    EXPECT_EQ(view.progress.back(), 0);

    // An open removal date is stored as 2100-01-01. len is what remains of the number after the
    // exchange code, and 0 when the exchange is unknown, as for WRDA. The order is that of text,
    // so 4221550103 comes first.
    const std::vector<std::string> expected = {
        "CX|G2|KTLA|4221550103|N|6|2009-03-31|2100-01-01|P",        "BG|G1|CTLA|4521230101|O|7|2009-02-28|2100-01-01|F",
        "BG|G1|CTLA|4521230102|O|7|2009-03-01|2100-01-01|P",        "BG|G1|CTLA|4521230104|O|7|2008-01-01|2009-03-15|P",
        "BG|O'Neil\\1|WRDA|4521230108|O|0|2009-01-10|2100-01-01|F", "BG|G3|CTLA|4521230109||7|2009-01-05|2100-01-01|F",
    };
    // concat_ws leaves out NULL values altogether, so the "||" in the last expected row proves
    // that the missing category was stored as empty text.
    EXPECT_EQ(column("select concat_ws('|',type,id,exg,member,cat,len,added_date,removed_date,frp) from cdrhome.cug "
                     "order by member"),
              expected);
    EXPECT_EQ(column("select group_concat(column_name order by ordinal_position) from information_schema.columns "
                     "where table_schema='cdrhome' and table_name='cug'"),
              std::vector<std::string>{"type,id,exg,member,cat,len,added_date,removed_date,frp"});
    // The previous table is kept under its copy stamp.
    EXPECT_EQ(cugTables(), (std::vector<std::string>{"cug", std::string("cug_") + kStamp}));
    EXPECT_EQ(column(std::string("select id from cdrhome.cug_") + kStamp), std::vector<std::string>{"OLD1"});
}

// A month without members, or a source table emptied by mistake: the table keeps its
// rows unless emptying it was asked for.
TEST_F(CugUpdateTest, NoSourceRowsLeaveTheTableAsItWasUnlessAnEmptyTableIsAllowed) {
    struct Case {
        const char* name;
        std::function<void(CugUpdateTest&)> prepare;
    };
    const Case cases[] = {
        {"a month without members", [](CugUpdateTest&) {}},
        {"members of other months only",
         [](CugUpdateTest& t) {
             t.addMembers({{"BG", "G1", "CTLA", "4521230101", "O", "2009-05-02", "", "ACT"}});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh databases for each case, so the table holds exactly the one row OLD1 that the
        // message below counts.
        SetUp();
        c.prepare(*this);
        CugUpdateResult result = run();
        EXPECT_EQ(result.outcome, RunOutcome::Failed);
        EXPECT_EQ(result.outcome.text(),
                  "The CUG server gives no members for 2009-03, and cdrhome.cug holds 1 rows: the update would leave "
                  "it empty. To empty it on purpose, tick \"Allow an Empty Table\" (update-cug --allow-empty).\n"
                  "Nothing was changed: cdrhome.cug keeps its previous rows.");
        ASSERT_EQ(view.messages.size(), 1u);
        EXPECT_EQ(view.messages[0].icon, MessageIcon::Critical);
        EXPECT_EQ(column("select id from cdrhome.cug"), std::vector<std::string>{"OLD1"});
        EXPECT_EQ(cugTables(), std::vector<std::string>{"cug"});
        // The view lives as long as the test and SetUp does not empty it; without this the next
        // case would find two messages.
        view.messages.clear();
        TearDown();
    }
    // An empty table stays empty without being asked.
    SetUp();
    home->execute("truncate table cdrhome.cug");
    EXPECT_EQ(run().outcome, RunOutcome::Completed);
}

TEST_F(CugUpdateTest, NoSourceRowsGiveAnEmptyTableAndWithoutKeepTheOldOneIsGone) {
    request.keepCopy = false;
    request.allowEmpty = true;
    CugUpdateResult result = run();
    ASSERT_EQ(result.outcome, RunOutcome::Completed) << result.outcome.text();
    EXPECT_EQ(result.outcome.text(), "Update Success. 0 Records Imported");
    EXPECT_EQ(cugTables(), std::vector<std::string>{"cug"});
    EXPECT_EQ(column("select count(*) from cdrhome.cug"), std::vector<std::string>{"0"});
    // Even without rows the table must have the column the update fills, so later queries on frp
    // still work.
    EXPECT_EQ(column("select count(*) from information_schema.columns where table_schema='cdrhome' and "
                     "table_name='cug' and column_name='frp'"),
              std::vector<std::string>{"1"});
}

TEST_F(CugUpdateTest, MembersGoInBatchesOfRowsInTheirOrderWithProgressEveryHundred) {
    addWholeMonthMembers(2500);
    // Com_insert counts per connection, so it is read on the one the update uses. The difference
    // of two readings leaves out the inserts made earlier on that connection. The value is in the
    // second column, after the variable's name.
    DbRecordset before;
    before.open("show session status like 'Com_insert'", &session().connection());
    long long insertsBefore = before.field(1).toInt();
    ASSERT_EQ(run().outcome, RunOutcome::Completed);

    DbRecordset after;
    after.open("show session status like 'Com_insert'", &session().connection());
    EXPECT_EQ(after.field(1).toInt() - insertsBefore, 3) << "2,500 members in statements of 1,000";
    // One report per hundred members makes 25 for 2,500, in steps of 4 percent: the first is 4,
    // the 25th is 100. More may follow, such as the return to 0.
    ASSERT_GE(view.progress.size(), 25u);
    EXPECT_EQ(view.progress[0], 4);
    EXPECT_EQ(view.progress[24], 100);
    // Read without an order by on purpose: sorting in the query would hide a wrong order of
    // insertion.
    std::vector<std::string> members = column("select member from cdrhome.cug");
    ASSERT_EQ(members.size(), 2500u);
    EXPECT_TRUE(std::is_sorted(members.begin(), members.end())) << "members keep the order they were read in";
}

TEST_F(CugUpdateTest, AFailedRunChangesNothingAndSaysWhy) {
    struct Case {
        const char* name;
        std::function<void(CugUpdateTest&)> prepare;
        std::string messagePart;
    };
    const Case cases[] = {
        {"wrong password", [](CugUpdateTest& t) { t.request.login.password += "x"; }, "Access denied"},
        {"server not reached", [](CugUpdateTest& t) { t.request.login.host = "127.0.0.1:1"; }, "127.0.0.1"},
        {"column missing",
         [](CugUpdateTest& t) {
             t.addWholeMonthMembers(3);
             t.cug->execute("alter table cughome.cugnumbers drop column cat");
         },
         "cughome.cugnumbers on the CUG server has no column cat"},
        {"value too long in the second statement",
         [](CugUpdateTest& t) {
             // With 100 rows to a statement, the 140 good members fill the first and part of the
             // second. The bad row is number 141, so a full statement has already succeeded when
             // the failure comes and has to be undone.
             t.request.rowsPerInsert = 100;
             t.addWholeMonthMembers(140);
             t.addMembers({{"BG", "G9", "CTLA", "452123456789", "O", "2008-01-01", "", "ACT"}});
         },
         "member 452123456789 of group G9"},
        // On a server whose tables are MyISAM by default it would be kept as '?' with only a
        // warning: it is not the first row of its statement.
        {"value that is not ASCII in the second statement",
         [](CugUpdateTest& t) {
             session().connection().execute("set session default_storage_engine=MyISAM");
             t.request.rowsPerInsert = 100;
             t.addWholeMonthMembers(140);
             // The two bytes are one character in UTF-8. The message must name the member, the
             // group, the column and the value, so that the row can be found on the CUG server.
             t.addMembers({{"BG", "G9", "CTL\xc3\x89", "4521234567", "O", "2008-01-01", "", "ACT"}});
         },
         "The member 4521234567 of group G9 on the CUG server holds the value CTL\xc3\x89 in its column exg, which is "
         "not ASCII"},
        {"more members than an update reads",
         [](CugUpdateTest& t) {
             // Three members of the whole month and two who joined in it make five, one above the
             // limit, though neither group passes it alone. The next case passes it with the first
             // group by itself.
             t.request.mostMembers = 4;
             t.addWholeMonthMembers(3);
             t.addMembers({{"BG", "G1", "CTLA", "4521230102", "O", "2009-03-01", "", "ACT"},
                           {"BG", "G1", "CTLA", "4521230103", "O", "2009-03-02", "", "ACT"}});
         },
         "The CUG server gives more than 4 members for 2009-03, the most one update reads: the rest was not read"},
        {"more members than an update reads in the first query",
         [](CugUpdateTest& t) {
             t.request.mostMembers = 4;
             t.addWholeMonthMembers(5);
         },
         "The CUG server gives more than 4 members for 2009-03"},
        {"copy name in use",
         [](CugUpdateTest& t) {
             t.addWholeMonthMembers(3);
             // Takes the name the kept copy needs. The limit of 4 members set by the cases before
             // is still in force here, since SetUp does not reset it; three members stay below it.
             t.home->execute(std::string("create table cdrhome.cug_") + kStamp + "(x int)");
         },
         "already exists"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        c.prepare(*this);
        // Taken after the case is prepared, so that a table the case itself created is expected to
        // be there afterwards.
        std::vector<std::string> tablesBefore = cugTables();
        CugUpdateResult result = run();
        EXPECT_EQ(result.outcome, RunOutcome::Failed);
        ASSERT_FALSE(view.messages.empty());
        EXPECT_EQ(view.messages.back().icon, MessageIcon::Critical);
        EXPECT_EQ(view.messages.back().title, "Error");
        // The last message is the one checked, so earlier ones during the run do not matter.
        EXPECT_NE(view.messages.back().text.find(c.messagePart), std::string::npos) << view.messages.back().text;
        EXPECT_NE(view.messages.back().text.find("Nothing was changed"), std::string::npos);
        EXPECT_EQ(column("select id from cdrhome.cug"), std::vector<std::string>{"OLD1"});
        EXPECT_EQ(cugTables(), tablesBefore);
        view.messages.clear();
        TearDown();
    }
}

// A connection that dies half-way through the copy, on either server.
TEST_F(CugUpdateTest, AConnectionKilledMidCopyLeavesThePreviousRows) {
    struct Case {
        const char* name;
        bool killCugServer;
    };
    for (const Case c : {Case{"CUG server connection", true}, Case{"connection to cdrhome", false}}) {
        SCOPED_TRACE(c.name);
        SetUp();
        // Small statements, so that some rows have been sent when the connection dies. With 451
        // members the reports are about 22 percent after 100 and 44 after 200; the second is the
        // first to reach 40, and the kill happens there.
        request.rowsPerInsert = 100;
        addWholeMonthMembers(450);
        addMembers({{"BG", "G2", "CTLA", "4521239999", "O", "2009-03-05", "", "ACT"}});
        DbRecordset id;
        // Connection ids are asked for before the run, each on the connection it belongs to. The
        // first is the one the update writes through; the second is the fixture's own, which must
        // survive because TearDown uses it.
        id.open("select connection_id()", &session().connection());
        const std::string homeId = id.field(0).text();
        id.open("select connection_id()", cug.get());
        const std::string fixtureId = id.field(0).text();
        bool killed = false;
        // Captures this round's variables by reference, so it has to be set anew in each round
        // before run is called. The flag makes the kill happen once, however many reports follow.
        view.onProgress = [&](int percent) {
            if (killed || percent < 40) return;
            killed = true;
            if (c.killCugServer) {
                auto killer = test::connectCugServer();
                // The update opens its own connection to the CUG server, whose id is not known
                // here. So the other connections of the same user are looked up, less the killer's
                // and the fixture's. This ends unrelated connections of that user as well: nothing
                // else may use the account meanwhile. The ids are collected first, so the
                // recordset is finished before the first kill.
                for (const std::string& other : [&] {
                         DbRecordset rs;
                         rs.open("select id from information_schema.processlist where id<>connection_id() and id<>" +
                                     fixtureId + " and user='" + test::testCugServer().user + "'",
                                 killer.get());
                         std::vector<std::string> ids;
                         for (; !rs.eof(); rs.moveNext()) ids.push_back(rs.field(0).text());
                         return ids;
                     }()) {
                    killer->execute("kill connection " + other);
                }
            } else {
                // Works because home is a connection apart from the session's; killing from the
                // session itself would cut off the one giving the command.
                home->execute("kill connection " + homeId);
            }
        };
        CugUpdateResult result = run();
        // Without this the test could pass on a run that failed for another reason before reaching
        // 40 percent.
        EXPECT_TRUE(killed);
        EXPECT_EQ(result.outcome, RunOutcome::Failed);
        EXPECT_NE(result.outcome.text().find("Nothing was changed"), std::string::npos) << result.outcome.text();
        EXPECT_EQ(column("select id from cdrhome.cug"), std::vector<std::string>{"OLD1"});
        // The kill may have ended the session's connection, so a live one is set up before
        // TearDown disconnects it.
        test::connectTestSession();
        TearDown();
    }
}

}  // namespace
}  // namespace tevra
