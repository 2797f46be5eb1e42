// Ctrl-C while tevra waits for the server: the first cancels the running statement,
// a frozen server is named as such, the second Ctrl-C ends the program.

#include "support/cli_runner.h"
#include "support/test_server.h"

#include "session/db.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

namespace tevra {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Runs the real client as a child process, sends it SIGINT at chosen moments and judges it by exit
// code, output and error text. Three things keep the client waiting: a table lock held by another
// connection, a private server halted by a signal, and a loopback relay that withholds a
// connection. The interrupting tests first ask over a separate watcher connection whether the
// statement has reached the server, since an earlier signal would find nothing to cancel. Both
// helper classes undo their effects in their destructors, so a failed assertion leaves no halted
// server or running thread behind.
const std::string kScript = TEVRA_SOURCE_DIR "/scripts/tevra-server.sh";
const std::string kNoAnswer = "The server does not answer. Press Ctrl-C again to quit.";

// The password travels here and not in the arguments from queryOn(), so a query needs both helpers
// called with the same server.
std::map<std::string, std::string> environmentFor(const fs::path& home, const test::ServerParams& server) {
    return {{"HOME", home.string()},
            {"XDG_CONFIG_HOME", (home / "config").string()},
            {"TEVRA_HOME", (home / "work").string()},
            {"TEVRA_PASSWORD", server.password}};
}

std::vector<std::string> queryOn(const test::ServerParams& server, const std::string& statement) {
    return {"query", "--host", server.host, "--port", std::to_string(server.port), "--user", server.user, statement};
}

class InterruptCliTest : public ::testing::Test {
protected:
    void SetUp() override {
        home = fs::path(TEVRA_BINARY_DIR) / "interrupt-cli-home";
        // Clears what a run that ended before TearDown() may have left.
        fs::remove_all(home);
        fs::create_directories(home);
    }
    void TearDown() override { fs::remove_all(home); }

    fs::path home;
};

TEST_F(InterruptCliTest, TheFirstCtrlCCancelsAStatementThatWaitsForALock) {
    const test::ServerParams& server = test::testServer();
    // A table lock belongs to its session, so this connection must stay open for as long as the
    // client is meant to wait.
    auto holder = test::connectTestConnection();
    holder->execute("create database if not exists interrupt_cli");
    holder->execute("create table if not exists interrupt_cli.t(a int)");
    holder->execute("lock tables interrupt_cli.t write");

    test::StartedProgram query(TEVRA_CLI, queryOn(server, "select count(*) from interrupt_cli.t"),
                               environmentFor(home, server));
    auto watcher = test::connectTestConnection();
    ASSERT_TRUE(test::waitForRunningStatement(*watcher, "select count(*) from interrupt_cli.t%", 20s));
    query.signal(SIGINT);
    test::CliResult result;
    EXPECT_TRUE(query.finish(15s, result)) << "the lock is still held: only the cancel ends the statement";
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("interrupted"), std::string::npos) << result.err;
    // This server answers the cancel, so the notice meant for a silent server must not appear.
    EXPECT_EQ(result.err.find(kNoAnswer), std::string::npos) << result.err;

    // Unlocked only after the client's end was checked: earlier, the select could finish by itself
    // and hide a cancel that did nothing.
    holder->execute("unlock tables");
    holder->execute("drop database interrupt_cli");
}

// The export is watched as every other command is: the first Ctrl-C stops it and ends
// the statement it waits for, instead of leaving it to the lock's own timeout.
TEST_F(InterruptCliTest, TheFirstCtrlCStopsAnExportThatWaitsForALock) {
    const test::ServerParams& server = test::testServer();
    auto holder = test::connectTestConnection();
    holder->execute("create database if not exists interrupt_export");
    holder->execute("create table if not exists interrupt_export.t(a int)");
    holder->execute("lock tables interrupt_export.t write");

    const fs::path output = home / "export.txt";
    test::StartedProgram exporting(TEVRA_CLI,
                                   {"export", "--host", server.host, "--port", std::to_string(server.port), "--user",
                                    server.user, "--table", "interrupt_export.t", "--output", output.string()},
                                   environmentFor(home, server));
    auto watcher = test::connectTestConnection();
    // The test does not write the export's SQL itself, so it looks for the database name anywhere
    // in the statement.
    ASSERT_TRUE(test::waitForRunningStatement(*watcher, "%interrupt_export%", 20s));
    exporting.signal(SIGINT);
    test::CliResult result;
    EXPECT_TRUE(exporting.finish(15s, result)) << "the lock is still held: only the cancel ends the statement";
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("interrupted"), std::string::npos) << result.err;

    holder->execute("unlock tables");
    holder->execute("drop database interrupt_export");
}

