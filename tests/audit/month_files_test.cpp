// The month audit's view of the month's files and days: the date forms of every family
// in the extraction ledger, a re-extraction told apart from a second collection,
// running numbers that skip, and a lost first or last day of an exchange.

#include "cdrtables/cdr_fixture.h"
#include "support/recording_run_view.h"

#include "audit/month_audit.h"
#include "extraction/extraction_ledger.h"

#include <algorithm>
#include <cstdio>

namespace tevra::test {
namespace {

// Two exchanges with six calls a day in January 2009 (CTLA 4521230100-105, NGPE
// 4525550100-105), built into cdr.jan09; `lost` leaves out days of one of them.
class MonthFilesTest : public CdrTablesTest {
protected:
    // The level codes are the opening digits of the numbers buildMonth writes: 452123 begins
    // 4521230100, 452555 begins 4525550100. The build tells the two exchanges apart by them, so
    // they must be in place before it runs.
    void SetUp() override {
        CdrTablesTest::SetUp();
        insertLevels({{"452123", "CTLA"}, {"452555", "NGPE"}});
    }
    // Gathers the month into one multi-row insert, 31 days x 2 exchanges x 6 calls = 372 rows when
    // nothing is lost, then runs the five build steps over it. Each pair in `lost` takes out one
    // exchange's six calls of one day.
    void buildMonth(const std::vector<std::pair<std::string, int>>& lost = {}) {
        std::string values;
        for (int day = 1; day <= 31; ++day)
            for (const auto& [exchange, prefix] : {std::pair<std::string, const char*>{"CTLA", "4521230"},
                                                   std::pair<std::string, const char*>{"NGPE", "4525550"}}) {
                if (std::find(lost.begin(), lost.end(), std::pair<std::string, int>{exchange, day}) != lost.end())
                    continue;
                for (int n = 0; n < 6; ++n) {
                    char row[160];
                    // For CTLA on day 3 with n = 2 this gives
                    // ('2009-01-03','10:00:00','4521230102','0712000032',30,1,NULL). As n stays
                    // below 10, day * 10 + n differs for each call of an exchange, so no two of
                    // its rows are alike.
                    std::snprintf(row, sizeof row, "('2009-01-%02d','%02d:00:00','%s1%02d','0712%06d',30,1,NULL)", day,
                                  8 + n, prefix, n, day * 10 + n);
                    values += (values.empty() ? "" : ",") + std::string(row);
                }
            }
        connection->execute("insert into raw.raw values" + values);
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_EQ(run(options({1, 2, 3, 4, 5})), RunOutcome::Completed);
    }
    // Reads the ledger in the folder ledger() names, so a test adds its entries there before
    // calling this; without any, the audit has no files to judge. EXPECT is used because ASSERT
    // needs a function returning void.
    MonthAudit audit() {
        RecordingRunView quiet;
        AuditResult ended = runMonthAudit(*connection, {choosePeriod("JAN", "2009"), ledger()}, quiet);
        EXPECT_EQ(ended.outcome, RunOutcome::Completed) << ended.outcome.text();
        return ended.audit;
    }
    std::string ledger() const { return (workDir / "extraction-ledger").string(); }
};

// Found equals records, so the entry's own numbers add up and nothing counts as set aside. The
// output and its fingerprint keep their defaults. First and last call are texts of the form
// "date,time", in whichever date form the family uses.
LedgerEntry entry(const std::string& fingerprint, const std::string& path, const std::string& family,
                  const std::string& first, const std::string& last,
                  const std::string& runTime = "2009-02-01 09:00:00") {
    LedgerEntry e;
    e.fingerprint = fingerprint;
    e.family = family;
    e.records = 10;
    e.found = 10;
    e.firstCall = first;
    e.lastCall = last;
    e.runTime = runTime;
    e.path = path;
    return e;
}

TEST(LedgerCallDate, EveryFamilysDateFormReadsAsOneDate) {
    struct Case {
        const char* form;
        std::string call, date;
    };
    // What precedes the comma counts, with slashes turned into dashes. Text that is not wholly a
    // date, such as 20A9-01-05, must give an empty string rather than a repaired or partial date.
    const Case cases[] = {
        {"dashes (E10B, OCB, C-DOT, AXE, 5ESS)", "2009-01-31,23:59:07", "2009-01-31"},
        {"EWSD's slashes", "2009/01/31,23:59:07", "2009-01-31"},
        {"a date alone", "2009/01/05", "2009-01-05"},
        {"a C-DOT file named otherwise gives no date", "CDOTFILE,10:00:00", ""},
        {"characters copied as they stand", "20A9-01-05,10:00:00", ""},
        {"no call", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        EXPECT_EQ(ledgerCallDate(c.call), c.date);
    }
}

// EWSD files, whose calls the ledger holds with slashes, are files of the month like the
// others: counted, checked for a second collection and for the days they cover.
TEST_F(MonthFilesTest, EwsdFilesAreFilesOfTheMonth) {
    buildMonth();
    const std::string a(32, 'a'), b(32, 'b'), c(32, 'c');
    ExtractionLedger(ledger()).add({
        entry(a, "/cdr/ewsd/EWSD0001", "EWSD", "2009/01/01,00:00:05", "2009/01/16,23:59:00"),
        entry(a, "/cdr/ewsd/copy/EWSD0001", "EWSD", "2009/01/01,00:00:05", "2009/01/16,23:59:00"),
        entry(b, "/cdr/ewsd/EWSD0002", "EWSD", "2009/01/17,00:00:05", "2009/01/30,23:59:00"),
        entry(c, "/cdr/e10b/E10B0001", "E10B", "2009-01-31,00:00:00", "2009-01-31,23:00:00"),
    });
    MonthAudit result = audit();
    EXPECT_EQ(result.files.size(), 4u);
    // Fingerprint a stands under two paths: one content collected twice, yet two of the four files
    // counted above.
    EXPECT_EQ(result.filesTwice.count, 1);
    // The files cover days 1-16, 17-30 and 31. If the slashed dates were not read, the first
    // thirty days would be reported here.
    EXPECT_EQ(result.daysWithoutFile.count, 0) << ::testing::PrintToString(result.daysWithoutFile.rows);
    const std::vector<std::string> summary = result.summaryLines();
    EXPECT_NE(std::find(summary.begin(), summary.end(), "Files of the month: 4 extracted, 0 imported"), summary.end())
        << ::testing::PrintToString(summary);
}

// The Oven run three times over the same file at the same path is one collection of it;
// the same content under another name is the second.
TEST_F(MonthFilesTest, AFileExtractedAgainAtItsPathIsNotCollectedTwice) {
    buildMonth();
    const std::string a(32, 'a'), b(32, 'b');
    std::vector<LedgerEntry> runs;
    // Each round adds both files under the same paths with a later run time. With the copy added
    // below, the ledger gets seven entries for three different pairs of content and path.
    for (const char* runTime : {"2009-02-01 09:00:00", "2009-02-02 09:00:00", "2009-02-03 09:00:00"}) {
        runs.push_back(entry(a, "/cdr/AXE0001.dat", "AXE", "2009-01-01,00:00:00", "2009-01-31,23:00:00", runTime));
        runs.push_back(entry(b, "/cdr/AXE0002.dat", "AXE", "2009-01-01,00:00:00", "2009-01-31,23:00:00", runTime));
    }
    runs.push_back(entry(b, "/cdr/again/AXE0002.dat", "AXE", "2009-01-01,00:00:00", "2009-01-31,23:00:00"));
    ExtractionLedger(ledger()).add(runs);
    MonthAudit result = audit();
    EXPECT_EQ(result.filesTwice.count, 1);
    // The one finding has a row for each path of the content. AXE0001, run three times at one
    // path, has none.
    ASSERT_EQ(result.filesTwice.rows.size(), 2u);
    EXPECT_EQ(result.filesTwice.rows[0][1], "/cdr/AXE0002.dat");
    EXPECT_EQ(result.filesTwice.rows[1][1], "/cdr/again/AXE0002.dat");
    EXPECT_EQ(result.files.size(), 3u) << "files are counted, not runs";
    ASSERT_FALSE(result.balance.lines.empty());
    EXPECT_EQ(result.balance.lines[0].runs, 3);
    EXPECT_EQ(result.files[0].runTime, "2009-02-03 09:00:00") << "the latest run of an unloaded file is followed";
}

TEST(RunningNumbers, TheNamesMissingFromASeriesAreNamed) {
    struct Case {
        const char* rule;
        std::vector<std::string> names;
        int64_t missing;
        std::vector<std::string> named;
    };
    // A gap is counted between neighbours of one series, meaning the same text around the number.
    // AMA9 to AMA12 lacks 10 and 11; F0998 to F1001 lacks F0999 and F1000, keeping the four
    // digits. Jumps as wide as AXEA0001 to AXEA1001 are taken for separate numbering, not for 999
    // lost files.
    const Case cases[] = {
        {"one number skipped", {"EWSD0001", "EWSD0002", "EWSD0004"}, 1, {"EWSD0003"}},
        {"the extension kept, the order of the list no matter",
         {"CDR0010.dat", "CDR0007.dat", "CDR0008.dat"},
         1,
         {"CDR0009.dat"}},
        {"numbers without leading zeros", {"AMA9", "AMA12"}, 2, {"AMA10", "AMA11"}},
        {"a zero-padded series past its width", {"F0998", "F1001"}, 2, {"F0999", "F1000"}},
        {"two series of one folder apart", {"EWSD01", "EWSD02", "E10B01", "E10B03"}, 1, {"E10B02"}},
        {"names without a number and lone files are no series", {"morvil", "EWSD0001", "X1.dat"}, 0, {}},
        {"a gap counted whole, named as far as listed", {"N1", "N2", "N3", "N4", "N9"}, 4, {"N5", "N6", "N7"}},
        {"C-DOT's dated names are no series", {"ABCD010109.dat", "ABCD150109.dat"}, 0, {}},
        {"numbers of another scheme are no series", {"AXEA0001.dat", "AXEA1001.dat"}, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        // The 3 limits how many names are listed, not the count: N4 to N9 lacks four numbers, of
        // which N5, N6 and N7 are named.
        RunningNumberGaps gaps = missingRunningNumbers(c.names, 3);
        EXPECT_EQ(gaps.missing, c.missing);
        EXPECT_EQ(gaps.first, c.named);
    }
}

TEST_F(MonthFilesTest, RunningNumbersThatSkipAreListedPerFolder) {
    buildMonth();
    // The fingerprints all differ, so no file passes for a second collection of another, and the
    // three files of /cdr/ctla cover the month without a break.
    ExtractionLedger(ledger()).add({
        entry(std::string(32, '1'), "/cdr/ctla/EWSD0001", "EWSD", "2009/01/01,00:00:00", "2009/01/10,23:00:00"),
        entry(std::string(32, '2'), "/cdr/ctla/EWSD0002", "EWSD", "2009/01/11,00:00:00", "2009/01/20,23:00:00"),
        entry(std::string(32, '4'), "/cdr/ctla/EWSD0004", "EWSD", "2009/01/21,00:00:00", "2009/01/31,23:00:00"),
        // Another folder's series is its own: 0003 there is no gap of /cdr/ctla.
        entry(std::string(32, '5'), "/cdr/ngpe/EWSD0003", "EWSD", "2009/01/01,00:00:00", "2009/01/31,23:00:00"),
    });
    MonthAudit result = audit();
    EXPECT_EQ(result.runningNumbers.count, 1);
    EXPECT_EQ(result.runningNumbers.rows, (std::vector<std::vector<std::string>>{{"/cdr/ctla", "EWSD", "EWSD0003"}}));
    EXPECT_TRUE(result.found());
    const std::vector<std::string> summary = result.summaryLines();
    // Whole lines are compared, so the run of blanks before the count matters too.
    EXPECT_NE(std::find(summary.begin(), summary.end(), "Running numbers skipped:            1  (EWSD0003)"),
              summary.end())
        << ::testing::PrintToString(summary);
}

TEST(EdgeDays, DaysBeforeTheFirstCallAndAfterTheLastAreJudgedOnLiveDays) {
    struct Case {
        const char* rule;
        std::vector<int64_t> calls;
        std::vector<bool> live;
        std::vector<int> flagged;  // 1-based days
    };
    // `live` says for each day whether a neighbour had calls. It decides only for days outside the
    // exchange's first and last call: with {0, 8, 8, 8, 0}, days 1 and 5 are flagged only if live.
    // An empty day between days with calls is flagged regardless, and three calls a day are too
    // few to judge at all.
    const Case cases[] = {
        {"a lost first day", {0, 8, 8, 8, 8}, {true, true, true, true, true}, {1}},
        {"a lost last day", {8, 8, 8, 8, 0}, {true, true, true, true, true}, {5}},
        {"days no neighbour had calls on are left alone", {0, 8, 8, 8, 0}, {false, true, true, true, false}, {}},
        {"a day inside is judged whatever the neighbours", {8, 8, 0, 8, 8}, {false, false, false, false, false}, {3}},
        {"a quiet exchange is still not judged", {0, 3, 3, 3, 0}, {true, true, true, true, true}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        std::vector<bool> missing = missingDays(c.calls, c.live);
        std::vector<int> flagged;
        // The vector counts days from 0, the expected lists from 1, so index 0 is reported as day
        // 1.
        for (std::size_t day = 0; day < missing.size(); ++day)
            if (missing[day]) flagged.push_back(static_cast<int>(day) + 1);
        EXPECT_EQ(flagged, c.flagged);
    }
}

// NGPE's first day and CTLA's last day lost: each neighbour had calls on it.
TEST_F(MonthFilesTest, ALostFirstOrLastDayOfAnExchangeIsFlagged) {
    buildMonth({{"NGPE", 1}, {"CTLA", 31}});
    MonthAudit result = audit();
    // Rows come in order of exchange, not of the order given to buildMonth; the last column is the
    // day's number of calls.
    EXPECT_EQ(result.missingDays.rows,
              (std::vector<std::vector<std::string>>{{"CTLA", "2009-01-31", "0"}, {"NGPE", "2009-01-01", "0"}}));
    EXPECT_TRUE(result.found());
}

// An exchange alone in the month is judged by the month's calendar.
TEST_F(MonthFilesTest, AnExchangeAloneIsJudgedByTheCalendar) {
    buildMonth({{"NGPE", 31}});
    // CTLA is removed after the build, from the month's table and from raw.raw alike, so that no
    // neighbour shows calls on the 31st. Only January's length is left to tell that NGPE's thirty
    // days are one short.
    connection->execute("delete from cdr.jan09 where exg='CTLA'");
    connection->execute("delete from raw.raw where exg='CTLA'");
    MonthAudit result = audit();
    EXPECT_EQ(result.missingDays.rows, (std::vector<std::vector<std::string>>{{"NGPE", "2009-01-31", "0"}}));
}

}  // namespace
}  // namespace tevra::test
