/*
 * Runs the CDR table building on small sets of raw calls and checks the exchanges it writes into
 * raw.raw, the month's table it builds in cdr, the log and the task rows shown. Rows 1 to 3 assign
 * exchanges, row 4 launches the month's table, row 5 indexes it, and rows 6, 7 and 9 set group and
 * cycle marks on it. Later tests run one month twice, through the shared passes and through the
 * plain statements or single rows, and require equal tables. Between such runs jan09 is dropped
 * and raw.raw refilled, because a launch stops at an existing table and calls already identified
 * are left alone.
 */
#include "cdrtables/table_building.h"
#include "cdrtables/cdr_fixture.h"
#include "schema/system_tables.h"
#include "support/test_server.h"

#include <gtest/gtest.h>

#include <sstream>
#include <thread>

namespace tevra::test {
namespace {

using Rows = std::vector<std::string>;

// The called number, duration and units are the same for each record, so tests tell records apart
// by date and calling number. Without exg the record has a NULL exchange, which is what
// identification looks for.
RawRecord call(const char* date, const char* calling, const char* exg = nullptr) {
    RawRecord record{date, "10:00:00", calling, "0123456", 60, 2, std::nullopt};
    if (exg) record.exg = exg;
    return record;
}

TEST_F(CdrTablesTest, IdentificationTakesTheSpecialFilterThenTheLongestPrefix) {
    // The codes are listed from short to long, so a pass that took the first match in table order
    // would give E6 where E8 is due.
    insertLevels({{"452123", "E6"}, {"4521234", "E7"}, {"45212345", "E8"}});
    insertSpecialFilter({{"4521234599", "SPF"}});
    insertRaw({call("2009-01-02", "4521234599"),         // in the special filter and under the 8-digit code
               call("2009-01-03", "4521234500"),         // 8 digits
               call("2009-01-04", "4521234999"),         // 7 digits
               call("2009-01-05", "4521230000"),         // 6 digits
               call("2009-01-06", "4419999999"),         // no code: stays without exchange
               call("2009-01-07", "4521234500", "OLD"),  // already identified
               call("2009-02-01", "4521234500")});       // another month

    EXPECT_EQ(run(options({1, 2, 3, 4})), RunOutcome::Completed);

    // For 4521234999 the first eight digits, 45212349, are no code, but the first seven, 4521234,
    // give E7. For 4521230000 neither eight nor seven digits match and 452123 gives E6. The
    // February call gets its exchange as well, since identification does not look at the month.
    EXPECT_EQ(rows("select calling_id,date,exg from raw.raw order by date"),
              (Rows{"4521234599|2009-01-02|SPF", "4521234500|2009-01-03|E8", "4521234999|2009-01-04|E7",
                    "4521230000|2009-01-05|E6", "4419999999|2009-01-06|NULL", "4521234500|2009-01-07|OLD",
                    "4521234500|2009-02-01|E8"}));
    // Five of the seven calls arrive: the one without an exchange and the February one stay
    // behind. The group and cycle columns are NULL because the rows that fill them are not ticked.
    EXPECT_EQ(rows("select exg,date,calling_id,called_id,duration,units,cug,cugid,cyc from cdr.jan09 order by date"),
              (Rows{"SPF|2009-01-02|4521234599|0123456|60|2|NULL|NULL|NULL",
                    "E8|2009-01-03|4521234500|0123456|60|2|NULL|NULL|NULL",
                    "E7|2009-01-04|4521234999|0123456|60|2|NULL|NULL|NULL",
                    "E6|2009-01-05|4521230000|0123456|60|2|NULL|NULL|NULL",
                    "OLD|2009-01-07|4521234500|0123456|60|2|NULL|NULL|NULL"}));
    std::string log = logText();
    EXPECT_NE(log.find("Special Filter Work Over"), std::string::npos) << log;
}

TEST_F(CdrTablesTest, UntickedFirstLevelLeavesLongCodesToShorterOnes) {
    insertLevels({{"452123", "E6"}, {"45212345", "E8"}});
    insertRaw({call("2009-01-03", "4521234500")});
    // The 8-digit codes belong to row 1, which is left out, so 45212345 is not tried. Row 2 finds
    // no 7-digit code, and row 3 takes the number by 452123.
    run(options({2, 3}));
    EXPECT_EQ(value("select exg from raw.raw"), "E6");
    EXPECT_EQ(view.rows[0].status, kStatusSkipped);
    std::string log = logText();
    EXPECT_NE(log.find("Special Filter Work Skipped"), std::string::npos) << log;
}

TEST_F(CdrTablesTest, EmptySpecialFilterChangesNothing) {
    // The levels table is empty too, so nothing else in row 1 could give this call an exchange.
    insertRaw({call("2009-01-03", "4521234500")});
    run(options({1}));
    EXPECT_EQ(value("select exg from raw.raw"), "NULL");
    EXPECT_NE(logText().find("Special Filter has No Records"), std::string::npos);
}

TEST_F(CdrTablesTest, LaunchMakesTheLabelledAndIndexedTable) {
    insertLevels({{"452123", "E6"}});
    insertRaw({call("2009-01-05", "4521230000")});
    EXPECT_EQ(run(options({1, 2, 3, 4, 5})), RunOutcome::Completed);

    EXPECT_EQ(rows("select column_name from information_schema.columns where table_schema='cdr' and "
                   "table_name='jan09' order by ordinal_position"),
              (Rows{"exg", "date", "time", "calling_id", "called_id", "duration", "units", "cug", "cugid", "cyc"}));
    EXPECT_EQ(
        rows("select column_name,column_type from information_schema.columns where table_schema='cdr' and "
             "table_name='jan09' and column_name in ('cug','cugid','cyc','calling_id') order by ordinal_position"),
        (Rows{"calling_id|varchar(10)", "cug|char(2)", "cugid|varchar(20)", "cyc|char(1)"}));
    // Sorting by the position in the index checks that this is one index named cdr with the
    // exchange first and the calling number second. The order of the columns matters, as a search
    // by exchange alone can use such an index.
    EXPECT_EQ(rows("select index_name,column_name from information_schema.statistics where table_schema='cdr' "
                   "and table_name='jan09' order by seq_in_index"),
              (Rows{"cdr|exg", "cdr|calling_id"}));
    // The table comment CDR is the label of a finished month table; the test of the failing launch
    // searches for it to prove that nothing looks built.
    EXPECT_EQ(value("select table_comment,engine from information_schema.tables where table_schema='cdr' and "
                    "table_name='jan09'"),
              "CDR|MyISAM");
    for (int row = 1; row <= 5; ++row)
        EXPECT_EQ(view.rows[static_cast<std::size_t>(row - 1)].status, kStatusCompleted) << row;
}

// The index a second run finds is passed over; an index the server cannot make ends
// the run failed, never "Requested Tasks Completed".
TEST_F(CdrTablesTest, AnIndexThatCannotBeMadeFailsTheRun) {
    insertLevels({{"452123", "E6"}});
    insertRaw({call("2009-01-05", "4521230000")});
    ASSERT_EQ(run(options({1, 2, 3, 4, 5})), RunOutcome::Completed);
    view = RecordingView{};
    EXPECT_EQ(run(options({5, 6})), RunOutcome::Completed) << "the index is there already";

    // The index is dropped before the column. Dropping the column alone would take it out of the
    // index but leave an index of that name on exg, and the run would pass over it as already
    // there.
    connection->execute("drop index cdr on cdr.jan09");
    connection->execute("alter table cdr.jan09 drop column calling_id");
    view = RecordingView{};
    // Row 9 is ticked to show that the run ends at the index: row 5 stays executing and row 9
    // stays pending.
    EXPECT_EQ(run(options({5, 9})), RunOutcome::Failed);
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_NE(view.messages[0].text.find("calling_id"), std::string::npos) << view.messages[0].text;
    EXPECT_EQ(view.rows[4].status, kStatusExecuting);
    EXPECT_EQ(view.rows[8].status, kStatusPending);
}

TEST_F(CdrTablesTest, SecondLaunchOfTheMonthEndsTheRun) {
    insertLevels({{"452123", "E6"}});
    insertRaw({call("2009-01-05", "4521230000")});
    run(options({1, 2, 3, 4, 5}));
    insertRaw({call("2009-01-06", "4521230001")});
    view = RecordingView{};

    // The launch finds jan09 and ends the run, but this counts as completed: the critical message
    // is followed by the usual closing one. Rows 1 to 3 come earlier and have already worked on
    // the new call, so raw.raw has two identified calls while jan09 still has one.
    EXPECT_EQ(run(options({1, 2, 3, 4, 5, 6, 7, 8, 10})), RunOutcome::Completed);

    ASSERT_EQ(view.messages.size(), 2u);
    EXPECT_EQ(view.messages[0].icon, MessageIcon::Critical);
    EXPECT_EQ(view.messages[0].text, "The Table jan09 Already Exists. Can't Proceed");
    EXPECT_EQ(view.messages[1].text, kTasksCompleted);
    EXPECT_EQ(value("select count(*) from cdr.jan09"), "1");
    EXPECT_EQ(value("select count(*) from raw.raw where exg='E6'"), "2") << "identification ran again";
    EXPECT_EQ(view.rows[3].status, kStatusSkipped);
    // Rows 9 and 11 are not ticked, yet they too are pending and not skipped, because the run
    // ended before it came to them.
    for (int row = 5; row <= 11; ++row)
        EXPECT_EQ(view.rows[static_cast<std::size_t>(row - 1)].status, kStatusPending) << row;
    EXPECT_NE(logText().find("CDR Table Already Exists. Exiting."), std::string::npos);
}

// A launch statement that fails ends the run with its own error, and nothing under
// the month's name looks built.
TEST_F(CdrTablesTest, FailingLaunchStatementTakesTheAbortPath) {
    struct Case {
        const char* name;
        const char* setup;
        const char* errorMentions;
    };
    const Case cases[] = {
        {"create fails", "alter table raw.raw drop column units", "units"},
        // An unreadable jan09 passes the existence test as missing; the rename then
        // finds the name taken.
        {"rename fails",
         "create table cdr.gone(a int); create view cdr.jan09 as select * from cdr.gone; drop table cdr.gone", "jan09"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // The call brings its own exchange, so rows 4 and 5 can be ticked without any
        // identification before them.
        insertRaw({call("2009-01-05", "4521230000", "E6")});
        std::stringstream statements(c.setup);
        // The setup text is cut at the semicolons and sent one statement at a time.
        for (std::string statement; std::getline(statements, statement, ';');) connection->execute(statement);
        view = RecordingView{};

        EXPECT_EQ(run(options({4, 5})), RunOutcome::Failed);

        ASSERT_FALSE(view.messages.empty());
        EXPECT_EQ(view.messages.back().icon, MessageIcon::Critical);
        EXPECT_NE(view.messages.back().text.find(c.errorMentions), std::string::npos) << view.messages.back().text;
        EXPECT_EQ(view.rows[4].status, kStatusPending) << "the index step is not reached";
        // A failed launch writes no closing line in the log, and the last message is the error
        // itself.
        EXPECT_EQ(logText().find(kEndOfProcessing), std::string::npos);
        EXPECT_EQ(rows("select table_name from information_schema.tables where table_schema='cdr' and "
                       "table_comment='CDR'"),
                  Rows{});
        // The launch builds under a staging name and renames at the end, so a failure at either
        // point must also remove the staging table. The search covers the whole server and not
        // just cdr.
        EXPECT_EQ(value("select count(*) from information_schema.tables where table_name like '%staging%'"), "0");
        TearDown();
    }
    // The loop ends with a TearDown(), and the framework will call it once more, so the fixture is
    // set up again first.
    SetUp();
}

TEST_F(CdrTablesTest, LeftoverStagingTableIsDroppedAtTheNextLaunch) {
    insertRaw({call("2009-01-05", "4521230000", "E6"), call("2009-01-06", "4521230001", "E6")});
    // The leftover has the columns of raw.raw and a single row. If the launch kept it or added to
    // it, the count of 2 below would be wrong; if it did not drop it, creating the staging table
    // would fail.
    connection->execute("create table cdr." + stagingTableName(MonthTable(Month{2009, 1})) +
                        " select * from raw.raw limit 1");

    EXPECT_EQ(run(options({4, 5})), RunOutcome::Completed);

    EXPECT_EQ(value("select count(*) from cdr.jan09"), "2");
    EXPECT_EQ(rows("select table_name from information_schema.tables where table_schema='cdr'"), Rows{"jan09"});
}

TEST_F(CdrTablesTest, IndexOnAnExistingTableFailsQuietly) {
    insertRaw({call("2009-01-05", "4521230000", "E6")});
    run(options({4, 5}));
    view = RecordingView{};
    EXPECT_EQ(run(options({5, 6, 7})), RunOutcome::Completed);
    EXPECT_EQ(view.rows[3].status, kStatusSkipped);
    // The row is passed over without being set to completed, so its last status, executing,
    // remains. This is how the list tells an index found in place from one that was made.
    EXPECT_EQ(view.rows[4].status, kStatusExecuting) << "the index is there already";
    EXPECT_EQ(view.rows[5].status, kStatusCompleted) << "the run goes on";
}

// What the run does on its own session to go fast must leave exactly what the plain
// statements leave: raw.raw as it was defined and ordered, marks of an earlier run
// reset, and the session's settings as they were.
RawRecord undated(const char* calling) {
    // call() needs a date, so one is given and then taken away, which leaves a NULL date in
    // raw.raw.
    RawRecord record = call("2009-01-01", calling);
    record.date.reset();
    return record;
}

TEST_F(CdrTablesTest, IdentificationKeepsRawTableDefinitionAndRowOrder) {
    connection->execute(schema::kRawMaxRows);
    // The definition is read after the statement above has run, so whatever that sets must survive
    // the rewriting of raw.raw too.
    std::string definition = rows("show create table raw.raw").front();
    insertSpecialFilter({{"4521239999", "SF"}});
    insertLevels({{"452123", "E6"}, {"4521234", "E7"}, {"45212345", "E8"}});
    insertRaw({call("2009-01-05", "4529990000"), call("2009-02-05", "4521234500"), call("2009-01-05", "4521239999"),
               call("2009-01-05", "4521234000", "OWN"), undated("4521230000"), call("2009-01-06", "4521234000")});

    EXPECT_EQ(run(options({1, 2, 3})), RunOutcome::Completed);

    EXPECT_EQ(rows("show create table raw.raw").front(), definition);
    // There is no order by on purpose: the rows must come back in the order in which they were
    // inserted, even though the pass writes them anew. The February call and the undated one get
    // exchanges like the rest, and OWN is kept.
    EXPECT_EQ(rows("select calling_id,exg from raw.raw"), (Rows{"4529990000|NULL", "4521234500|E8", "4521239999|SF",
                                                                "4521234000|OWN", "4521230000|E6", "4521234000|E7"}))
        << "the rows in their order, each with its exchange";
    EXPECT_EQ(rows("select table_name from information_schema.tables where table_schema='raw'"), Rows{"raw"});
}

TEST_F(CdrTablesTest, RerunResetsTheMarksOfAnEarlierRun) {
    insertRaw({call("2009-01-05", "4521230000", "E6")});
    run(options({4, 5}));
    connection->execute("update cdr.jan09 set cug='XX',cugid='G9',cyc='M'");

    // The test has inserted no groups and no filtered numbers, so a row that only added marks
    // would leave XX, G9 and M standing. Rows 6 and 7 have to clear the group columns and row 9
    // the cycle.
    EXPECT_EQ(run(options({6, 7, 9})), RunOutcome::Completed);

    // concat_ws leaves out NULL values, so without the ifnull three cleared columns would give an
    // empty text. The dashes show that each one is NULL.
    EXPECT_EQ(value("select concat_ws('|',ifnull(cug,'-'),ifnull(cugid,'-'),ifnull(cyc,'-')) from cdr.jan09"), "-|-|-");
}

TEST_F(CdrTablesTest, SessionSettingsAreRestoredAfterTheRun) {
    const std::string settings = "select @@session.myisam_sort_buffer_size,@@session.max_heap_table_size";
    // A value set by the test itself tells restoring apart from resetting: a run that went back to
    // the server's default would most likely show a different number here.
    connection->execute("set session myisam_sort_buffer_size=1048576");
    std::string before = value(settings);
    insertLevels({{"452123", "E6"}});
    insertRaw({call("2009-01-05", "4521230000")});

    EXPECT_EQ(run(options({1, 2, 3, 4, 5, 9})), RunOutcome::Completed);

    EXPECT_EQ(value(settings), before);
}

}  // namespace
}  // namespace tevra::test

namespace tevra::test {
namespace {

// The copy that assigns exchanges must give the rows the statements in place give, on
// numbers that are short, blank-padded, lettered in another case, or missing.
TEST_F(CdrTablesTest, IdentificationGivesTheRowsOfTheStatementsInPlace) {
    insertSpecialFilter({{"4521239999", "SF"}, {"45299A", "SFA"}});
    insertLevels({{"452123", "E6"}, {"4521234", "E7"}, {"45212345", "E8"}, {"45299a", "EA"}, {"4521", "E4"}});
    std::vector<RawRecord> fixture = {call("2009-01-05", "4521234500"),
                                      call("2009-01-05", "4521"),
                                      call("2009-01-05", "452123"),
                                      call("2009-01-05", "452123 "),
                                      call("2009-01-05", "4521234 "),
                                      call("2009-01-05", "45299a0000"),
                                      call("2009-01-05", "45299A"),
                                      call("2009-01-05", "45299a"),
                                      call("2009-01-05", "4521239999 "),
                                      call("2009-01-05", "4521234000", "OWN"),
                                      undated("4521230000"),
                                      call("2009-02-05", "45212"),
                                      call("2009-01-05", ""),
                                      call("2009-01-05", "")};
    // The last two records start out the same, with an empty calling number. Resetting the last
    // makes it NULL, so both the empty and the missing number are covered.
    fixture.back().calling.reset();
    insertRaw(fixture);
    EXPECT_EQ(run(options({1, 2, 3})), RunOutcome::Completed);
    // The brackets make trailing blanks visible, so that 452123 with and without a blank at its
    // end cannot be taken for each other.
    Rows fast = rows("select concat('[',calling_id,']'),date,exg from raw.raw");

    connection->execute("delete from raw.raw");
    insertRaw(fixture);
    // This is the reference: the special filter first, then the levels from 1 to 3, on the same
    // records in the same order. The condition on a NULL exchange keeps OWN from being
    // overwritten.
    connection->execute("update raw.raw a,cdrhome.filter0 b set a.exg=b.exg where a.exg is null and a.calling_id=b.dn");
    for (int level = 1; level <= 3; ++level) connection->execute(prefixStatement(level));

    EXPECT_EQ(fast, rows("select concat('[',calling_id,']'),date,exg from raw.raw"));
}

}  // namespace
}  // namespace tevra::test

namespace tevra::test {
namespace {

// Takes the date and the calling number as optionals, so either can be NULL, and lets the test
// choose the called number, on which the group marks depend. Duration and units are fixed.
RawRecord dialled(std::optional<std::string> date, std::optional<std::string> calling, const char* called,
                  const char* exg = nullptr) {
    RawRecord record{std::move(date), "09:30:00", std::move(calling), called, 45, 3, std::nullopt};
    if (exg) record.exg = exg;
    return record;
}

// The filtered numbers and the two groups (a Business Group for good, a Centrex group
// for half the month) of the month tests that hold one path against the other.
const std::vector<std::pair<std::string, std::string>> kFilteredNumbers = {
    {"4521230001", "M"}, {"4521234002", "B"}, {"4529990001", "M"}, {"4521230010", "B"}};
// The C1 membership ends on 2009-01-15, so of two like calls from 4521230020 the one of 10 January
// is marked CX and the one of 20 January is not. The number 4521230010 is also in the filter list
// above, which gives a call with both a cycle and a group.
const std::vector<CugMember> kGroupMembers = {
    {"BG", "G1", "E1", "4521230010", "O", 4, "2008-01-01", "2100-01-01", "F"},
    {"BG", "G1", "E1", "4521230011", "O", 4, "2008-01-01", "2100-01-01", "F"},
    {"CX", "C1", "E1", "4521230020", "O", 4, "2009-01-01", "2009-01-15", "P"},
    {"CX", "C1", "E1", "4521230021", "O", 4, "2009-01-01", "2009-01-15", "P"}};

// With rows 1 to 9 ticked the launch takes the bill cycles in its own pass; rows 1 to
// 8 and then row 9 alone take today's statement for each. The month's table and raw.raw
// must come out the same, row for row, on a month of every kind of call.
TEST_F(CdrTablesTest, FilterMarkedAtLaunchGivesTheTableOfTheRowByRowRun) {
    insertSpecialFilter({{"4529990001", "SF"}});
    insertLevels({{"452123", "E1"}, {"4521234", "E7"}});
    insertFilter(kFilteredNumbers);
    insertCug(kGroupMembers);
    const std::vector<RawRecord> month = {
        dialled("2009-01-05", "4521230001", "0123456"),      // filtered, monthly
        dialled("2009-01-05", "4521234002", "9123456"),      // filtered, bimonthly, 7-digit code
        dialled("2009-01-06", "4529990001", "2123456"),      // special filter, filtered
        dialled("2009-01-07", "4530000000", "0123456"),      // of no exchange
        dialled(std::nullopt, "4521230001", "0123456"),      // no date
        dialled("2009-02-01", "4521230001", "0123456"),      // the next month
        dialled("2009-01-08", "4521230010", "4521230011"),   // Business Group call, filtered
        dialled("2009-01-09", "4521230011", "04521230010"),  // Business Group call
        dialled("2009-01-10", "4521230020", "0021"),         // Centrex call inside the membership
        dialled("2009-01-20", "4521230020", "0021"),         // and after it
        dialled("2009-01-10", "4521230001", "0123456", "OWN"),
        dialled("2009-01-11", std::nullopt, "0123456"),
        dialled("2009-01-12", "", "0123456")};
    // Neither query has an order by, so the comparisons below cover the order of the rows as well
    // as their contents.
    const std::string monthRows = "select * from cdr.jan09";
    const std::string rawRows = "select * from raw.raw";

    insertRaw(month);
    ASSERT_EQ(run(options({1, 2, 3, 4, 5, 6, 7, 8, 9})), RunOutcome::Completed);
    Rows onePass = rows(monthRows);
    Rows onePassRaw = rows(rawRows);
    std::string log = logText();
    EXPECT_NE(log.find("Level 4 and Filtering Run as One Pass"), std::string::npos) << log;
    EXPECT_NE(log.find("Filtering Done in One Pass with Level 4"), std::string::npos) << log;
    EXPECT_EQ(view.rows[cdr_rows::kFilter - 1].status, kStatusCompleted);
    // The work of row 9 was done inside the launch of row 4, so the row is shown as completed with
    // no time of its own.
    EXPECT_EQ(view.rows[cdr_rows::kFilter - 1].duration, "00:00:00");

    // Both tables have to go back to their starting state. With jan09 in place the next launch
    // would end the run, and with the old raw.raw the exchanges would already be filled in.
    connection->execute("drop table cdr.jan09");
    connection->execute("delete from raw.raw");
    insertRaw(month);
    ASSERT_EQ(run(options({1, 2, 3, 4, 5, 6, 7, 8})), RunOutcome::Completed);
    // This is checked between the two runs, as row 9 would hide it: without row 9 ticked the
    // launch must leave the cycles alone.
    EXPECT_EQ(value("select count(*) from cdr.jan09 where cyc is not null"), "0") << "row 4 alone marks no cycle";
    ASSERT_EQ(run(options({9})), RunOutcome::Completed);
    // The log starts anew with each run. The run of rows 1 to 8 before this one does use a shared
    // pass, so an appended log would hold those words.
    EXPECT_EQ(logText().find("One Pass"), std::string::npos) << "row 9 alone runs its own statement";

    EXPECT_EQ(rows(monthRows), onePass);
    EXPECT_EQ(rows(rawRows), onePassRaw);
    // Equal tables would prove little if nothing were marked, so the marks themselves are listed.
    // concat_ws drops a NULL, so 4521230010:B:BG has cycle and group while 4521230011:BG has no
    // cycle. The call with the exchange OWN is marked M too, as the cycle goes by the calling
    // number.
    EXPECT_EQ(value("select group_concat(concat_ws(':',calling_id,cyc,cug) order by date,calling_id) from cdr.jan09 "
                    "where cyc is not null or cug is not null"),
              "4521230001:M,4521234002:B,4529990001:M,4521230010:B:BG,4521230011:BG,4521230001:M,4521230020:CX")
        << "the fixture has filtered, group and unfiltered calls";
}

}  // namespace
}  // namespace tevra::test

namespace tevra::test {
namespace {

// With rows 1 to 9 ticked the special filter and levels 1 to 3 go over raw.raw once;
// each row ticked alone runs today's statements. The month's table and raw.raw must
// come out the same, row for row, on a month of every kind of call.
TEST_F(CdrTablesTest, IdentificationInOnePassGivesTheTablesOfTheRowByRowRun) {
    insertSpecialFilter({{"4529990001", "SF"}, {"4521234501", "SP"}});
    // The codes overlap on purpose: 4521234599 matches with eight, seven and six digits, and E8
    // must win. The code 45299 has five digits, so it can match just a number that is itself no
    // longer than that.
    insertLevels({{"452123", "E1"}, {"4521234", "E7"}, {"45212345", "E8"}, {"45299", "E5"}});
    insertFilter(kFilteredNumbers);
    insertCug(kGroupMembers);
    const std::vector<RawRecord> month = {
        dialled("2009-01-05", "4521230001", "0123456"),      // 6-digit code, filtered
        dialled("2009-01-05", "4521234002", "9123456"),      // 7-digit code, filtered
        dialled("2009-01-05", "4521234599", "0123456"),      // 8-digit code over the 7 and the 6
        dialled("2009-01-06", "4529990001", "2123456"),      // special filter, filtered
        dialled("2009-01-06", "4521234501", "2123456"),      // special filter over the 8-digit code
        dialled("2009-01-07", "4530000000", "0123456"),      // of no exchange
        dialled("2009-01-07", "45299", "0123456"),           // shorter than the prefixes: the 5-digit code
        dialled("2009-01-07", "4521", "0123456"),            // shorter, of no code
        dialled(std::nullopt, "4521230001", "0123456"),      // no date
        dialled("2009-02-01", "4521234599", "0123456"),      // the next month
        dialled("2009-01-08", "4521230010", "4521230011"),   // Business Group call, filtered
        dialled("2009-01-09", "4521230011", "04521230010"),  // Business Group call
        dialled("2009-01-10", "4521230020", "0021"),         // Centrex call inside the membership
        dialled("2009-01-20", "4521230020", "0021"),         // and after it
        dialled("2009-01-10", "4521230001", "0123456", "OWN"),
        dialled("2009-01-10", "4529990001", "0123456", "OWN"),
        dialled("2009-01-11", std::nullopt, "0123456"),
        dialled("2009-01-12", "", "0123456"),
        dialled(std::nullopt, std::nullopt, "0123456")};
    const std::string monthRows = "select * from cdr.jan09";
    const std::string rawRows = "select * from raw.raw";
    // The server's count of TRUNCATE statements on the run's session: one for each
    // pass that rewrote raw.raw.
    auto truncations = [this] {
        // The counter runs for the whole session, so the tests compare its value before and after
        // instead of reading it once.
        return std::stoi(
            value("select variable_value from information_schema.session_status where variable_name='Com_truncate'"));
    };

    insertRaw(month);
    int before = truncations();
    ASSERT_EQ(run(options({1, 2, 3, 4, 5, 6, 7, 8, 9})), RunOutcome::Completed);
    EXPECT_EQ(truncations() - before, 1) << "raw.raw is rewritten once";
    Rows onePass = rows(monthRows);
    Rows onePassRaw = rows(rawRows);
    // Here an entry without a colon is a call without an exchange, as concat_ws drops the NULL.
    // The whole of 45299 equals a code, so it gets E5, while 4521 equals none. The last three have
    // an empty or NULL calling number and stay unidentified.
    EXPECT_EQ(rows("select concat_ws(':',calling_id,exg) from raw.raw"),
              (Rows{"4521230001:E1", "4521234002:E7", "4521234599:E8", "4529990001:SF", "4521234501:SP", "4530000000",
                    "45299:E5", "4521", "4521230001:E1", "4521234599:E8", "4521230010:E1", "4521230011:E1",
                    "4521230020:E1", "4521230020:E1", "4521230001:OWN", "4529990001:OWN", "", "", ""}));
    for (int row = cdr_rows::kLevel1; row <= cdr_rows::kLevel3; ++row)
        EXPECT_EQ(view.rows[static_cast<std::size_t>(row - 1)].status, kStatusCompleted) << row;
    EXPECT_EQ(view.rows[cdr_rows::kLevel2 - 1].duration, "00:00:00");
    EXPECT_EQ(view.rows[cdr_rows::kLevel3 - 1].duration, "00:00:00");
    std::string log = logText();
    // Each search starts where the last line was found, so the lines must appear in this order.
    // The pass reports itself before level 1 starts, and the end of the special filter is logged
    // after the end of level 1.
    std::size_t at = 0;
    for (const char* line :
         {"Checking Special Filter for Data", "Special Filter Work - Started",
          "Special Filter and Levels 1 to 3 Run as One Pass", "Level 1 Analysis - Started", "Level 1 Analysis - Over",
          "Special Filter Work Over", "Level 2 Analysis Done in One Pass with Level 1", "Level 2 Analysis - Started",
          "Level 2 Analysis - Over", "Level 3 Analysis Done in One Pass with Level 1", "Level 3 Analysis - Started",
          "Level 3 Analysis - Over", "Level 4 and Filtering Run as One Pass"}) {
        std::size_t found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << " after " << at << "\n" << log;
        at = found;
    }

    connection->execute("drop table cdr.jan09");
    connection->execute("delete from raw.raw");
    insertRaw(month);
    before = truncations();
    // Rows 6 and 7 go together: each clears the group marks before it marks.
    for (const std::vector<int>& rowsAlone : std::vector<std::vector<int>>{{1}, {2}, {3}, {4}, {5}, {6, 7}, {8}, {9}}) {
        ASSERT_EQ(run(options(rowsAlone)), RunOutcome::Completed) << rowsAlone.front();
        EXPECT_EQ(logText().find("One Pass"), std::string::npos)
            << "row " << rowsAlone.front() << " alone runs its own statements";
    }
    // Row 1 rewrites raw.raw twice, for the special filter and for level 1, and rows 2 and 3 once
    // each, so 2 + 1 + 1 = 4 against the single rewrite of the shared pass.
    EXPECT_EQ(truncations() - before, 4) << "the special filter and each level rewrite raw.raw";

    EXPECT_EQ(rows(monthRows), onePass);
    EXPECT_EQ(rows(rawRows), onePassRaw);
    // The last entry comes from the second call of 4529990001, which brought the exchange OWN: an
    // exchange given beforehand does not keep a call from being marked.
    EXPECT_EQ(value("select group_concat(concat_ws(':',calling_id,cyc,cug) order by date,calling_id) from cdr.jan09 "
                    "where cyc is not null or cug is not null"),
              "4521230001:M,4521234002:B,4529990001:M,4521230010:B:BG,4521230011:BG,4521230001:M,4521230020:CX,"
              "4529990001:M")
        << "the fixture has filtered, group and unfiltered calls";
}

// Each shared pass follows the rows it stands for, whatever else is ticked: the CDR Table
// Maker's own default (no filter, no clean-up) and a month built without its CUG report
// both take them, and give the tables of the rows run one by one.
TEST_F(CdrTablesTest, SharedPassesRunWheneverTheirOwnRowsAreTicked) {
    struct Case {
        const char* name;
        std::vector<int> ticked;
        bool launchShared;  // rows 4 and 9 both ticked
    };
    const Case cases[] = {{"rows 1 to 8, as the window ticks them", {1, 2, 3, 4, 5, 6, 7, 8}, false},
                          {"rows 1 to 7 and 9, the CUG report left for later", {1, 2, 3, 4, 5, 6, 7, 9}, true}};
    const std::vector<RawRecord> month = {
        dialled("2009-01-05", "4521230001", "0123456"),       dialled("2009-01-05", "4521234599", "0123456"),
        dialled("2009-01-06", "4529990001", "2123456"),       dialled("2009-01-07", "4530000000", "0123456"),
        dialled(std::nullopt, "4521230001", "0123456"),       dialled("2009-01-08", "4521230010", "4521230011"),
        dialled("2009-01-09", "4521230011", "04521230010"),   dialled("2009-01-10", "4521230020", "0021"),
        dialled("2009-01-10", "4521230001", "0123456", "OWN")};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp() runs here on a fixture that is already set up, for the first case as well as the
        // second, so it has to rebuild the databases from nothing.
        SetUp();
        insertSpecialFilter({{"4529990001", "SF"}});
        insertLevels({{"452123", "E1"}, {"4521234", "E7"}, {"45212345", "E8"}});
        insertFilter(kFilteredNumbers);
        insertCug(kGroupMembers);
        insertRaw(month);
        view = RecordingView{};

        ASSERT_EQ(run(options(c.ticked)), RunOutcome::Completed);
        std::string log = logText();
        EXPECT_NE(log.find("Special Filter and Levels 1 to 3 Run as One Pass"), std::string::npos) << log;
        // Identification is shared in both cases, but the launch takes the cycles along just when
        // row 9 is ticked. Comparing the two truth values checks both the presence and the absence
        // of the line.
        EXPECT_EQ(log.find("Level 4 and Filtering Run as One Pass") != std::string::npos, c.launchShared) << log;
        for (int row : c.ticked)
            EXPECT_EQ(view.rows[static_cast<std::size_t>(row - 1)].status, kStatusCompleted) << row;
        Rows shared = rows("select * from cdr.jan09");
        Rows sharedRaw = rows("select * from raw.raw");

        connection->execute("drop table cdr.jan09");
        connection->execute("delete from raw.raw");
        insertRaw(month);
        // Rows 6 and 7 go together: each clears the group marks before it marks.
        for (int row : c.ticked) {
            // Row 7 has already run together with row 6, so it is passed over here. Running it
            // again would clear the Business Group marks.
            if (row == cdr_rows::kCentrex) continue;
            std::vector<int> alone = row == cdr_rows::kBusinessGroup ? std::vector<int>{6, 7} : std::vector<int>{row};
            ASSERT_EQ(run(options(alone)), RunOutcome::Completed) << row;
        }
        EXPECT_EQ(rows("select * from cdr.jan09"), shared);
        EXPECT_EQ(rows("select * from raw.raw"), sharedRaw);
    }
}

// Where an in-memory copy cannot be made (a key twice) the rows run one by one, as
// they would ticked alone; an empty special filter leaves the levels in one pass.
TEST_F(CdrTablesTest, IdentificationFallsBackToTheRowsOneByOne) {
    struct Case {
        const char* name;
        std::vector<const char*> setup;
        // Tells which way the run is expected to go: the text its log must hold when a shared pass
        // is still possible, or null when the rows must be done singly.
        const char* onePassLine;  // nullptr: the rows one by one
    };
    const Case cases[] = {
        {"no special numbers", {"delete from cdrhome.filter0"}, "Levels 1 to 3 Run as One Pass"},
        {"a number twice in the special filter",
         {"alter table cdrhome.filter0 drop primary key", "insert into cdrhome.filter0 values('SX','4521239999')"},
         nullptr},
        {"a code twice in the levels",
         {"alter table cdrhome.levels drop primary key", "insert into cdrhome.levels values('4521234','EX')"},
         nullptr},
    };
    // The month has a call for each way to an exchange, one that brings its own, one without a
    // date and one without a calling number, so a difference between the two paths would show.
    const std::vector<RawRecord> month = {
        dialled("2009-01-05", "4521234500", "0123456"), dialled("2009-01-05", "4521239999", "0123456"),
        dialled("2009-01-05", "4521230000", "0123456"), dialled("2009-01-05", "4521234000", "0123456", "OWN"),
        dialled(std::nullopt, "4521234000", "0123456"), dialled("2009-01-05", std::nullopt, "0123456")};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        insertSpecialFilter({{"4521239999", "SF"}});
        insertLevels({{"452123", "E6"}, {"4521234", "E7"}, {"45212345", "E8"}});
        // Dropping the primary key lets a second row with the same number or code in. Such a table
        // still works for the plain update statements, but not for a copy that needs its key to be
        // unique.
        for (const char* statement : c.setup) connection->execute(statement);
        insertRaw(month);
        view = RecordingView{};

        ASSERT_EQ(run(options({1, 2, 3, 4, 5, 6, 7, 8, 9})), RunOutcome::Completed);

        std::string log = logText();
        // The shorter text is also part of the line logged when the special filter takes part, so
        // finding it is not enough. The second check makes sure that the filter was indeed found
        // empty.
        if (c.onePassLine) {
            EXPECT_NE(log.find(c.onePassLine), std::string::npos) << log;
            EXPECT_NE(log.find("Special Filter has No Records"), std::string::npos) << log;
        } else {
            // The shorter text serves here too: its absence rules out the pass over the levels
            // alone as well as the one that includes the special filter.
            EXPECT_EQ(log.find("Levels 1 to 3 Run as One Pass"), std::string::npos) << log;
            EXPECT_EQ(log.find("Done in One Pass with Level 1"), std::string::npos) << log;
            EXPECT_NE(log.find("Special Filter Work Over"), std::string::npos) << log;
        }
        for (int row = cdr_rows::kLevel1; row <= cdr_rows::kLevel3; ++row)
            EXPECT_EQ(view.rows[static_cast<std::size_t>(row - 1)].status, kStatusCompleted) << row;
        Rows identified = rows("select * from raw.raw");

        connection->execute("delete from raw.raw");
        insertRaw(month);
        // With a number or code listed twice, which exchange wins is left to the server, so no
        // fixed result is expected. The run must simply agree with the plain statements on the
        // same tables.
        connection->execute(
            "update raw.raw a,cdrhome.filter0 b set a.exg=b.exg where a.exg is null and a.calling_id=b.dn");
        for (int level = 1; level <= 3; ++level) connection->execute(prefixStatement(level));
        EXPECT_EQ(identified, rows("select * from raw.raw"));
        // A copy begun and given up for the duplicate key must not be left behind in raw.
        EXPECT_EQ(rows("select table_name from information_schema.tables where table_schema='raw'"), Rows{"raw"});
        TearDown();
    }
    SetUp();
}

}  // namespace
}  // namespace tevra::test

