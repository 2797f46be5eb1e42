/*
 * Runs the table pipeline against a test database and checks how calls between members of a closed
 * group are marked and reported. Rows 4 and 5 of the task list bring the raw calls into the
 * month's table, rows 6 and 7 build membership tables from cdrhome.cug and set cug and cugid on
 * the calls, and row 8 writes the workbook from those marks, so a test that needs marks or a
 * report runs the earlier rows first. The fixture's view records statuses, messages and opened
 * files; its rows count from 0, so view.rows[7] is row 8. The later tests break a step on purpose
 * and check what is left behind.
 */
#include "cdrtables/cdr_fixture.h"
#include "cdrtables/cug_report.h"
#include "cdrtables/xlsx_reader.h"
#include "support/test_server.h"

#include "platform/workbook.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <thread>

namespace tevra::test {
namespace {

using Rows = std::vector<std::string>;

// A member for the full period: the F sends it to the _f work table of its type. The 4 is the
// length of the short number, so 4520000002 can also be dialled as 0002.
CugMember full(const char* type, const char* id, const char* member, const char* cat = "O") {
    return {type, id, "E1", member, cat, 4, "2008-01-01", "2100-01-01", "F"};
}

// A member for part of the period, with the dates it was added and removed; the P sends it to the
// _p work table. Either date may be null.
CugMember part(const char* type, const char* id, const char* member, std::optional<std::string> added,
               std::optional<std::string> removed) {
    return {type, id, "E1", member, "O", 4, added, removed, "P"};
}

// Every call lasts 30 and costs 1 unit, so the sums in the report follow from the number of calls.
RawRecord call(const char* date, const char* calling, const char* called, const char* exg = "E1") {
    return {date, "10:00:00", calling, called, 30, 1, exg};
}

class CugMarkingTest : public CdrTablesTest {
protected:
    void SetUp() override {
        CdrTablesTest::SetUp();
        // Each group serves one rule: G1 the ways to dial and the category, C1 the category in
        // Centrex, G2 and C2 the same pair in both types, G3 the dates, G4 a mix of full and part
        // period, C5 a missing removal date. Adding a member here changes the work table counts
        // checked below.
        insertCug({full("BG", "G1", "4520000001"), full("BG", "G1", "4520000002"), full("BG", "G1", "4520000003", "X"),
                   full("CX", "C1", "4520000003", "X"), full("CX", "C1", "4520000004", "X"),
                   full("BG", "G2", "4520000005"), full("BG", "G2", "4520000006"), full("CX", "C2", "4520000005"),
                   full("CX", "C2", "4520000006"), part("BG", "G3", "4520000007", "2009-01-10", "2009-01-20"),
                   part("BG", "G3", "4520000008", "2008-06-01", "2009-01-01"), full("BG", "G4", "4520000009"),
                   part("BG", "G4", "4520000010", "2009-01-01", "2009-01-31"),
                   part("CX", "C5", "4520000011", "2009-01-01", std::nullopt),
                   part("CX", "C5", "4520000012", "2009-01-01", "2009-01-31")});
    }

