/*
 * Runs the special services pipeline on a test database and holds what it leaves against exact
 * expectations: two report files byte for byte, the service marks in the month's table, the run
 * log, and the rows and messages shown to a recording view. A test makes jan09, fills the service
 * and raw tables, then calls run() with the rows to tick. The fixture keeps the pipeline as a
 * member because the stop tests set callbacks on the view, or use a second thread, to ask for a
 * stop while it is running. View and database outlast a run, so a second run in one test starts
 * from what the first left.
 */
#include "cdrtables/special_services.h"
#include "cdrtables/report_fixture.h"
#include "support/test_server.h"

#include <gtest/gtest.h>

#include <thread>

namespace tevra::test {
namespace {

namespace fs = std::filesystem;

class SpecialServicesTest : public ReportTest {
protected:
    // Clears the ticks before setting the listed ones, so a test runs just the rows it names,
    // whatever the defaults are. Row numbers start at 1 here while view.rows starts at 0, hence
    // the row - 1 in the checks. The period is fixed at January 2009, which makes the month's
    // table jan09.
    SpecialServicesOptions options(const std::vector<int>& tickedRows) const {
        SpecialServicesOptions chosen;
        chosen.period = choosePeriod("JAN", "2009");
        chosen.tasks.setAllTicked(false);
        for (int row : tickedRows) chosen.tasks.row(row).ticked = true;
        chosen.workDir = workDir.string();
        return chosen;
    }
    // Building the pipeline in place drops the one of an earlier run. The member is set before
    // run() starts, so a view callback can already reach it.
    RunOutcome run(const SpecialServicesOptions& chosen) {
        pipeline.emplace(*connection, view, chosen);
        return pipeline->run();
    }
    fs::path isdReport() const {
        return SpecialServicesPipeline::isdReportPath(workDir.string(), MonthTable(Month{2009, 1}));
    }
    fs::path report1551() const {
        return SpecialServicesPipeline::report1551Path(workDir.string(), MonthTable(Month{2009, 1}));
    }
    // The run log's messages, the date and time fields cut off.
    std::vector<std::string> logMessages() const {
        std::vector<std::string> messages;
        std::stringstream log(fileText(SpecialServicesPipeline::logPath(workDir.string())));
        // Splitting at the line feed leaves the carriage return on the message, so the expected
        // texts end in \r. A line of fewer than 28 characters makes substr throw, so a line
        // without the date and time fields fails the test.
        for (std::string line; std::getline(log, line);) messages.push_back(line.substr(28));
        return messages;
    }
    // The duration goes into the statement unquoted, so a test can pass NULL as well as a number.
    void insert1551Call(const std::string& calling, const char* duration) {
        connection->execute("insert into raw.raw(calling_id,called_id,duration) values(" + literal(calling) +
                            ",'1551'," + duration + ")");
    }

    // A service number with international calls of 10 and 7 units and an id, one
    // without calls or id, and an ordinary subscriber's calls.
    void prepareMonth() {
        // The first two calls are dialled with 00 and carry 10 and 7 units. The third starts with
        // a single 0, so its 5 units must stay out of the international sum of 17. The table has
        // no service column; the run has to add it.
        createMonthTable("jan09", {
                                      {"E1", "2009-01-05", "10:00:00", "4521230100", "0044123456", "300", "10"},
                                      {"E1", "2009-01-06", "10:00:00", "4521230100", "0019876543", "200", "7"},
                                      {"E1", "2009-01-07", "10:00:00", "4521230100", "0452123456", "100", "5"},
                                      {"E1", "2009-01-08", "10:00:00", "4521239999", "0044123456", "100", "9"},
                                  });
        // The E0 number goes in last but comes first in the expected report, so the report does
        // not follow the order of insertion.
        insertService({{"E1", "4521230100"}, {"E0", "4521230200"}});
        insertUniqueId("SVC-0100", "E1", "4521230100");
    }