// Longer than the few seconds the cancel waits for an answer: nothing of ours cuts it.
TEST_F(InterruptCliTest, ALongStatementRunsToItsEnd) {
    const test::ServerParams& server = test::testServer();
    auto result = test::runTevra(queryOn(server, "select sleep(6) as slept"), environmentFor(home, server));
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // SLEEP() returns 0 after its full time, so this row also shows that the statement was not
    // interrupted.
    EXPECT_EQ(result.out, "slept\n0\n");
}

// A private server of this test, halted with SIGSTOP while a statement runs on it,
// and woken and stopped at the end whatever the test found.
class FrozenServer {
public:
    FrozenServer() : dir_(fs::path(TEVRA_BINARY_DIR) / "frozen-server") {
        // The outcome is stored and checked by the test through started(), because gtest's ASSERT
        // macros cannot be used in a constructor.
        started_ = test::runProgram(kScript, {"start", "--data-dir", dir_.string(), "--port", "0", "--fresh"});
        test::readServerParams(dir_.string(), params_);
    }
    ~FrozenServer() {
        // A halted process does not act on a termination request until it is continued. The
        // directory goes last, because wake() reads the pid file in it and the stop script is
        // pointed at it.
        wake();
        test::runProgram(kScript, {"stop", "--data-dir", dir_.string()});
        fs::remove_all(dir_);
    }
    bool started() const { return started_.exitCode == 0 && params_.port != 0; }
    std::string startError() const { return started_.out + started_.err; }
    const test::ServerParams& params() const { return params_; }
    const fs::path& dir() const { return dir_; }

    // SIGSTOP cannot be caught or ignored. The halted server's sockets stay open and the kernel
    // still completes new TCP connections, so a client sees silence and not a refused or closed
    // connection.
    void freeze() { signalServer(SIGSTOP); }
    void wake() { signalServer(SIGCONT); }

private:
    void signalServer(int number) const {
        std::ifstream pidFile(dir_ / "mariadb.pid");
        pid_t pid = 0;
        // Without a readable pid nothing is sent. The check for a positive value matters because
        // kill() takes 0 as the caller's whole process group and negative values as other groups
        // of processes.
        if (pidFile >> pid && pid > 0) ::kill(pid, number);
    }

    fs::path dir_;
    test::CliResult started_;
    test::ServerParams params_;
};

TEST_F(InterruptCliTest, AFrozenServerIsNamedAndTheSecondCtrlCQuits) {
    // Declared first and so destroyed last, after the client and the watcher that are connected to
    // it.
    FrozenServer server;
    ASSERT_TRUE(server.started()) << server.startError();
    auto watcher = std::make_unique<DbConnection>();
    watcher->connect(server.params().host, server.params().user, server.params().password, "", server.params().port);

    test::StartedProgram query(TEVRA_CLI, queryOn(server.params(), "select sleep(120)"),
                               environmentFor(home, server.params()));
    ASSERT_TRUE(test::waitForRunningStatement(*watcher, "select sleep(120)", 20s));
    // Halted only after the watcher has seen the statement, since a halted server could not answer
    // the watcher, and before the signal, so that the cancel request meets silence.
    server.freeze();
    query.signal(SIGINT);
    EXPECT_TRUE(query.waitForErr(kNoAnswer, 20s)) << query.errSoFar();
    test::CliResult result;
    EXPECT_FALSE(query.finish(500ms, result)) << "it still waits for the server: no timeout cuts the statement";

    query.signal(SIGINT);
    ASSERT_TRUE(query.finish(5s, result)) << "the second Ctrl-C ends the program";
    // The shell's convention for an end by signal: SIGINT is 2, so the code is 130.
    EXPECT_EQ(result.exitCode, 128 + SIGINT);

    // The server script stops a halted server too.
    auto stopped = test::runProgram(kScript, {"stop", "--data-dir", server.dir().string()});
    // The server is still halted here: the destructor, which wakes it first, has not run yet.
    EXPECT_EQ(stopped.exitCode, 0) << stopped.err;
    EXPECT_EQ(stopped.out, "stopped\n");
}

