// Cancelling a statement that another thread waits for.

#include "session/cancel.h"
#include "support/test_server.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <vector>

namespace tevra {
namespace {

SignIn testSignIn() {
    const test::ServerParams& server = test::testServer();
    return {server.host, server.port, server.user, server.password};
}

// The rule of a Stop, shared by the windows and the commands: what is sent and how
// long is waited between, for the answers of the server and the run's progress.
TEST(CancelRule, SendsAgainWhileTheStatementMayRunAndStopsOnAFailure) {
    using std::chrono::milliseconds;
    using R = CancelResult;
    struct Case {
        const char* rule;
        std::vector<CancelResult> answers;  // one per request; the last one repeats
        std::vector<bool> running;          // one per question; false once they are used up
        int requests;
        std::vector<long> pauses;  // in ms
    };
    const Case cases[] = {
        {"the statement ended before the first pause", {R::Cancelled}, {false}, 1, {}},
        {"a failed request ends the repeats", {R::Failed}, {true, true, true}, 1, {}},
        {"the run ended during the pause: nothing more is sent", {R::Cancelled}, {true, false}, 1, {50}},
        {"sent again while the statement may run, the pause doubling",
         {R::Cancelled},
         {true, true, true, true, true, true, false},
         4,
         {50, 100, 200}},
        {"the pause grows to 2 s and no further",
         {R::Cancelled},
         std::vector<bool>(19, true),
         10,
         {50, 100, 200, 400, 800, 1600, 2000, 2000, 2000, 2000}},
        {"a server that does not answer is asked again",
         {R::NoAnswer, R::NoAnswer, R::Cancelled},
         {true, true, true, true, false},
         3,
         {50, 100}},
        {"a failure on a repeat ends them", {R::Cancelled, R::Failed}, {true, true, true, true}, 2, {50}},
    };
    for (const Case& c : cases) {
        int requests = 0;
        std::size_t questions = 0;
        std::vector<long> pauses;
        std::vector<CancelResult> firstAnswers;
        repeatCancel(
            [&] {
                const CancelResult answer = c.answers[std::min<std::size_t>(requests, c.answers.size() - 1)];
                ++requests;
                return answer;
            },
            [&] { return questions < c.running.size() && c.running[questions++]; },
            [&](milliseconds interval) { pauses.push_back(static_cast<long>(interval.count())); },
            [&](CancelResult answer) { firstAnswers.push_back(answer); });
        EXPECT_EQ(requests, c.requests) << c.rule;
        EXPECT_EQ(pauses, c.pauses) << c.rule;
        EXPECT_EQ(firstAnswers, std::vector<CancelResult>{c.answers.front()}) << c.rule;
    }
}

// A Stop that reaches the server while the run's connection is still idle (its
// statement not yet sent) must still end the statement that follows.
TEST(CancelStatement, AStopJustBeforeTheStatementStillEndsIt) {
    auto holder = test::connectTestConnection();
    holder->execute("create database if not exists cancel_early");
    holder->execute("create table if not exists cancel_early.t(a int)");
    holder->execute("lock tables cancel_early.t write");
    std::shared_ptr<DbConnection> run = openConnection(testSignIn());
    // Without a cancel the statement gives up on the lock after a few seconds.
    run->execute("set session lock_wait_timeout = 5");
    auto running = std::make_shared<std::atomic<bool>>(true);
    // Set once the repeats have seen the end: no cancel is on its way after that.
    auto repeatsOver = std::make_shared<std::atomic<bool>>(false);
    auto first = std::make_shared<std::promise<CancelResult>>();
    std::future<CancelResult> firstAnswer = first->get_future();
    cancelWhileRunning(
        testSignIn(), run->connectionId(),
        [running, repeatsOver] {
            if (running->load()) return true;
            *repeatsOver = true;
            return false;
        },
        [first](CancelResult answer) { first->set_value(answer); });
    ASSERT_EQ(firstAnswer.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    ASSERT_EQ(firstAnswer.get(), CancelResult::Cancelled) << "the first cancel found the connection idle";
    int number = 0;
    try {
        run->execute("select count(*) from cancel_early.t");
    } catch (const DbException& failure) {
        number = failure.number();
    }
    *running = false;
    EXPECT_EQ(number, 1317) << "the statement sent after the first cancel is ended too";
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!repeatsOver->load() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(repeatsOver->load()) << "the repeats end with the run";
    DbRecordset rs;
    rs.open("select 7", run.get());
    EXPECT_EQ(rs.field(0).toInt(), 7);
    holder->execute("unlock tables");
    holder->execute("drop database cancel_early");
}

TEST(CancelStatement, EndsTheStatementAndLeavesItsConnectionUsable) {
    // A write lock from another connection holds the statement on the server.
    auto holder = test::connectTestConnection();
    holder->execute("create database if not exists cancel_test");
    holder->execute("create table if not exists cancel_test.t(a int)");
    holder->execute("lock tables cancel_test.t write");
    std::shared_ptr<DbConnection> run = openConnection(testSignIn());
    ASSERT_NE(run->connectionId(), 0u);
    std::promise<int> outcome;
    std::thread worker([&] {
        try {
            run->execute("select count(*) from cancel_test.t");
            outcome.set_value(0);
        } catch (const DbException& failure) {
            outcome.set_value(failure.number());
        }
    });
    // The statement is waiting for the lock once the server lists it so.
    auto waiting = test::connectTestConnection();
    for (int i = 0; i < 500; ++i) {
        DbRecordset rs;
        rs.open("select count(*) from information_schema.processlist where id = " +
                    std::to_string(run->connectionId()) + " and info like 'select count%'",
                waiting.get());
        if (rs.field(0).toInt() == 1) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(cancelStatement(testSignIn(), run->connectionId()), CancelResult::Cancelled);
    std::future<int> number = outcome.get_future();
    ASSERT_EQ(number.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(number.get(), 1317);
    worker.join();
    DbRecordset rs;
    rs.open("select 7", run.get());
    EXPECT_EQ(rs.field(0).toInt(), 7);
    holder->execute("unlock tables");
    holder->execute("drop database cancel_test");
}

TEST(CancelStatement, RefusedSignInOrUnknownConnectionFails) {
    SignIn wrong = testSignIn();
    wrong.password = wrong.password.text() + "wrong";
    auto connection = test::connectTestConnection();
    EXPECT_EQ(cancelStatement(wrong, connection->connectionId()), CancelResult::Failed);
    EXPECT_EQ(cancelStatement(testSignIn(), 0), CancelResult::Failed);
    EXPECT_EQ(cancelStatement(testSignIn(), 4000000000UL), CancelResult::Failed);
}

// A port that takes the connection but never says a word: the server's greeting never
// comes.
TEST(CancelStatement, ASilentServerGivesNoAnswerInTime) {
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    SignIn silent{"127.0.0.1", ntohs(address.sin_port), "nobody", "secret"};
    EXPECT_EQ(cancelStatement(silent, 12, std::chrono::milliseconds(200)), CancelResult::NoAnswer);
    ::close(listener);
}

}  // namespace
}  // namespace tevra