    // The mark each call of the table got, by calling and called number and date.
    Rows marks() {
        // The numbers sort as text, so 0002 comes first and 954520000002 last among the calls of
        // one caller.
        return rows("select calling_id,called_id,date,cug,cugid from cdr.jan09 order by calling_id,called_id,date");
    }
};

TEST_F(CugMarkingTest, CallsBetweenMembersOfOneGroupAreMarked) {
    insertRaw({call("2009-01-05", "4520000001", "4520000002"),        // the member number
               call("2009-01-05", "4520000001", "04520000002"),       // "0" in front
               call("2009-01-05", "4520000001", "954520000002"),      // "95" in front
               call("2009-01-05", "4520000001", "0002"),              // the last len digits
               call("2009-01-05", "4520000001", "14520000002"),       // any other prefix
               call("2009-01-05", "4520000001", "4520000002", "E2"),  // another exchange's number
               call("2009-01-05", "4520000003", "4520000001"),        // Business Group member of category X
               call("2009-01-05", "4520000003", "4520000004"),        // Centrex: category does not count
               call("2009-01-05", "4520000005", "4520000006"),        // both types: Centrex wins
               call("2009-01-09", "4520000007", "4520000008"),        // a day before the membership
               call("2009-01-10", "4520000007", "4520000008"),        // its first day
               call("2009-01-20", "4520000007", "4520000008"),        // its last day
               call("2009-01-21", "4520000007", "4520000008"),        // a day after
               call("2009-01-05", "4520000009", "4520000010"),        // full-period to part-period member
               call("2009-01-05", "4520000010", "4520000009"),        // and back
               call("2009-01-05", "4520000011", "4520000012")});      // no removal date

    EXPECT_EQ(run(options({4, 5, 6, 7})), RunOutcome::Completed);

    // The dates that count are the caller's: 4520000007 is marked from 2009-01-10 to 2009-01-20,
    // both days included, although 4520000008 was removed on 2009-01-01. A full-period and a
    // part-period member of G4 do not match in either direction, because the two kinds are kept in
    // separate work tables. A caller without a removal date gets no mark.
    EXPECT_EQ(marks(),
              (Rows{"4520000001|0002|2009-01-05|BG|G1", "4520000001|04520000002|2009-01-05|BG|G1",
                    "4520000001|14520000002|2009-01-05|NULL|NULL", "4520000001|4520000002|2009-01-05|BG|G1",
                    "4520000001|4520000002|2009-01-05|NULL|NULL", "4520000001|954520000002|2009-01-05|BG|G1",
                    "4520000003|4520000001|2009-01-05|NULL|NULL", "4520000003|4520000004|2009-01-05|CX|C1",
                    "4520000005|4520000006|2009-01-05|CX|C2", "4520000007|4520000008|2009-01-09|NULL|NULL",
                    "4520000007|4520000008|2009-01-10|BG|G3", "4520000007|4520000008|2009-01-20|BG|G3",
                    "4520000007|4520000008|2009-01-21|NULL|NULL", "4520000009|4520000010|2009-01-05|NULL|NULL",
                    "4520000010|4520000009|2009-01-05|NULL|NULL", "4520000011|4520000012|2009-01-05|NULL|NULL"}));
    // The counts follow from the members of SetUp: 3 of G1, 2 of G2 and 1 of G4 make 6; 2 of G3
    // and 1 of G4 make 3; C1 and C2 make 4; C5 makes 2, the member without a removal date
    // included.
    EXPECT_EQ(rows("select count(*) from cdrhome.jan09_cug_bg_f union all select count(*) from "
                   "cdrhome.jan09_cug_bg_p union all select count(*) from cdrhome.jan09_cug_cx_f union all select "
                   "count(*) from cdrhome.jan09_cug_cx_p"),
              (Rows{"6", "3", "4", "2"}));
}

TEST_F(CugMarkingTest, UntickedMarkingKeepsEarlierMarks) {
    insertRaw({call("2009-01-05", "4520000001", "4520000002")});
    run(options({4, 5}));
    // XX is a mark that no run sets, so finding it afterwards shows that row 8 neither cleared nor
    // renewed the marks.
    connection->execute("update cdr.jan09 set cug='XX'");
    view = RecordingView{};
    run(options({8}));
    EXPECT_EQ(value("select cug from cdr.jan09"), "XX");
    EXPECT_EQ(view.rows[5].status, kStatusSkipped);
    EXPECT_EQ(view.rows[6].status, kStatusSkipped);
    // The backslash makes the underscore literal, so the pattern finds tables whose names begin
    // with cug_ and passes over cdrhome.cug and the month's own work tables.
    EXPECT_EQ(value("select count(*) from information_schema.tables where table_name like 'cug\\_%'"), "0");
}

// The marking of one month while another month's marking goes on leaves the other's
// work tables alone: here February's run, with the members gone, comes between
// January's work tables and its marking, and January is marked from its own.
TEST_F(CugMarkingTest, TwoMonthsMarkAtTheSameTimeEachWithItsOwnWorkTables) {
    // Both months are loaded beforehand, February through its own run, so that the run started in
    // the middle of January's has to do the marking alone.
    insertRaw({call("2009-01-05", "4520000001", "4520000002"), call("2009-02-05", "4520000001", "4520000002")});
    CdrTableOptions february = options({4, 5});
    february.period = choosePeriod("FEB", "2009");
    ASSERT_EQ(run(february), RunOutcome::Completed);
    february.tasks = options({6, 7}).tasks;
    auto other = connectTestConnection();
    RecordingView otherView;
    RunOutcome otherOutcome = RunOutcome::Failed;
    bool once = false;
    // Resetting the view also drops its callbacks, so onYield has to be set after this line.
    view = RecordingView{};
    view.onYield = [&](int row) {
        // The pipeline may yield more than once in row 6; the flag lets February run a single
        // time.
        if (row != 6 || once) return;
        once = true;
        // With no members left, February's work tables come out empty. If January read the same
        // tables, its call would lose the mark BGG1.
        other->execute("delete from cdrhome.cug");
        otherOutcome = CdrTablePipeline(*other, otherView, february).run();
    };
    EXPECT_EQ(run(options({4, 5, 6, 7})), RunOutcome::Completed);
    EXPECT_EQ(otherOutcome, RunOutcome::Completed);
    // January keeps the mark from the members it read before they were deleted, while February,
    // which found none, marks nothing.
    EXPECT_EQ(value("select concat(cug,cugid) from cdr.jan09"), "BGG1");
    EXPECT_EQ(value("select count(*) from cdr.feb09 where cug is not null"), "0");
}

// A failure after the marks were reset says that they are gone.
TEST_F(CugMarkingTest, AFailureAfterTheResetSaysTheMarksWereCleared) {
    insertRaw({call("2009-01-05", "4520000001", "4520000002")});
    // The first run sets a mark, so that the second has something to clear before it fails.
    ASSERT_EQ(run(options({4, 5, 6, 7})), RunOutcome::Completed);
    ASSERT_EQ(value("select concat(cug,cugid) from cdr.jan09"), "BGG1");
    // The membership tables are made from a layout without the period column.
    connection->execute("alter table cdrhome.cug drop column frp");
    view = RecordingView{};
    EXPECT_EQ(run(options({6, 7})), RunOutcome::Failed);
    ASSERT_EQ(view.messages.size(), 1u);
    const std::string note =
        " The CUG marks of cdr.jan09 were cleared for this run and are not all set again: run rows 6 and 7 again.";
    const std::string& text = view.messages[0].text;
    // The note must end the message with something in front of it. The size check also keeps the
    // subtraction below from wrapping around when the message is shorter than the note.
    ASSERT_GT(text.size(), note.size()) << text;
    EXPECT_EQ(text.substr(text.size() - note.size()), note) << text;
    EXPECT_EQ(value("select count(*) from cdr.jan09 where cug is not null"), "0");
}

TEST_F(CugMarkingTest, ReportHasBusinessGroupThenCentrexSheet) {
    // The second call uses the short number 0002 and counts for 4520000001 like the first, giving
    // 2 records, 60 duration and 2 units. The call between 4520000005 and 4520000006 belongs to
    // both types, and its Centrex mark puts it on the second sheet.
    insertRaw({call("2009-01-05", "4520000001", "4520000002"), call("2009-01-06", "4520000001", "0002"),
               call("2009-01-10", "4520000007", "4520000008"), call("2009-01-05", "4520000003", "4520000004"),
               call("2009-01-05", "4520000005", "4520000006")});
    CdrTableOptions chosen = options({4, 5, 6, 7, 8});
    chosen.openWorkbook = true;
    EXPECT_EQ(run(chosen), RunOutcome::Completed);

    std::string path = (workDir / kCugReportFile).string();
    EXPECT_EQ(view.openedFiles, Rows{path});
    XlsxContents report = readXlsx(path);
    ASSERT_EQ(report.sheetNames, (Rows{"BUSINESS GROUP - JAN 2009", "CENTREX - JAN 2009"}));
    // Joins the cells of one row, a column for each letter. Indexing adds an empty cell where the
    // sheet has none, so the sheet cannot be const, and a cell's absence has to be tested with
    // count, as for A4.
    auto rowText = [](XlsxSheet& sheet, int row, const char* columns) {
        std::string text;
        for (const char* c = columns; *c; ++c)
            text += (c == columns ? "" : "|") + sheet.cells[*c + std::to_string(row)];
        return text;
    };
    XlsxSheet& groups = report.sheets[0];
    EXPECT_EQ(rowText(groups, 1, "ABCDEF"), "Sl.No|EXCHANGE|DIRECTORY NUMBER|RECORDS|DURATION|UNITS");
    EXPECT_EQ(rowText(groups, 2, "ABCDEF"), "1|E1|4520000001|2|60|2");
    EXPECT_EQ(rowText(groups, 3, "ABCDEF"), "2|E1|4520000007|1|30|1");
    // A fourth row would mean that a call marked for Centrex was listed under the Business Groups
    // as well.
    EXPECT_EQ(groups.cells.count("A4"), 0u);
    // The counts are written as numbers, not as text that looks like them.
    EXPECT_TRUE(groups.numeric["D2"]);
    XlsxSheet& centrex = report.sheets[1];
    EXPECT_EQ(rowText(centrex, 1, "ABCDEFG"), "Sl.No|EXCHANGE|DIRECTORY NUMBER|CUG ID|RECORDS|DURATION|UNITS");
    EXPECT_EQ(rowText(centrex, 2, "ABCDEFG"), "1|E1|4520000003|C1|1|30|1");
    EXPECT_EQ(rowText(centrex, 3, "ABCDEFG"), "2|E1|4520000005|C2|1|30|1");
    EXPECT_EQ(view.rows[7].status, kStatusCompleted);
    std::string log = logText();
    EXPECT_NE(log.find("Level 8. CUG Report Writing Over"), std::string::npos) << log;
}

TEST_F(CugMarkingTest, ReportOfAMissingTableSavesTheFailureFile) {
    // Without rows 4 and 5 there is no cdr.jan09, so the report's query fails before the first
    // sheet is done.
    CdrTableOptions chosen = options({8});
    chosen.openWorkbook = true;
    // A report not written ends the run failed: its row is not "Completed" and the run
    // does not say "Requested Tasks Completed".
    EXPECT_EQ(run(chosen), RunOutcome::Failed);

    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0].icon, MessageIcon::Critical);
    EXPECT_NE(view.messages[0].text.find("jan09"), std::string::npos) << view.messages[0].text;
    // openWorkbook is set, yet neither the failed report nor the failure file is opened.
    EXPECT_TRUE(view.openedFiles.empty());
    EXPECT_FALSE(std::filesystem::exists(workDir / kCugReportFile));
    XlsxContents saved = readXlsx((workDir / kCugReportFailedFile).string());
    // The Business Group sheet is absent and the blank sheets are still there, which tells this
    // half-built workbook from a finished one that could not be saved.
    EXPECT_EQ(saved.sheetNames, (Rows{"CENTREX - JAN 2009", "Sheet1", "Sheet2", "Sheet3"}));
    EXPECT_EQ(view.rows[7].status, kStatusExecuting);
}

