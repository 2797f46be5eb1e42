/*
 * Runs statements through runStatement against a live server and checks the StatementResult, what
 * reached the view, and the line queryOutcomeText makes of the result. The fixture builds a
 * three-row table for each test, and a RecordingStatementView takes the place of the grid and
 * keeps the fields, rows and batch sizes it is handed. A run is ended in two ways: by the view's
 * stop flag while rows are coming, and by cancelStatement while the statement runs on another
 * thread. After a cancellation, a small select on the same connection shows that it can still be
 * used.
 */
#include "dbtools/statement_run.h"
#include "dbtools/dbtools_fixture.h"
#include "dbtools/recording_statement_view.h"
#include "session/cancel.h"
#include "support/test_server.h"

#include <chrono>
#include <future>
#include <thread>

namespace tevra::test {
namespace {

class StatementRunTest : public DbToolsTest {
protected:
    void SetUp() override {
        DbToolsTest::SetUp();
        db = "tevra_query";
        makeDatabase(db);
        connection->execute("create table tevra_query.t (id int, calling_id varchar(20), units int)");
        // No row has units equal to id * 10, so the update in the outcome test changes all three,
        // and a server that counts only changed rows still reports 3.
        connection->execute("insert into tevra_query.t values (1,'0452123',2),(2,'4521234567',NULL),(3,'x',5)");
    }
    std::string db;
};

TEST_F(StatementRunTest, OutcomeLineOfEachKindOfStatement) {
    // A select that finds nothing counts as having no rows and gets the same line as a statement
    // without a result set.
    struct Case {
        const char* statement;
        bool hasRows;
        std::size_t rows;
        const char* line;
    } cases[] = {
        {"update tevra_query.t set units = id * 10 where id <= 3", false, 0, "  Query Executed. 3 Rows Affected "},
        {"select id, calling_id, units from tevra_query.t where id <= 2", true, 2, "  2 Rows Affected "},
        {"select * from tevra_query.t where id > 99", false, 0, "  Query Executed. 0 Rows Affected "},
        {"create table tevra_query.u (a int)", false, 0, "  Query Executed. 0 Rows Affected "},
    };
    for (const Case& c : cases) {
        RecordingStatementView view;
        StatementResult result = runStatement(*connection, c.statement, view);
        EXPECT_EQ(result.outcome, RunOutcome::Completed) << c.statement;
        EXPECT_EQ(result.hasRows(), c.hasRows) << c.statement;
        EXPECT_EQ(view.rows.size(), c.rows) << c.statement;
        EXPECT_EQ(queryOutcomeText(result), c.line) << c.statement;
    }
    // The update in the first case has run by now: units went from 2 to 10 in row 1 and from NULL
    // to 20 in row 2.
    RecordingStatementView two;
    runStatement(*connection, "select id, calling_id, units from tevra_query.t where id <= 2 order by id", two);
    EXPECT_EQ(two.fields, (std::vector<std::string>{"id", "calling_id", "units"}));
    EXPECT_EQ(two.rows, (std::vector<std::string>{"1|0452123|10", "2|4521234567|20"}));
}

TEST_F(StatementRunTest, RefusedStatementIsReportedAndStartsNoResult) {
    RecordingStatementView view;
    StatementResult result = runStatement(*connection, "select * from tevra_query.missing", view);
    EXPECT_EQ(result.outcome, RunOutcome::Failed);
    // 1146 is the server's error number for a table that does not exist.
    EXPECT_EQ(result.errorNumber, 1146);
    EXPECT_NE(result.outcome.text().find("missing"), std::string::npos) << result.outcome.text();
    EXPECT_EQ(view.starts, 0) << "the grid keeps what it held";
    EXPECT_FALSE(queryOutcomeText(result).has_value()) << "the outcome line keeps what it held";
    StatementResult cancelled;
    cancelled.outcome = RunOutcome::Cancelled;
    EXPECT_EQ(queryOutcomeText(cancelled), "Query Cancelled");
}

TEST_F(StatementRunTest, RowsArriveInOrderedBatchesAndAStopEndsTheReading) {
    RecordingStatementView all;
    StatementResult result = runStatement(*connection, "select seq from tevra_query.seq_1_to_20000", all);
    ASSERT_EQ(all.rows.size(), 20000u);
    EXPECT_EQ(all.rows.front(), "1");
    EXPECT_EQ(all.rows.back(), "20000");
    EXPECT_GT(all.batchSizes.size(), 2u) << "the grid grows while rows come";
    EXPECT_EQ(queryOutcomeText(result), "  20000 Rows Affected ");

    RecordingStatementView stopped;
    // onBatch is called inside rowsArrived, after the batch was recorded, so the first batch is
    // kept and the flag is up before a second one could be handed over.
    stopped.onBatch = [&stopped] { stopped.stop = true; };
    result = runStatement(*connection, "select seq from tevra_query.seq_1_to_20000", stopped);
    EXPECT_EQ(result.outcome, RunOutcome::Cancelled);
    EXPECT_EQ(stopped.batchSizes.size(), 1u);
    EXPECT_LT(stopped.rows.size(), 20000u);
    EXPECT_EQ(queryOutcomeText(result), "Query Cancelled");
    // The server takes no new statement on a connection while rows of an earlier result are
    // pending, so this select works only if the stopped run left none.
    RecordingStatementView after;
    runStatement(*connection, "select 7", after);
    EXPECT_EQ(after.rows, std::vector<std::string>{"7"}) << "the connection serves on";
}

// sleep() returns early without an error when it is killed, so the stop flag decides;
// a statement waiting for a table lock gets the server's "interrupted" on its own.
TEST_F(StatementRunTest, KillQueryCancelsALongStatementAndTheConnectionServesOn) {
    const ServerParams& server = testServer();
    const SignIn signIn{server.host, server.port, server.user, server.password};
    // Table locks belong to a session, so the write lock has to be held by another connection than
    // the one under test. The watcher is a third one, because the tested connection is busy while
    // its statement runs.
    auto locker = connectTestConnection();
    auto watcher = connectTestConnection();
    struct Case {
        const char* statement;
        bool stopFlag;
        const char* text;  // the server's, which `tevra query` prints; nullptr: not always one
    } cases[] = {
        {"select sleep(30) as run_cancel", true, nullptr},
        {"select * from tevra_query.t", false, "Query execution was interrupted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        locker->execute(c.stopFlag ? "unlock tables" : "lock tables tevra_query.t write");
        RecordingStatementView view;
        auto run = std::async(std::launch::async, [&] { return runStatement(*connection, c.statement, view); });
        // A cancel that reached the server before the statement would end nothing.
        ASSERT_TRUE(waitForRunningStatement(*watcher, c.statement, std::chrono::seconds(10)));
        // The flag has to be up before the cancel: the killed sleep() ends like a normal result,
        // and only the flag makes that run Cancelled.
        view.stop = c.stopFlag;
        EXPECT_EQ(cancelStatement(signIn, connection->connectionId()), CancelResult::Cancelled);

        // Ten seconds is well short of the sleep(30), so a run that is ready by then was ended by
        // the cancel and did not simply finish.
        ASSERT_EQ(run.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "the statement ended";
        const StatementResult result = run.get();
        EXPECT_EQ(result.outcome, RunOutcome::Cancelled);
        if (c.text) {
            EXPECT_EQ(result.outcome.text(), c.text);
        }
        // Unlocked only after the run has ended; earlier, the waiting select could get its lock
        // and complete instead of being cancelled.
        locker->execute("unlock tables");
        RecordingStatementView after;
        runStatement(*connection, "select 8", after);
        EXPECT_EQ(after.rows, std::vector<std::string>{"8"}) << "the connection serves on";
    }
}

}  // namespace
}  // namespace tevra::test