// A relay on loopback to the suite's server that holds the connections made after
// holdFromNowOn() until release(): a cancel request that the server does not answer,
// while the server itself goes on.
class HoldingRelay {
public:
    explicit HoldingRelay(unsigned serverPort) : serverPort_(serverPort) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Port 0 lets the kernel choose a free port, which getsockname() then writes back into the
        // same address. If a step fails, port_ stays 0 and the test can tell.
        sockaddr_in address = loopback(0);
        socklen_t length = sizeof address;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) == 0 && ::listen(listener_, 8) == 0 &&
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            port_ = ntohs(address.sin_port);
        }
        // Started last, because the thread reads listener_ without the mutex.
        acceptor_ = std::thread([this] { acceptConnections(); });
    }
    ~HoldingRelay() {
        {
            // Set under the mutex so that a held relay cannot miss the wake-up between testing its
            // condition and going to sleep.
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        // The acceptor ends first, since it alone appends to relays_; after that the vector can be
        // walked without a lock.
        acceptor_.join();
        for (std::thread& relay : relays_) relay.join();
        ::close(listener_);
    }
    HoldingRelay(const HoldingRelay&) = delete;
    HoldingRelay& operator=(const HoldingRelay&) = delete;

    unsigned port() const { return port_; }
    void holdFromNowOn() {
        std::lock_guard lock(mutex_);
        holding_ = true;
    }
    void release() {
        {
            std::lock_guard lock(mutex_);
            holding_ = false;
        }
        changed_.notify_all();
    }
    // Counts every connection ever held; release() does not lower it.
    int held() {
        std::lock_guard lock(mutex_);
        return held_;
    }

private:
    static sockaddr_in loopback(unsigned port) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port));
        return address;
    }
    bool stopping() {
        std::lock_guard lock(mutex_);
        return stopping_;
    }

    void acceptConnections() {
        while (!stopping()) {
            pollfd waiting{listener_, POLLIN, 0};
            // The 50 ms limit bounds how long a stop goes unnoticed while no client connects.
            if (::poll(&waiting, 1, 50) <= 0) continue;
            const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            bool hold = false;
            {
                std::lock_guard lock(mutex_);
                // Decided once, at accept, and handed to the thread by value: connections accepted
                // before holdFromNowOn() keep flowing.
                hold = holding_;
                if (hold) ++held_;
            }
            // The relay thread now owns the client socket and closes it on each of its ways out.
            relays_.emplace_back([this, client, hold] { relay(client, hold); });
        }
    }

    void relay(int client, bool hold) {
        if (hold) {
            std::unique_lock lock(mutex_);
            // The server is not contacted until the wait is over, so a held client has an open
            // connection on which no byte arrives.
            changed_.wait(lock, [this] { return stopping_ || !holding_; });
            if (stopping_) {
                ::close(client);
                return;
            }
        }
        const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in address = loopback(serverPort_);
        if (::connect(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            pollfd ends[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
            char buffer[16384];
            bool open = true;
            while (open && !stopping()) {
                if (::poll(ends, 2, 50) <= 0) continue;
                for (int i = 0; i < 2 && open; ++i) {
                    // Also nonzero for a hang-up or an error, which poll() reports unasked; the
                    // read then yields 0 or -1 and ends the loop.
                    if (ends[i].revents == 0) continue;
                    const ssize_t got = ::read(ends[i].fd, buffer, sizeof buffer);
                    // With two ends, 1 - i is the other one: what is read from the client at 0
                    // goes to the server at 1, and the reverse. The end of either side closes
                    // both.
                    open = got > 0 && ::write(ends[1 - i].fd, buffer, static_cast<std::size_t>(got)) == got;
                }
            }
        }
        ::close(server);
        ::close(client);
    }

    unsigned serverPort_;
    int listener_ = -1;
    unsigned port_ = 0;
    // Guards holding_, stopping_ and held_. The listener and the ports are set before the threads
    // start and only read while they run.
    std::mutex mutex_;
    std::condition_variable changed_;
    bool holding_ = false;
    bool stopping_ = false;
    int held_ = 0;
    std::thread acceptor_;
    std::vector<std::thread> relays_;  // the acceptor's only, until it has ended
};

// The statement ends on its own while the cancel request of the Ctrl-C has no answer
// yet: the program waits for the request before it ends, so that the request is not
// still inside the client library while the library cleans up at exit.
TEST_F(InterruptCliTest, AtItsEndTheProgramWaitsForACancelRequestStillUnderWay) {
    test::ServerParams relayed = test::testServer();
    HoldingRelay relay(relayed.port);
    ASSERT_NE(relay.port(), 0);
    // A numeric address keeps the client on TCP; for "localhost" the MySQL and MariaDB client
    // libraries may use a Unix socket and bypass the relay.
    relayed.host = "127.0.0.1";
    relayed.port = relay.port();

    test::StartedProgram query(TEVRA_CLI, queryOn(relayed, "select sleep(3) as slept"), environmentFor(home, relayed));
    auto watcher = test::connectTestConnection();
    ASSERT_TRUE(test::waitForRunningStatement(*watcher, "select sleep(3)%", 20s));
    // The query's own connection already passed through unheld, so its result can still arrive;
    // only the new connection for the cancel is held.
    relay.holdFromNowOn();
    query.signal(SIGINT);
    // The three-second sleep had begun before the signal, so four seconds outlast it.
    std::this_thread::sleep_for(4s);  // the statement has ended by now
    EXPECT_EQ(relay.held(), 1) << "the Ctrl-C sent one cancel request";
    test::CliResult result;
    EXPECT_FALSE(query.finish(1s, result)) << "the program ended while its cancel request was under way";

    relay.release();
    ASSERT_TRUE(query.finish(15s, result)) << "the request ends with the server's answer, and the program with it";
    // Success, where the cancelled select on the locked table gives 1: this statement had finished
    // before the cancel could reach the server.
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "slept\n0\n") << "the cancel came after the statement: nothing was cut";
}

}  // namespace
}  // namespace tevra