TEST_F(CugMarkingTest, ReportThatCannotBeSavedSaysSo) {
    insertRaw({call("2009-01-05", "4520000001", "4520000002")});
    // A folder of that name makes the save fail after the workbook is complete, so the failure
    // file has both sheets, unlike the one for a missing table.
    std::filesystem::create_directories(workDir / kCugReportFile);  // a folder in the report's place
    EXPECT_EQ(run(options({4, 5, 6, 7, 8, 10})), RunOutcome::Failed);

    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0].icon, MessageIcon::Critical);
    EXPECT_NE(view.messages[0].text.find(kCugReportFile), std::string::npos) << view.messages[0].text;
    XlsxContents saved = readXlsx((workDir / kCugReportFailedFile).string());
    EXPECT_EQ(saved.sheetNames, (Rows{"BUSINESS GROUP - JAN 2009", "CENTREX - JAN 2009"}));
    EXPECT_EQ(view.rows[7].status, kStatusExecuting);
    EXPECT_EQ(view.rows[9].status, kStatusPending) << "the run ends at the report";
}

// A disk that fills up while the workbook is written (the file size limit fails the
// writes as a full disk does): the previous report stays whole, and no cut or empty
// file is left under the report's name or the failure file's.
TEST_F(CugMarkingTest, ReportOnAFullDiskKeepsThePreviousReportAndLeavesNoEmptyFile) {
    insertRaw({call("2009-01-05", "4520000001", "4520000002")});
    const std::filesystem::path report = workDir / kCugReportFile;
    {
        // The earlier report is saved in a scope of its own, so the workbook is gone before the
        // pipeline writes to the same name.
        Workbook previous;
        previous.activeSheet().setCell(1, 1, "last month");
        previous.save(report.string());
    }
    const std::uintmax_t previousSize = std::filesystem::file_size(report);
    rlimit normal{};
    ::getrlimit(RLIMIT_FSIZE, &normal);
    // Going over the file size limit raises SIGXFSZ, which ends the process by default. With the
    // signal ignored the write returns an error instead, and the report's code can deal with it.
    void (*normalSignal)(int) = std::signal(SIGXFSZ, SIG_IGN);
    // Far less than a workbook, far more than the run's log.
    view.onRowChanged = [normal](int number, const TaskRow& row) {
        // The limit holds for the whole process, so it is lowered when row 8 starts executing and
        // not before; the steps ahead of it write as usual. Lowering the soft limit alone allows
        // it to be raised again.
        if (number != 8) return;
        rlimit limit = normal;
        if (row.status == kStatusExecuting) limit.rlim_cur = 3000;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    };
    // A failed report leaves row 8 at executing, so the callback does not lift the limit again;
    // the lines after the run restore limit and signal before the files are read.
    EXPECT_EQ(run(options({4, 5, 6, 7, 8})), RunOutcome::Failed);
    ::setrlimit(RLIMIT_FSIZE, &normal);
    std::signal(SIGXFSZ, normalSignal);

    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.rows[7].status, kStatusExecuting);
    EXPECT_EQ(view.messages[0].icon, MessageIcon::Critical);
    EXPECT_NE(view.messages[0].text.find(kCugReportFile), std::string::npos) << view.messages[0].text;
    // Content and size both have to match, so neither a replaced nor a shortened report would
    // pass.
    EXPECT_EQ(readXlsx(report.string()).sheets[0].cells["A1"], "last month");
    EXPECT_EQ(std::filesystem::file_size(report), previousSize);
    EXPECT_FALSE(std::filesystem::exists(workDir / kCugReportFailedFile));
    // The folder may hold the report and the log, nothing else, which also rules out a temporary
    // file under another name.
    for (const auto& entry : std::filesystem::directory_iterator(workDir)) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == kCugReportFile || name == "tevra.log") << name;
    }
}