namespace tevra::test {
namespace {

// Stop while the one pass fills its copy ends that statement on the server (Stop's
// cancel): the run ends as stopped, raw.raw holds every record as it was, no copy is
// left beside it, and rows 2 and 3 were not reached.
TEST_F(CdrTablesTest, StopDuringTheOnePassLeavesRawAsItWas) {
    insertLevels({{"452123", "E6"}});
    // One million records keep the fill running long enough to be seen and killed by another
    // connection. The calling numbers go from 4520000001 to 4521000000, padded to seven digits
    // after 452.
    connection->execute(
        "insert into raw.raw(date,time,calling_id,called_id,duration,units) select '2009-01-05','10:00:00',"
        "concat('452',lpad(seq,7,'0')),'0123456',60,2 from raw.seq_1_to_1000000");
    // The checksum stands for the contents of the whole table, which is too large to compare row
    // by row here.
    const std::string checksum = value("checksum table raw.raw");
    const std::string fill = "insert into raw.rawexg select %";
    std::thread stopper;
    bool seen = false;
    view.onYield = [&](int row) {
        // The yield for row 1 can come more than once, and assigning to a thread that is still
        // joinable ends the program. The check makes sure that a single stopper is started.
        if (row != cdr_rows::kLevel1 || stopper.joinable()) return;
        stopper = std::thread([&] {
            auto watcher = connectTestConnection();
            seen = waitForRunningStatement(*watcher, fill, std::chrono::seconds(20));
            if (!seen) return;
            // The request goes first, so the run knows of the stop when the killed statement
            // returns its error.
            pipeline->requestStop();
            DbRecordset running;
            // The statement is found by its text to get the connection to kill. The watcher's own
            // query starts with select id and so does not match the pattern. The statement may
            // have ended in the meantime, in which case there is no row and nothing to kill.
            running.open("select id from information_schema.processlist where info like " + watcher->quote(fill),
                         watcher.get());
            if (!running.eof()) watcher->execute("kill query " + running.field(0).text());
        });
    };

    RunOutcome outcome = run(options({1, 2, 3, 4, 5, 6, 7, 8, 9}));
    // The thread may not have been started if row 1 did not yield. Where it was, the join has to
    // come before seen is read and before an ASSERT can leave the test.
    if (stopper.joinable()) stopper.join();

    ASSERT_TRUE(seen) << "the pass's statement never showed";
    EXPECT_EQ(outcome, RunOutcome::Cancelled);
    EXPECT_EQ(value("checksum table raw.raw"), checksum);
    // Looking in both databases shows that neither the half-filled copy nor a month table exists:
    // the stop also kept the launch from being reached.
    EXPECT_EQ(rows("select table_name from information_schema.tables where table_schema in ('raw','cdr')"),
              Rows{"raw"});
    EXPECT_EQ(view.rows[cdr_rows::kLevel2 - 1].status, kStatusPending);
    EXPECT_EQ(view.rows[cdr_rows::kLevel3 - 1].status, kStatusPending);
    EXPECT_NE(logText().find(kStoppedByUser), std::string::npos);
}

}  // namespace
}  // namespace tevra::test
