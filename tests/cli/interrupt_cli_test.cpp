// Ctrl-C while tevra waits for the server: the first cancels the running statement,
// a frozen server is named as such, the second Ctrl-C ends the program.

#include "support/cli_runner.h"
#include "support/test_server.h"

#include "session/db.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>

namespace tevra {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kScript = TEVRA_SOURCE_DIR "/scripts/tevra-server.sh";
const std::string kNoAnswer = "The server does not answer. Press Ctrl-C again to quit.";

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
        fs::remove_all(home);
        fs::create_directories(home);
    }
    void TearDown() override { fs::remove_all(home); }

    fs::path home;
};

TEST_F(InterruptCliTest, TheFirstCtrlCCancelsAStatementThatWaitsForALock) {
    const test::ServerParams& server = test::testServer();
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
    EXPECT_EQ(result.err.find(kNoAnswer), std::string::npos) << result.err;

    holder->execute("unlock tables");
    holder->execute("drop database interrupt_cli");
}

// Longer than the few seconds the cancel waits for an answer: nothing of ours cuts it.
TEST_F(InterruptCliTest, ALongStatementRunsToItsEnd) {
    const test::ServerParams& server = test::testServer();
    auto result = test::runTevra(queryOn(server, "select sleep(6) as slept"), environmentFor(home, server));
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "slept\n0\n");
}

// A private server of this test, halted with SIGSTOP while a statement runs on it,
// and woken and stopped at the end whatever the test found.
class FrozenServer {
public:
    FrozenServer() : dir_(fs::path(TEVRA_BINARY_DIR) / "frozen-server") {
        started_ = test::runProgram(kScript, {"start", "--data-dir", dir_.string(), "--port", "0", "--fresh"});
        test::readServerParams(dir_.string(), params_);
    }
    ~FrozenServer() {
        wake();
        test::runProgram(kScript, {"stop", "--data-dir", dir_.string()});
        fs::remove_all(dir_);
    }
    bool started() const { return started_.exitCode == 0 && params_.port != 0; }
    std::string startError() const { return started_.out + started_.err; }
    const test::ServerParams& params() const { return params_; }
    const fs::path& dir() const { return dir_; }

    void freeze() { signalServer(SIGSTOP); }
    void wake() { signalServer(SIGCONT); }

private:
    void signalServer(int number) const {
        std::ifstream pidFile(dir_ / "mariadb.pid");
        pid_t pid = 0;
        if (pidFile >> pid && pid > 0) ::kill(pid, number);
    }

    fs::path dir_;
    test::CliResult started_;
    test::ServerParams params_;
};

TEST_F(InterruptCliTest, AFrozenServerIsNamedAndTheSecondCtrlCQuits) {
    FrozenServer server;
    ASSERT_TRUE(server.started()) << server.startError();
    auto watcher = std::make_unique<DbConnection>();
    watcher->connect(server.params().host, server.params().user, server.params().password, "", server.params().port);

    test::StartedProgram query(TEVRA_CLI, queryOn(server.params(), "select sleep(120)"),
                               environmentFor(home, server.params()));
    ASSERT_TRUE(test::waitForRunningStatement(*watcher, "select sleep(120)", 20s));
    server.freeze();
    query.signal(SIGINT);
    EXPECT_TRUE(query.waitForErr(kNoAnswer, 20s)) << query.errSoFar();
    test::CliResult result;
    EXPECT_FALSE(query.finish(500ms, result)) << "it still waits for the server: no timeout cuts the statement";

    query.signal(SIGINT);
    ASSERT_TRUE(query.finish(5s, result)) << "the second Ctrl-C ends the program";
    EXPECT_EQ(result.exitCode, 128 + SIGINT);

    // The server script stops a halted server too.
    auto stopped = test::runProgram(kScript, {"stop", "--data-dir", server.dir().string()});
    EXPECT_EQ(stopped.exitCode, 0) << stopped.err;
    EXPECT_EQ(stopped.out, "stopped\n");
}

}  // namespace
}  // namespace tevra