// Stop while the report's statement waits for a lock another connection holds on the
// month's table: the cancelled statement ends the run as stopped, like any other step,
// and is not reported as a failed report.
TEST_F(CugMarkingTest, StopDuringTheReportEndsTheRunAsStopped) {
    insertRaw({call("2009-01-05", "4520000001", "4520000002")});
    ASSERT_EQ(run(options({4, 5, 6, 7})), RunOutcome::Completed);
    view = RecordingView();
    // The pipeline is built here and not through run(), because the test needs the object to call
    // requestStop from this thread.
    CdrTablePipeline reporting(*connection, view, options({8}));
    auto holder = connectTestConnection();
    // The write lock makes the report's first query on cdr.jan09 wait until the holder unlocks the
    // table.
    holder->execute("lock tables cdr.jan09 write");
    RunOutcome outcome = RunOutcome::Completed;
    std::thread worker([&] { outcome = reporting.run(); });
    auto watcher = connectTestConnection();
    // This has to be the exact text the report sends, as the statement is looked up by it in the
    // process list.
    const std::string held = "select count(*) from cdr.jan09";
    const bool waiting = waitForRunningStatement(*watcher, held, std::chrono::seconds(20), "Waiting for table%");
    if (waiting) {
        // The stop is requested before the statement is killed. In the opposite order the query's
        // error could reach the pipeline while no stop is known, and it would look like a failed
        // report.
        reporting.requestStop();
        DbRecordset running;
        running.open("select id from information_schema.processlist where info = " + watcher->quote(held),
                     watcher.get());
        // kill query ends the statement and leaves the connection open for the pipeline to finish
        // on.
        watcher->execute("kill query " + running.field(0).text());
    }
    // The table is unlocked and the thread joined before anything is asserted. Joining under the
    // lock could wait forever if the statement was not killed, and a failed ASSERT returns from
    // the test, which would destroy a thread still running and end the process.
    holder->execute("unlock tables");
    worker.join();
    ASSERT_TRUE(waiting) << "the report's statement never waited";

    EXPECT_EQ(outcome, RunOutcome::Cancelled);
    for (const RecordingView::Message& message : view.messages)
        EXPECT_NE(message.icon, MessageIcon::Critical) << message.text;
    ASSERT_FALSE(view.messages.empty());
    EXPECT_EQ(view.messages.back().text, kTaskCancelled);
    EXPECT_NE(view.rows[7].status, kStatusCompleted);
    EXPECT_FALSE(std::filesystem::exists(workDir / kCugReportFailedFile));
    EXPECT_EQ(logText().find("Level 8. CUG Report Writing Over"), std::string::npos) << logText();
}

}  // namespace
}  // namespace tevra::test

