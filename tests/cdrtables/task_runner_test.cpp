#include "cdrtables/task_runner.h"
#include "cdrtables/cdr_fixture.h"
#include "support/test_server.h"

#include <gtest/gtest.h>

#include <thread>

namespace tevra::test {
namespace {

// 3725 seconds are 1 hour, 2 minutes and 5 seconds. 360000 seconds are 100 hours, which two digits
// cannot hold, and the text comes back as 00:00:00.
TEST(FormatDurationTest, HoursMinutesSecondsOfTwoDigits) {
    struct Case {
        long long seconds;
        const char* shown;
    } cases[] = {{0, "00:00:00"}, {59, "00:00:59"}, {3725, "01:02:05"}, {86399, "23:59:59"}, {360000, "00:00:00"}};
    for (const Case& c : cases) EXPECT_EQ(formatDuration(c.seconds), c.shown) << c.seconds;
}

// Only an end reading below the start means midnight passed: two equal readings are a
// step that took no time, not a whole day.
TEST(FormatDurationTest, WorkOverMidnightCountsFromTheStart) {
    struct Case {
        const char* name;
        int start, end;
        const char* shown;
    } cases[] = {
        {"over midnight", 86390, 10, "00:00:20"},           {"within the day", 10, 70, "00:01:00"},
        {"equal readings", 3600, 3600, "00:00:00"},         {"equal readings at midnight", 0, 0, "00:00:00"},
        {"one second over midnight", 86399, 0, "00:00:01"},
    };
    for (const Case& c : cases) EXPECT_EQ(formatDuration(elapsedSeconds(c.start, c.end)), c.shown) << c.name;
}

// Date and time are padded with blanks to a multiple of 14, so a message normally starts in column
// 29. A date of 19 characters takes two fields, 28 columns, and one of exactly 14 gets no blank at
// all.
TEST(LogLineTest, DateAndTimeInFieldsOfFourteen) {
    struct Case {
        const char* name;
        const char* date;
        const char* time;
        const char* line;
    } cases[] = {
        {"message in column 29", "22/12/2026", "04:05:06",
         "22/12/2026    04:05:06      Level 1 Analysis - Started\r\n"},
        {"longer date pushes to column 29+14", "Tuesday, 22/12/2026", "04:05:06",
         "Tuesday, 22/12/2026         04:05:06      Level 1 Analysis - Started\r\n"},
        {"a full field needs no blank", "12345678901234", "04:05:06",
         "1234567890123404:05:06      Level 1 Analysis - Started\r\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatLogLine(c.date, c.time, "Level 1 Analysis - Started"), c.line) << c.name;
}

// A clock the test sets; each reading is the time it holds.
struct TestClock {
    ClockReading now{2009, 2, 1, 23, 59, 50};
    // The returned function reads this object through its address, so the TestClock must stay in
    // place for as long as the runner uses it.
    Clock clock() {
        return [this] { return now; };
    }
};

TEST_F(CdrTablesTest, StatementOverMidnightShowsItsOwnDuration) {
    TestClock clock;
    TaskRunner runner(*connection, view, cdrTableTasks(), (workDir / "tevra.log").string(), clock.clock());
    // The yield comes after the start time was read, so moving the clock here makes the statement
    // appear to run from 23:59:50 to 00:00:10.
    view.onYield = [&](int) { clock.now = {2009, 2, 2, 0, 0, 10}; };
    runner.runTask(1, "select 1", "Level 1 Analysis");
    EXPECT_EQ(view.rows[0].status, kStatusCompleted);
    EXPECT_EQ(view.rows[0].startTime, "23:59:50");
    EXPECT_EQ(view.rows[0].duration, "00:00:20");

    // A skipped row gets the current time as its start and a plain 0 as duration, not the 00:00:00
    // form.
    runner.markSkipped(2);
    EXPECT_EQ(view.rows[1].status, kStatusSkipped);
    EXPECT_EQ(view.rows[1].startTime, "00:00:10");
    EXPECT_EQ(view.rows[1].duration, "0");
}

TEST_F(CdrTablesTest, UntickedTaskIsSkippedAndAnEmptyCaptionNamed) {
    TaskList tasks = cdrTableTasks();
    tasks.row(9).ticked = false;
    TaskRunner runner(*connection, view, tasks, (workDir / "tevra.log").string());
    runner.startRun();
    // The text is not valid SQL, so it would raise an error if an unticked task were sent to the
    // server.
    runner.runTask(9, "this is no statement", "Filtering CDR");
    runner.runTask(1, "select 1", "");
    runner.endRun();
    EXPECT_EQ(view.rows[8].status, kStatusSkipped);
    std::string log = logText();
    EXPECT_NE(log.find("Filtering CDR - Skipped\r\n"), std::string::npos) << log;
    // An empty caption is replaced by "Task ", whose own blank and the separator's give the two
    // blanks.
    EXPECT_NE(log.find("Task  - Started\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Task  - Over\r\n"), std::string::npos) << log;
}

TEST_F(CdrTablesTest, StopDuringAStatementEndsTheRunAfterTheNextTask) {
    insertLevels({{"452123", "E6"}});
    // Row 3 unticked: levels 1 and 2 then run as tasks of their own, not as one pass.
    CdrTableOptions chosen = options({1, 2, 4, 5});
    // The click comes while Level 1's statement runs: Level 2 still takes its turn.
    view.onRowChanged = [&](int number, const TaskRow& row) {
        if (number == 1 && row.status == kStatusCompleted) pipeline->requestStop();
    };
    EXPECT_EQ(run(chosen), RunOutcome::Cancelled);

    EXPECT_EQ(view.rows[0].status, kStatusCompleted);
    EXPECT_EQ(view.rows[1].status, kStatusCompleted);
    for (int row = 3; row <= 11; ++row)
        EXPECT_EQ(view.rows[static_cast<std::size_t>(row - 1)].status, kStatusPending) << row;
    ASSERT_FALSE(view.messages.empty());
    EXPECT_EQ(view.messages.back().text, kTaskCancelled);
    EXPECT_EQ(view.messages.back().icon, MessageIcon::Information);
    std::string log = logText();
    std::size_t stopped = log.find("Stopped By User");
    ASSERT_NE(stopped, std::string::npos) << log;
    EXPECT_LT(stopped, log.find("Level 2 Analysis - Over")) << "taken in inside Level 2's task";
    EXPECT_EQ(log.find("Level 3 Analysis"), std::string::npos) << log;
    EXPECT_NE(log.find(kEndOfProcessing), std::string::npos);
    EXPECT_EQ(view.captions, (std::vector<std::string>{"Stop", "Execute"}));
}

// The result tells success from a failure that was passed over. Error 1317, an interrupted query,
// is thrown on instead; swallowing it would let the run continue after a Stop.
TEST(IgnorePolicy, PassesOverFailuresButNotACancelledStatement) {
    EXPECT_TRUE(ignoringFailure([] {}));
    EXPECT_FALSE(ignoringFailure([] { throw DbException(1050, "Table 'jan09' already exists"); }));
    EXPECT_THROW(ignoringFailure([] { throw DbException(1317, "Query execution was interrupted"); }), DbException);
}

// The task's statement waits for a lock another connection holds on raw.raw until the
// server is told to end it (KILL QUERY, as Stop's cancel does). After a Stop click the
// run ends as stopped; without one the interruption is a failure like any other.
TEST_F(CdrTablesTest, AStatementEndedByStopsCancelEndsTheRunAsStopped) {
    struct Case {
        const char* name;
        bool stopClicked;
        RunOutcome outcome;
        MessageIcon icon;
        bool endLine;
    };
    const Case cases[] = {
        {"Stop clicked", true, RunOutcome::Cancelled, MessageIcon::Information, true},
        {"killed by someone else", false, RunOutcome::Failed, MessageIcon::Critical, false},
    };
    const std::string held = "select count(*) from raw.raw where duration >= 0";
    for (const Case& c : cases) {
        view = RecordingView();
        TaskRunner runner(*connection, view, cdrTableTasks(), (workDir / "tevra.log").string());
        auto holder = connectTestConnection();
        // The write lock keeps the task's read waiting for as long as needed, so the kill does not
        // depend on timing.
        holder->execute("lock tables raw.raw write");
        RunOutcome outcome = RunOutcome::Completed;
        // The run needs a thread of its own because its statement blocks; the main thread stays
        // free to find and kill it.
        std::thread worker([&] {
            runner.startRun();
            try {
                runner.runTask(2, held, "Level 2 Analysis");
                runner.runTask(3, "select 1", "Level 3 Analysis");
                outcome = runner.endRun();
            } catch (const std::exception& failure) {
                // The same exception ends in two ways here: Cancelled if a stop was requested,
                // Failed if not.
                outcome = runner.endAfterFailure(failure);
            }
        });
        auto watcher = connectTestConnection();
        const bool waiting = waitForRunningStatement(*watcher, held, std::chrono::seconds(20));
        if (waiting) {
            if (c.stopClicked) runner.requestStop();
            DbRecordset running;
            running.open("select id from information_schema.processlist where info = " + watcher->quote(held),
                         watcher.get());
            watcher->execute("kill query " + running.field(0).text());
        }
        // Released before the join and whether or not the statement was seen, as a worker still
        // waiting for the lock would block the join.
        holder->execute("unlock tables");
        worker.join();
        // Asserted after the join, because leaving the test with a joinable thread would terminate
        // the program.
        ASSERT_TRUE(waiting) << c.name << ": the statement never waited";

        EXPECT_EQ(outcome, c.outcome) << c.name;
        ASSERT_FALSE(view.messages.empty()) << c.name;
        EXPECT_EQ(view.messages.back().icon, c.icon) << c.name;
        if (c.stopClicked) {
            EXPECT_EQ(view.messages.back().text, kTaskCancelled) << c.name;
        }
        const std::string log = logText();
        EXPECT_EQ(log.find(kEndOfProcessing) != std::string::npos, c.endLine) << c.name << "\n" << log;
        EXPECT_EQ(log.find("Stopped By User") != std::string::npos, c.stopClicked) << c.name << "\n" << log;
        EXPECT_EQ(view.rows[1].status, kStatusExecuting) << c.name << ": the cancelled statement did not complete";
        EXPECT_EQ(view.rows[2].status, kStatusPending) << c.name;
    }
}

// The server's error text goes to both the message box and the log. Row 1 stays at Executing and
// the closing log line is absent, but the button must return to Execute so that another run can be
// started.
TEST_F(CdrTablesTest, FailureInLevelOneTakesTheFailurePath) {
    connection->execute("drop table cdrhome.levels");
    EXPECT_EQ(run(options({1, 2, 3, 4, 5})), RunOutcome::Failed);

    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0].icon, MessageIcon::Critical);
    EXPECT_NE(view.messages[0].text.find("levels"), std::string::npos) << view.messages[0].text;
    std::string log = logText();
    EXPECT_NE(log.find(view.messages[0].text), std::string::npos) << log;
    EXPECT_EQ(log.find(kEndOfProcessing), std::string::npos) << log;
    EXPECT_EQ(view.rows[0].status, kStatusExecuting);
    EXPECT_EQ(view.rows[1].status, kStatusPending);
    EXPECT_EQ(view.captions.back(), "Execute");
}

TEST_F(CdrTablesTest, EveryRunStartsANewLog) {
    run(options({}));
    run(options({}));
    std::string log = logText();
    // First and last occurrence coincide, so the line is there once: the second run replaced the
    // log and did not append to it.
    EXPECT_EQ(log.find("Initialising List View Window"), log.rfind("Initialising List View Window")) << log;
    // The message follows two fields of 14 characters, hence offset 28, and is itself 29
    // characters long.
    EXPECT_EQ(log.substr(28, 29), "Initialising List View Window");
}

}  // namespace
}  // namespace tevra::test