    std::optional<SpecialServicesPipeline> pipeline;
};

TEST_F(SpecialServicesTest, MarksServiceCallsAndWritesBothReports) {
    prepareMonth();
    // The expected lines fit one unit per started 180 seconds where the third field is 1, and per
    // started 120 where it is 2: 121 seconds give 1 unit or 2, 360 seconds exactly 2, and 0
    // seconds none. A NULL duration leaves its own field and its units empty and adds nothing, so
    // the total is 1 + 2 + 2 + 0 = 5.
    insert1551Call("4253000001", "121");
    insert1551Call("4261000001", "121");
    insert1551Call("9412345678", "360");
    insert1551Call("4221000001", "0");
    insert1551Call("4521230100", "NULL");
    ASSERT_EQ(run(options({1, 2, 3})), RunOutcome::Completed);

    EXPECT_EQ(fileText(isdReport()), "0,E0,4521230200,0\r\nSVC-0100,E1,4521230100,17\r\n");
    EXPECT_EQ(fileText(report1551()),
              "4253000001,121,1,1\r\n4261000001,121,2,2\r\n9412345678,360,1,2\r\n4221000001,0,1,0\r\n"
              "4521230100,,2,\r\n\r\n\r\nTotal Units = 5\r\n");
    // Marking goes by the calling number alone: the call to 0452123456 is Y too, though the report
    // leaves out its units. The other subscriber has N and not NULL because the reset comes before
    // the marking.
    EXPECT_EQ(rows("select calling_id,called_id,service from cdr.jan09 order by date"),
              (std::vector<std::string>{"4521230100|0044123456|Y", "4521230100|0019876543|Y", "4521230100|0452123456|Y",
                                        "4521239999|0044123456|N"}));
    // The backslash makes the underscore literal. A bare one matches any character in LIKE, so the
    // ordinary tables would be listed as well.
    EXPECT_EQ(rows("show tables from cdrhome like '\\_%'"), std::vector<std::string>{}) << "work tables dropped";
    for (int row = 1; row <= 3; ++row) EXPECT_EQ(view.rows[row - 1].status, kStatusCompleted) << row;
    EXPECT_EQ(view.messages.back().text, kTasksCompleted);
    EXPECT_EQ(logMessages(), (std::vector<std::string>{
                                 "Initialising List View Window\r",
                                 "CDR Table Altered\r",
                                 "Checking Service Number Table for Data\r",
                                 "Flag Rest for Service Records - Started\r",
                                 "Flag Rest for Service Records - Over\r",
                                 "Service Number Records Marking - Started\r",
                                 "Service Number Records Marking - Over\r",
                                 "ISD units calculation - Started\r",
                                 "ISD Units calculation - Over\r",
                                 "ISD Units Report Writing for Service Numbers- Started\r",
                                 "ISD Units Report Writing for Service Numbers- Over\r",
                                 "1551 calls code analysis - Started\r",
                                 "Report for 1551 Calls - Over\r",
                                 "********** E N D of PROCESSING **********\r",
                             }));
    for (const std::string& shown : view.progress) {
        EXPECT_TRUE(shown.rfind("Level 0 | ", 0) == 0 || shown == "Level  | " || shown == " | ") << shown;
    }
}

// A clean-up of raw.raw killed after raw.raw was emptied leaves its calls in the copy:
// the run puts them back before its 1551 report reads raw.raw. A copy that needs a
// person's decision ends the run before anything is marked, naming it.
TEST_F(SpecialServicesTest, WhatAKilledRunLeftBesideRawIsSettledFirst) {
    prepareMonth();
    insert1551Call("4253000001", "121");
    connection->execute("create table raw.rawnew like raw.raw");
    connection->execute("insert into raw.rawnew select * from raw.raw");
    connection->execute("truncate table raw.raw");
    ASSERT_EQ(run(options({1, 2, 3})), RunOutcome::Completed);
    EXPECT_EQ(fileText(report1551()), "4253000001,121,1,1\r\n\r\n\r\nTotal Units = 1\r\n");
    EXPECT_EQ(rows("show tables from raw"), std::vector<std::string>{"raw"});

    connection->execute("create table raw.rawnew like raw.raw");
    // The same call goes in twice, so the copy holds two rows against the one in raw.raw. It is
    // then neither an equal copy nor the replacement for an emptied table.
    connection->execute("insert into raw.rawnew select * from raw.raw");
    connection->execute("insert into raw.rawnew select * from raw.raw");
    // X is neither of the two marks a run writes, so it shows whether the run touched the table:
    // the reset alone would turn it into N. The column exists because the first run added it.
    connection->execute("update cdr.jan09 set service='X'");
    view = RecordingView{};
    EXPECT_EQ(run(options({1, 2, 3})), RunOutcome::Failed);
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_NE(view.messages[0].text.find("raw.rawnew"), std::string::npos) << view.messages[0].text;
    EXPECT_EQ(rows("select distinct service from cdr.jan09"), std::vector<std::string>{"X"});
}

TEST_F(SpecialServicesTest, SecondRunResetsTheMarksAndRewritesTheReports) {
    prepareMonth();
    insert1551Call("4261000001", "121");
    ASSERT_EQ(run(options({1, 2, 3})), RunOutcome::Completed);
    // This Y belongs to a number outside the service table, and the next statement takes the
    // service number away from calls already marked Y. Without a reset both kinds of mark would
    // survive and the count below would not be 0.
    connection->execute("update cdr.jan09 set service='Y' where calling_id='4521239999'");
    connection->execute("delete from cdrhome.service where dn='4521230100'");
    connection->execute("delete from raw.raw");

    view.messages.clear();
    ASSERT_EQ(run(options({1, 2, 3})), RunOutcome::Completed);
    EXPECT_EQ(view.messages.size(), 1u) << "the failing alteration shows nothing";
    EXPECT_EQ(value("select count(*) from cdr.jan09 where service='Y'"), "0");
    EXPECT_EQ(fileText(isdReport()), "0,E0,4521230200,0\r\n");
    // With no 1551 calls the report is still rewritten, down to its blank lines and a total of 0,
    // so the figures of the first run cannot stay behind.
    EXPECT_EQ(fileText(report1551()), "\r\n\r\nTotal Units = 0\r\n");
}

TEST_F(SpecialServicesTest, UntickedRowsAreSkippedWithoutATime) {
    prepareMonth();
    ASSERT_EQ(run(options({2})), RunOutcome::Completed);
    // Row 1 unticked: no marks at all, so every service number has 0 units.
    EXPECT_EQ(fileText(isdReport()), "0,E0,4521230200,0\r\nSVC-0100,E1,4521230100,0\r\n");
    // The query would fail without the column, so this also shows that the table is altered even
    // when row 1 is unticked. A count of 0 means that not even N was written.
    EXPECT_EQ(value("select count(*) from cdr.jan09 where service is not null"), "0");
    for (int row : {1, 3}) {
        EXPECT_EQ(view.rows[row - 1].status, kStatusSkipped) << row;
        EXPECT_EQ(view.rows[row - 1].startTime, "") << row;
        EXPECT_EQ(view.rows[row - 1].duration, "") << row;
    }
    EXPECT_FALSE(fs::exists(report1551()));
    std::vector<std::string> log = logMessages();
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[2], "Service Number Records Marking - Skipped\r");
    EXPECT_EQ(log[log.size() - 2], "Report for 1551 Calls - Skipped\r") << "row 3 unticked ends the run";
}

TEST_F(SpecialServicesTest, EmptyServiceTableLeavesRowOnePending) {
    createMonthTable("jan09", {{"E1", "2009-01-05", "10:00:00", "4521230100", "0044123456"}});
    ASSERT_EQ(run(options({1})), RunOutcome::Completed);
    // An empty number table is no error for the run, but the row does not count as done. The table
    // is checked before the reset, which is why service stays NULL below instead of becoming N.
    EXPECT_EQ(view.rows[0].status, kStatusPending);
    std::vector<std::string> log = logMessages();
    EXPECT_NE(std::find(log.begin(), log.end(), "Service Number Table is Empty\r"), log.end());
    EXPECT_EQ(value("select count(*) from cdr.jan09 where service is not null"), "0");
}

TEST_F(SpecialServicesTest, MissingCdrTableEndsTheRunWithItsMessage) {
    // The old log must be replaced and not added to. Its line is also too short for the cut in
    // logMessages(), so it could not slip through.
    std::ofstream(SpecialServicesPipeline::logPath(workDir.string())) << "an earlier run\r\n";
    EXPECT_EQ(run(options({1, 2, 3})), RunOutcome::Completed);
    ASSERT_EQ(view.messages.size(), 2u);
    EXPECT_EQ(view.messages[0].icon, MessageIcon::Critical);
    EXPECT_EQ(view.messages[0].text, "Table jan09 Does not Exist. Please Make CDR Table First");
    EXPECT_EQ(view.messages[1].text, kTasksCompleted);
    EXPECT_EQ(logMessages(), std::vector<std::string>{"********** E N D of PROCESSING **********\r"});
    EXPECT_EQ(view.captions, std::vector<std::string>{"Execute"}) << "the button never read Stop";
    EXPECT_FALSE(fs::exists(isdReport()));
}

TEST_F(SpecialServicesTest, FailuresEndTheRunAndLeaveNothingHalfWritten) {
    struct Case {
        const char* name;
        std::function<void()> prepare;
        const char* messagePart;
        int executingRow;
    };
    const Case cases[] = {
        {"service number listed twice",
         [&] {
             // The table is made again without a key, so that one number can be listed under two
             // exchanges. Row 1 can still mark with such a table; the run fails in row 2.
             connection->execute("drop table cdrhome.service");
             connection->execute("create table cdrhome.service(exg varchar(10),dn varchar(10))");
             insertService({{"E1", "4521230100"}, {"E2", "4521230100"}});
         },
         "cdrhome.service holds a number more than once", 2},
        {"report path taken by a folder", [&] { fs::create_directories(isdReport()); }, "jan09_service_isd.txt", 2},
        {"1551 report path taken by a folder", [&] { fs::create_directories(report1551()); }, "jan09_1551.txt", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The framework has already set the fixture up, so a case tears it down before setting it
        // up again, and the framework undoes the last SetUp(). prepare() has to come after
        // SetUp(), or its tables and folders would be lost.
        TearDown();
        SetUp();
        prepareMonth();
        c.prepare();
        view = RecordingView();
        EXPECT_EQ(run(options({1, 2, 3})), RunOutcome::Failed);
        ASSERT_EQ(view.messages.size(), 1u);
        EXPECT_EQ(view.messages[0].icon, MessageIcon::Critical);
        EXPECT_NE(view.messages[0].text.find(c.messagePart), std::string::npos) << view.messages[0].text;
        // The failing row keeps the status it had when the error came, so the list shows where the
        // run ended.
        EXPECT_EQ(view.rows[c.executingRow - 1].status, kStatusExecuting);
        EXPECT_EQ(rows("show tables from cdrhome like '\\_%'"), std::vector<std::string>{});
        for (const auto& entry : fs::directory_iterator(workDir)) {
            EXPECT_NE(entry.path().extension(), ".part") << entry.path();
        }
        // In two of the cases a folder stands at this path, so the test asks for a regular file
        // and not for mere existence.
        EXPECT_FALSE(fs::is_regular_file(c.executingRow == 2 ? isdReport() : report1551()));
    }
}

TEST_F(SpecialServicesTest, TotalOf1551UnitsPassesThirtyTwoBits) {
    // The 1551 report is made from raw.raw, but a missing month table would end the run before row
    // 3, so an empty one is created.
    createMonthTable("jan09", {});
    // 130 calls of 17895698 units each.
    connection->execute(
        "insert into raw.raw(calling_id,called_id,duration) select '4261000001','1551',2147483647 from "
        "raw.seq_1_to_130");
    ASSERT_EQ(run(options({3})), RunOutcome::Completed);
    std::string report = fileText(report1551());
    // 2147483647 seconds at 120 a unit round up to 17895698 units, and 130 such calls make
    // 2326440740, above the signed 32-bit limit of 2147483647. Searching from the end skips the
    // 130 call lines.
    EXPECT_EQ(report.substr(report.rfind("\r\n\r\n")), "\r\n\r\nTotal Units = 2326440740\r\n");
}

TEST_F(SpecialServicesTest, StopAtTheStartEndsTheRunBeforeRowOne) {
    prepareMonth();
    view.onYield = [&](int row) {
        // The yield for row 0 comes before the first task row, so the ticked rows must stay
        // pending and not turn to skipped.
        if (row == 0) pipeline->requestStop();
    };
    EXPECT_EQ(run(options({1, 2, 3})), RunOutcome::Cancelled);
    for (int row = 1; row <= 3; ++row) EXPECT_EQ(view.rows[row - 1].status, kStatusPending) << row;
    EXPECT_EQ(view.messages.back().text, kTaskCancelled);
    EXPECT_FALSE(fs::exists(isdReport()));
}

TEST_F(SpecialServicesTest, StopAfterTheStopPointOnlyChangesTheClosingMessage) {
    prepareMonth();
    view.onRowChanged = [&](int number, const TaskRow& row) {
        // By the time row 2 is executing, the last point where a stop ends the run has passed. Row
        // 3 is therefore still done and its report written, while the outcome and closing message
        // tell of the stop.
        if (number == 2 && row.status == kStatusExecuting) pipeline->requestStop();
    };
    EXPECT_EQ(run(options({1, 2, 3})), RunOutcome::Cancelled);
    EXPECT_EQ(view.rows[2].status, kStatusCompleted);
    EXPECT_TRUE(fs::exists(report1551()));
    EXPECT_EQ(view.messages.back().text, kTaskCancelled);
}

// Stop's cancel ends the statement under way (KILL QUERY): here one held up by a lock
// that another connection holds on the month's table, in the table check and in the
// marking of row 1. The run ends as stopped and writes no report.
TEST_F(SpecialServicesTest, AStatementEndedByStopsCancelEndsTheRunAsStopped) {
    struct Case {
        const char* name;
        const char* held;
        bool lockBeforeTheRun;
    };
    const Case cases[] = {
        {"the table check", "select count(*) from cdr.jan09", true},
        {"the reset of row 1", "update cdr.jan09 set service='N'", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        prepareMonth();
        view = RecordingView();
        auto holder = connectTestConnection();
        if (c.lockBeforeTheRun) holder->execute("lock tables cdr.jan09 write");
        view.onRowChanged = [&](int number, const TaskRow& row) {
            // A lock taken before the run would hold up the table check instead. Taking it as row
            // 1 turns to executing lets the check pass and blocks the reset. The callback runs on
            // the worker thread, between two statements of the run.
            if (!c.lockBeforeTheRun && number == spl_rows::kMarkService && row.status == kStatusExecuting) {
                holder->execute("lock tables cdr.jan09 write");
            }
        };
        pipeline.emplace(*connection, view, options({1, 2, 3}));
        std::optional<RunOutcome> outcome;
        std::string escaped;
        // run() blocks on the lock, so it needs a thread of its own. An exception leaving that
        // thread would end the whole test program, so its text is kept and checked after the join.
        std::thread worker([&] {
            try {
                outcome = pipeline->run();
            } catch (const std::exception& failure) {
                escaped = failure.what();
            }
        });
        auto watcher = connectTestConnection();
        const bool waiting = waitForRunningStatement(*watcher, c.held, std::chrono::seconds(20), "Waiting for table%");
        if (waiting) {
            // The stop is requested before the kill, so the run already knows of it when its
            // statement comes back with an error. The other order could make the error look like a
            // failure. The kill needs a second connection, as the run's own is busy.
            pipeline->requestStop();
            watcher->execute("kill query " + std::to_string(connection->connectionId()));
        }
        // The join comes before the assertions: a failed ASSERT returns at once, and destroying a
        // thread not yet joined ends the program. It also makes the outcome and the view readable
        // from here.
        worker.join();
        holder->execute("unlock tables");
        ASSERT_TRUE(waiting) << "the statement never waited";

        EXPECT_EQ(escaped, "") << "the run must end through its end of run";
        EXPECT_EQ(outcome, RunOutcome::Cancelled);
        ASSERT_FALSE(view.messages.empty());
        EXPECT_EQ(view.messages.back().text, kTaskCancelled);
        std::vector<std::string> log = logMessages();
        EXPECT_NE(std::find(log.begin(), log.end(), "Stopped By User\r"), log.end());
        EXPECT_EQ(log.empty() ? "" : log.back(), std::string(kEndOfProcessing) + "\r");
        EXPECT_EQ(view.rows[1].status, kStatusPending);
        EXPECT_FALSE(fs::exists(isdReport()));
        EXPECT_FALSE(fs::exists(report1551()));
    }
}

}  // namespace
}  // namespace tevra::test