namespace tevra::test {
namespace {

// A call between two numbers that share two groups: which group the marking finds first
// must not change with the run's own index on the work tables.
TEST_F(CdrTablesTest, CallBetweenMembersOfTwoGroupsGetsTheGroupOfThePlainStatement) {
    // The same four memberships are stored in two orders, so the group found first can differ
    // between the cases. The test uses the base fixture, which brings none of the groups above.
    const std::vector<std::vector<CugMember>> memberships = {
        {full("BG", "G9", "4520000001"), full("BG", "G8", "4520000002"), full("BG", "G8", "4520000001"),
         full("BG", "G9", "4520000002")},
        {full("BG", "G9", "4520000002"), full("BG", "G8", "4520000001"), full("BG", "G9", "4520000001"),
         full("BG", "G8", "4520000002")}};
    for (const auto& members : memberships) {
        SCOPED_TRACE(members.front().member);
        // The month's table, the members and the raw calls of the case before must go, or its rows
        // would mix with the new ones.
        connection->execute("drop table if exists cdr.jan09");
        connection->execute("delete from cdrhome.cug");
        connection->execute("delete from raw.raw");
        insertCug(members);
        insertRaw({call("2009-01-05", "4520000001", "4520000002")});
        EXPECT_EQ(run(options({4, 5, 6})), RunOutcome::Completed);
        std::string fast = value("select concat(cug,cugid) from cdr.jan09");
        // concat gives NULL when either part is null, so this fails for a call without a mark; two
        // unmarked results would otherwise compare equal below.
        EXPECT_NE(fast, "NULL");

        // The marks are cleared and the index dropped, so the second result comes from the plain
        // statement reading the same work table without it. Where a call matches two groups, the
        // one kept depends on the order in which the rows are read.
        connection->execute("update cdr.jan09 set cug=null,cugid=null");
        connection->execute("drop index cugid on cdrhome.jan09_cug_bg_f");
        connection->execute(
            "update cdr.jan09 a, cdrhome.jan09_cug_bg_f b, cdrhome.jan09_cug_bg_f c set a.cug='BG',a.cugid=b.id where "
            "a.exg=b.exg and a.calling_id=b.member and b.cat='O' and b.id=c.id and (a.called_id=c.member or "
            "a.called_id= concat('0',c.member) or a.called_id=concat('95',c.member) or "
            "a.called_id=right(c.member,c.len))");
        EXPECT_EQ(fast, value("select concat(cug,cugid) from cdr.jan09"));
    }
}

}  // namespace
}  // namespace tevra::test
