/*
 * Builds a January 2009 of known calls in raw.raw, runs the month audit over it and compares the
 * findings with counts that can be worked out by hand. Most tests go the same way: insertMonth and
 * insertCalls fill raw.raw, buildTable runs the pipeline over it, and audit reads the result. The
 * order matters, since an audit without the build covers raw.raw alone, which two tests use on
 * purpose. Other tests take the result on into the workbook and read it back, or run the audit
 * directly to see how it ends when stopped or refused.
 */
#include "cdr_fixture.h"
#include "support/recording_run_view.h"
#include "support/test_server.h"
#include "xlsx_reader.h"

#include "audit/audit_workbook.h"
#include "audit/month_audit.h"
#include "extraction/extraction_ledger.h"
#include "schema/raw_imports.h"

#include <algorithm>

#include <cstdio>

namespace tevra::test {
namespace {

// Two exchanges with six calls on every day of January 2009: CTLA 4521230100-105 and
// NGPE 4525550100-105; `skipDay` (if any) is a day NGPE has no calls.
class MonthAuditTest : public CdrTablesTest {
protected:
    // The two six-digit prefixes are all that ties a number to an exchange here: insertMonth
    // leaves exg NULL, so the exchange names the tests expect come from these levels. A number
    // under another prefix, such as 4529990001, belongs to none.
    void SetUp() override {
        CdrTablesTest::SetUp();
        insertLevels({{"452123", "CTLA"}, {"452555", "NGPE"}});
    }

    // Days count from 1, so the default skipDay of 0 leaves out nothing and gives 31 * 2 * 6 = 372
    // calls. With skipDay 14 the six NGPE calls of that day are left out and 366 remain.
    void insertMonth(int skipDay = 0) {
        std::string values;
        for (int day = 1; day <= 31; ++day) {
            for (const char* prefix : {"4521230", "4525550"}) {
                if (day == skipDay && std::string(prefix) == "4525550") continue;
                for (int n = 0; n < 6; ++n) {
                    char row[160];
                    // The minute repeats the day and the called number ends in day * 10 + n, so no
                    // two rows are equal. Day 20 with n = 0 under 4521230 gives 08:20:00,
                    // 4521230100, 0712000200, 30 seconds and 1 unit; tests that need a duplicate
                    // insert exactly that row again, so a change to this pattern must be carried
                    // over to them.
                    std::snprintf(row, sizeof row, "('2009-01-%02d','%02d:%02d:00','%s1%02d','0712%06d',%d,%d,NULL)",
                                  day, 8 + n, day, prefix, n, day * 10 + n, 30 + n, 1 + n % 3);
                    values += (values.empty() ? "" : ",") + std::string(row);
                }
            }
        }
        connection->execute("insert into raw.raw values" + values);
    }
    void insertCalls(const std::vector<RawRecord>& records) { insertRaw(records); }
    void buildTable() { ASSERT_EQ(run(options({1, 2, 3, 4, 5})), RunOutcome::Completed); }

    // Only for audits that should complete; tests of a stopped or failing audit call runMonthAudit
    // themselves. An empty ledger path means the test has no extraction ledger to offer. The
    // outcome is checked with EXPECT because ASSERT cannot be used in a function that returns a
    // value.
    MonthAudit audit(const std::string& ledger = {}) {
        RecordingRunView quiet;
        AuditResult ended = runMonthAudit(*connection, {choosePeriod("JAN", "2009"), ledger}, quiet);
        EXPECT_EQ(ended.outcome, RunOutcome::Completed) << ended.outcome.text();
        return ended.audit;
    }
};

TEST_F(MonthAuditTest, ACleanMonthIsReportedClean) {
    insertMonth();
    buildTable();
    MonthAudit result = audit();
    EXPECT_FALSE(result.found()) << ::testing::PrintToString(result.summaryLines());
    EXPECT_EQ(result.table, "cdr.jan09");
    EXPECT_EQ(result.exchanges, (std::vector<std::string>{"CTLA", "NGPE"}));
    EXPECT_EQ(result.calls, 31 * 12);
    // One entry per exchange and day: 2 * 31 = 62.
    EXPECT_EQ(result.days.size(), 62u);
    EXPECT_EQ(result.summaryLines().back(), "The month is clean.");
}

// Each fault of a month is found by its own check and by no other.
TEST_F(MonthAuditTest, EachFaultOfAMonthIsFoundByItsCheck) {
    insertMonth(14);
    // Every call here breaks one rule and keeps the others, so a check that reached too far would
    // show a count of 2. The zero-second call, for instance, has a January date, a served number
    // and a called number of its own. The long call's 90000 seconds are over the 86400 of a day.
    insertCalls({
        // a call loaded twice
        {"2009-01-20", "08:20:00", "4521230100", "0712000200", 30, 1, std::nullopt},
        // a call of February among January's
        {"2009-02-03", "10:00:00", "4521230100", "0712999999", 10, 1, std::nullopt},
        // billed, yet no second long
        {"2009-01-05", "11:00:00", "4521230101", "0712999998", 0, 2, std::nullopt},
        // over a day
        {"2009-01-06", "12:00:00", "4525550101", "0712999997", 90000, 9, std::nullopt},
        // a number no exchange serves
        {"2009-01-07", "13:00:00", "4529990001", "0712999996", 20, 1, std::nullopt},
    });
    buildTable();
    MonthAudit result = audit();
    EXPECT_TRUE(result.found());
    struct Expected {
        // A reference into result, which therefore has to outlive the table of expectations.
        const AuditCheck& check;
        int64_t count;
        std::string firstRow;
    };
    // Each row is the check's first finding with its fields joined by bars. The call loaded twice
    // counts as one finding, and its last field, 2, is the number of copies. The missing day
    // carries its number of calls, 0.
    const Expected expected[] = {
        {result.missingDays, 1, "NGPE|2009-01-14|0"},
        {result.duplicates, 1, "CTLA|2009-01-20|08:20:00|4521230100|0712000200|30|1|2"},
        {result.outsideMonth, 1, "CTLA|2009-02-03|10:00:00|4521230100|0712999999|10|1"},
        {result.zeroDuration, 1, "CTLA|2009-01-05|11:00:00|4521230101|0712999998|0|2"},
        {result.longerThanDay, 1, "NGPE|2009-01-06|12:00:00|4525550101|0712999997|90000|9"},
        {result.noExchange, 1, "NULL|2009-01-07|13:00:00|4529990001|0712999996|20|1"},
        {result.noDateOrTime, 0, ""},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.check.title);
        EXPECT_EQ(e.check.count, e.count);
        std::string first;
        if (!e.check.rows.empty())
            for (const std::string& field : e.check.rows[0]) first += (first.empty() ? "" : "|") + field;
        EXPECT_EQ(first, e.firstRow);
    }
}

TEST_F(MonthAuditTest, AMonthWithoutTableIsTheAuditOfRawAlone) {
    insertMonth();
    // The first call has no date but a served number; the second has no time and a number outside
    // both prefixes. Both count as lacking date or time, and only the second as lacking an
    // exchange, which gives the 2 and the 1 below.
    insertCalls({{std::nullopt, "10:00:00", "4521230100", "0712", 5, 1, std::nullopt},
                 {"2009-01-09", std::nullopt, "4529990001", "0712", 5, 1, std::nullopt}});
    MonthAudit result = audit();
    EXPECT_TRUE(result.rawOnly);
    EXPECT_EQ(result.summaryLines()[1], "The month has no table cdr.jan09: this is the audit of raw.raw alone.");
    // raw.raw's calls get the exchange the build would give them.
    EXPECT_EQ(result.exchanges, (std::vector<std::string>{"CTLA", "NGPE"}));
    EXPECT_EQ(result.noDateOrTime.count, 2);
    EXPECT_EQ(result.noExchange.count, 1);
}

TEST_F(MonthAuditTest, AnEmptyMonthAndOddExchangeCodesAreSaidPlainly) {
    MonthAudit empty = audit();
    EXPECT_TRUE(empty.found());
    EXPECT_NE(empty.note.find("The month has no calls in raw.raw."), std::string::npos);

    // The exchange code holds a quote, a backslash, a tab and a double quote. It has to come back
    // unchanged from the audit, work as a search value in callsOfDay and survive the XML of the
    // workbook, so an escape missing at any of these steps shows here.
    insertCalls({{"2009-01-03", "10:00:00", "4521230100", "0712", 5, 1, "C'T\\L\t\"A"}});
    MonthAudit odd = audit();
    ASSERT_EQ(odd.exchanges, (std::vector<std::string>{"C'T\\L\t\"A"}));
    AuditCheck calls = callsOfDay(*connection, odd, odd.exchanges[0], 3);
    EXPECT_EQ(calls.count, 1);
    writeAuditWorkbook(odd, (workDir / "odd.xlsx").string());
    // B17 is the first exchange's column heading. This month has no table, and its day table is
    // expected to start one row lower than in the workbook test below, where the headings stand in
    // row 16.
    EXPECT_EQ(readXlsx((workDir / "odd.xlsx").string()).sheets[0].cells.at("B17"), "C'T\\L\t\"A");
}

TEST_F(MonthAuditTest, MissingDaysFollowTheExchangesUsualDay) {
    struct Case {
        const char* rule;
        std::vector<int64_t> calls;
        std::vector<int> flagged;  // 1-based days
    };
    // In the second case the usual day has 40 calls, a tenth of that is 4, and day 2 with 3 calls
    // falls below it. In the last case the days without calls lie between days with calls, as in
    // the first, but three calls a day are too few to judge by. The six calls a day of insertMonth
    // are enough, as the tests that skip day 14 rely on.
    const Case cases[] = {
        {"a day without calls between busy days", {8, 8, 0, 8, 8}, {3}},
        {"a day below a tenth of the usual day", {40, 3, 40, 40, 40}, {2}},
        {"days before the first call and after the last are left alone", {0, 8, 8, 8, 0}, {}},
        {"a quiet exchange is not judged", {3, 0, 3, 0, 3}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        std::vector<bool> missing = missingDays(c.calls);
        std::vector<int> flagged;
        for (std::size_t day = 0; day < missing.size(); ++day)
            if (missing[day]) flagged.push_back(static_cast<int>(day) + 1);
        EXPECT_EQ(flagged, c.flagged);
    }
}

// The file's calls run from midnight of the first day to 23:00 of the last, so the entry covers
// both days named. Family, record count and run time are the same for every entry; the tests tell
// entries apart by fingerprint, path and days.
LedgerEntry ledgerEntry(const std::string& fingerprint, const std::string& path, const std::string& first,
                        const std::string& last) {
    LedgerEntry entry;
    entry.fingerprint = fingerprint;
    entry.family = "EWSD";
    entry.records = 10;
    entry.firstCall = first + ",00:00:00";
    entry.lastCall = last + ",23:00:00";
    entry.runTime = "2009-02-01 09:00:00";
    entry.path = path;
    return entry;
}

TEST_F(MonthAuditTest, AFileExtractedTwiceAndADayNoFileCoversAreFound) {
    insertMonth();
    buildTable();
    std::string ledger = (workDir / "ledger").string();
    const std::string a(32, 'a'), b(32, 'b'), c(32, 'c');
    // The two entries with fingerprint a are one file under two paths. Files a and b cover days 1
    // to 15 and 17 to 31, which leaves only 2009-01-16 uncovered. File c lies wholly in December
    // 2008, so three of the four entries belong to the month.
    ExtractionLedger(ledger).add({ledgerEntry(a, "/cdr/EWSD0001.dat", "2009-01-01", "2009-01-15"),
                                  ledgerEntry(a, "/cdr/EWSD0001-copy.dat", "2009-01-01", "2009-01-15"),
                                  ledgerEntry(b, "/cdr/EWSD0002.dat", "2009-01-17", "2009-01-31"),
                                  ledgerEntry(c, "/cdr/EWSD1201.dat", "2008-12-01", "2008-12-31")});
    // The import's ledger: an import of the month's output after its end, one of a year before.
    connection->execute(kCreateImportLedger);
    connection->execute(
        "insert into cdrhome.raw_imports(content,file,records,imported,user,raw_before,fingerprint) values"
        "(repeat('d',64),'/w/morvil.txt',1200,'2009-02-02 08:00:00','clerk@localhost',NULL,repeat('d',32)),"
        "(repeat('e',64),'/w/old.txt',900,'2008-02-02 08:00:00','clerk@localhost',NULL,repeat('e',32))");
    MonthAudit result = audit(ledger);
    EXPECT_EQ(result.files.size(), 3u);
    EXPECT_EQ(result.imports, 1);
    ASSERT_EQ(result.monthFiles.rows.size(), 4u);
    // The import comes after the three extracted files. It has no days of first and last call, so
    // those fields are empty, and its time of import and the user who ran it are shown instead.
    EXPECT_EQ(result.monthFiles.rows[3], (std::vector<std::string>{"imported", "/w/morvil.txt", "2009-02-02 08:00:00",
                                                                   "", "1200", "", "", "clerk@localhost"}));
    const std::vector<std::string> summary = result.summaryLines();
    EXPECT_NE(std::find(summary.begin(), summary.end(), "Files of the month: 3 extracted, 1 imported"), summary.end());
    // One fingerprint seen twice is one finding, but both of its paths are listed, hence a count
    // of 1 with two rows.
    EXPECT_EQ(result.filesTwice.count, 1);
    ASSERT_EQ(result.filesTwice.rows.size(), 2u);
    EXPECT_EQ(result.filesTwice.rows[1][1], "/cdr/EWSD0001-copy.dat");
    EXPECT_EQ(result.daysWithoutFile.count, 1);
    EXPECT_EQ(result.daysWithoutFile.rows, (std::vector<std::vector<std::string>>{{"2009-01-16"}}));
}

TEST_F(MonthAuditTest, TheWorkbookHoldsTheSummaryWithItsChartAndOneSheetPerCheck) {
    insertMonth(14);
    insertCalls({{"2009-01-20", "08:20:00", "4521230100", "0712000200", 30, 1, std::nullopt}});
    buildTable();
    MonthAudit result = audit();
    std::string path = (workDir / auditWorkbookName(result)).string();
    EXPECT_EQ(auditWorkbookName(result), "jan09_audit.xlsx");
    writeAuditWorkbook(result, path);
    XlsxContents book = readXlsx(path);
    EXPECT_EQ(book.sheetNames, (std::vector<std::string>{
                                   "Summary", "Exchange Days", "Missing Days", "Duplicate Calls", "Outside Month",
                                   "Zero Duration", "Longer Than A Day", "No Exchange", "No Date Or Time",
                                   "Files Twice", "Days Without File", "Files", "Running Numbers", "Record Balance"}));
    const XlsxSheet& summary = book.sheets[0];
    EXPECT_EQ(summary.cells.at("A1"), "Month audit of cdr.jan09 (JAN 2009)");
    EXPECT_EQ(summary.cells.at("A5"), "Missing days");
    EXPECT_EQ(summary.cells.at("B5"), "1");
    EXPECT_EQ(summary.cells.at("A6"), "Duplicate calls");
    EXPECT_EQ(summary.cells.at("B6"), "1");
    // The day table under the counts: DAY, CTLA, NGPE, NGPE flagged; day 14 marked.
    EXPECT_EQ(summary.cells.at("A16"), "DAY");
    EXPECT_EQ(summary.cells.at("D16"), "NGPE flagged");
    // The headings are in row 16, so day d stands in row 16 + d and day 14 in row 30. Column C
    // holds NGPE's calls and column D repeats the value only on flagged days; D29 must have no
    // cell at all, not a zero, so that the flagged series has a point on day 14 alone.
    EXPECT_EQ(summary.cells.at("C30"), "0");
    EXPECT_EQ(summary.cells.at("D30"), "0");
    EXPECT_EQ(summary.cells.count("D29"), 0u);

    // The chart and its position are read straight from the archive's XML parts. The ranges from
    // row 17 to row 47 are the 31 days of the month without the heading row.
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
    ASSERT_NE(archive, nullptr);
    std::string chart = readZipEntry(archive, "xl/charts/chart1.xml");
    std::string drawing = readZipEntry(archive, "xl/drawings/drawing1.xml");
    zip_close(archive);
    EXPECT_NE(chart.find("<c:lineChart>"), std::string::npos);
    EXPECT_NE(chart.find("Summary!$B$17:$B$47"), std::string::npos);
    EXPECT_NE(chart.find("Summary!$D$17:$D$47"), std::string::npos);
    EXPECT_NE(chart.find("Summary!$A$17:$A$47"), std::string::npos);
    EXPECT_NE(drawing.find("<c:chart "), std::string::npos);
    // Beside the day table (columns A to D from row 16), over no cell of it.
    EXPECT_NE(drawing.find("<xdr:from><xdr:col>5</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>15</xdr:row>"),
              std::string::npos)
        << drawing;
    // Minutes with two decimals, as a number.
    EXPECT_EQ(summary.cells.at("A3"), "Minutes");
    EXPECT_TRUE(summary.numeric.at("B3"));
    EXPECT_NE(book.styles.find("formatCode=\"0.00\""), std::string::npos);

    // Sheet 3 is Duplicate Calls, counted from 0 in the order of the names above. A check's sheet
    // has its title and count in row 1, the headings in row 3 and the findings from row 4.
    const XlsxSheet& duplicates = book.sheets[3];
    EXPECT_EQ(duplicates.cells.at("A1"), "Duplicate calls: 1");
    EXPECT_EQ(duplicates.cells.at("H3"), "COPIES");
    EXPECT_EQ(duplicates.cells.at("D4"), "4521230100");
    EXPECT_EQ(duplicates.cells.at("H4"), "2");
}

// A stop asked for between statements, on either connection, ends the audit Cancelled
// with its text and no findings; no statement starts after it on the first connection.
TEST_F(MonthAuditTest, AStopEndsTheAuditCancelled) {
    insertMonth();
    buildTable();
    std::unique_ptr<DbConnection> second = connectTestConnection();
    struct Case {
        const char* name;
        int stopAfterStatuses;
        bool withSecond;
        std::vector<std::string> statuses;  // checked without the second connection
    } cases[] = {
        {"stop before the first statement", 0, false, {}},
        {"stop after the first pass", 1, false, {"Calls per exchange and day"}},
        {"stop after the first pass, the duplicates on the second connection", 1, true, {}},
        {"stop while the checks run, the duplicates on the second connection", 4, true, {}},
    };
    for (const Case& c : cases) {
        // The view asks for the stop once it has been given this many statuses; with 0 the stop
        // stands before the audit begins, so not even the first status may appear.
        RecordingRunView view(c.stopAfterStatuses);
        AuditResult ended =
            runMonthAudit(*connection, {choosePeriod("JAN", "2009"), {}}, view, c.withSecond ? second.get() : nullptr);
        EXPECT_EQ(ended.outcome, RunOutcome::Cancelled) << c.name << ": " << ended.outcome.text();
        EXPECT_EQ(ended.outcome.text(), kAuditWasStopped) << c.name;
        // The case that stops after the first pass has already counted calls, yet the result must
        // hold none of them, so that a cancelled audit cannot be taken for a month without
        // findings.
        EXPECT_EQ(ended.audit.calls, 0) << c.name;
        if (!c.withSecond) {
            EXPECT_EQ(view.statuses(), c.statuses) << c.name;
        }
    }
    // Both connections serve the next audit as before.
    RecordingRunView view;
    // The same two connections are used again after the stopped audits. A statement or result left
    // open on either one would show here as a failed outcome or a count other than 372.
    AuditResult ended = runMonthAudit(*connection, {choosePeriod("JAN", "2009"), {}}, view, second.get());
    EXPECT_EQ(ended.outcome, RunOutcome::Completed) << ended.outcome.text();
    EXPECT_EQ(ended.audit.calls, 31 * 12);
}

// A statement the server refuses ends the audit Failed with the server's text; a month
// that is none, with the text that names it.
TEST_F(MonthAuditTest, AFailingStatementEndsTheAuditFailed) {
    insertMonth();
    // The audit needs the levels to give raw.raw's calls their exchange. Without that table the
    // server refuses the statement, and its own text, which names the table, has to reach the
    // outcome.
    connection->execute("drop table cdrhome.levels");
    RecordingRunView view;
    AuditResult ended = runMonthAudit(*connection, {choosePeriod("JAN", "2009"), {}}, view);
    EXPECT_EQ(ended.outcome, RunOutcome::Failed);
    EXPECT_NE(ended.outcome.text().find("cdrhome.levels"), std::string::npos) << ended.outcome.text();

    PeriodSelection none = choosePeriod("JAN", "2009");
    // The month is changed after choosePeriod has returned a valid period, so the impossible value
    // 13 reaches runMonthAudit itself, which has to answer with a Failed outcome and a text.
    none.month.month = 13;
    ended = runMonthAudit(*connection, {none, {}}, view);
    EXPECT_EQ(ended.outcome, RunOutcome::Failed);
    EXPECT_FALSE(ended.outcome.text().empty());
}

}  // namespace
}  // namespace tevra::test
