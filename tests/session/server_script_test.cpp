/*
 * Runs scripts/tevra-server.sh as a separate program and checks its exit code, its output and the
 * files it leaves in the data folder. The suite's own server, described by testServer, is the
 * subject of the start, status and connection file tests, and it has to survive them because other
 * tests connect to it. The stop test makes a second server in a data folder of its own.
 */
#include "session/db.h"
#include "support/cli_runner.h"
#include "support/test_server.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <csignal>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace tevra {
namespace {

namespace fs = std::filesystem;

const std::string kScript = TEVRA_SOURCE_DIR "/scripts/tevra-server.sh";

std::string fileText(const fs::path& path) {
    std::ostringstream text;
    text << std::ifstream(path).rdbuf();
    return text.str();
}

TEST(ServerScript, StartOnTheRunningServerOnlyReportsIt) {
    const test::ServerParams& server = test::testServer();
    std::string before = fileText(fs::path(server.dataDir) / "connection");
    // The closing bracket ends the number, so port 3306 cannot be found inside port 33061.
    std::string running = "port " + std::to_string(server.port) + ")\n";

    auto start = test::runProgram(kScript, {"start", "--data-dir", server.dataDir});
    EXPECT_EQ(start.exitCode, 0) << start.err;
    EXPECT_NE(start.out.find(running), std::string::npos) << start.out;
    auto status = test::runProgram(kScript, {"status", "--data-dir", server.dataDir});
    EXPECT_EQ(status.out, start.out);
    EXPECT_EQ(fileText(fs::path(server.dataDir) / "connection"), before);
    EXPECT_NO_THROW(test::connectTestConnection()->execute("select 1"));
}

TEST(ServerScript, ConnectionFileIsPrivateAndComplete) {
    const test::ServerParams& server = test::testServer();
    struct stat info {};
    ASSERT_EQ(::stat((server.dataDir + "/connection").c_str(), &info), 0);
    // The mask drops the file type bits: a regular file's mode 0100600 becomes 0600, read and
    // write for the owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(server.host, "127.0.0.1");
    EXPECT_EQ(server.user, "tevra");
    EXPECT_GE(server.password.size(), 16u);
    EXPECT_TRUE(fs::is_directory(server.dumpDir));

    DbRecordset rs;
    auto connection = test::connectTestConnection();
    rs.open("select @@local_infile as li, @@secure_file_priv as priv, @@bind_address as bound", connection.get());
    EXPECT_EQ(rs.field("li").text(), "1");
    // Appending an empty part adds a trailing slash, as the server reports its folder with one.
    // Normalising both sides compares text only and does not look at the disk.
    EXPECT_EQ(fs::path(rs.field("priv").text()).lexically_normal(), (fs::path(server.dumpDir) / "").lexically_normal());
    EXPECT_EQ(rs.field("bound").text(), "127.0.0.1");
}

// A second private server beside the suite's: stopping it leaves the suite's running.
// It is stopped while halted (SIGSTOP), as a test of a frozen server leaves it.
TEST(ServerScript, StopsOnlyTheServerOfItsDataFolder) {
    // In the build folder: the suites of several checkouts may run at once.
    fs::path dir = fs::path(TEVRA_BINARY_DIR) / "second-server";
    fs::remove_all(dir);
    auto start = test::runProgram(kScript, {"start", "--data-dir", dir.string(), "--port", "0"});
    ASSERT_EQ(start.exitCode, 0) << start.err;
    EXPECT_EQ(start.out.rfind("running (pid ", 0), 0u) << start.out;
    EXPECT_NE(fileText(dir / "connection"), fileText(fs::path(test::testServer().dataDir) / "connection"));

    pid_t pid = 0;
    std::ifstream(dir / "mariadb.pid") >> pid;
    // A missing or unreadable pid file leaves 0 here, and kill with 0 would halt the test's own
    // process group.
    ASSERT_GT(pid, 0);
    ::kill(pid, SIGSTOP);
    // A halted process does not act on SIGTERM until it is continued, so a stop that sent only
    // that and waited would not see the server end.
    auto stop = test::runProgram(kScript, {"stop", "--data-dir", dir.string()});
    EXPECT_EQ(stop.exitCode, 0) << stop.err;
    EXPECT_EQ(stop.out, "stopped\n");
    auto again = test::runProgram(kScript, {"stop", "--data-dir", dir.string()});
    EXPECT_EQ(again.out, "stopped\n");
    auto status = test::runProgram(kScript, {"status", "--data-dir", dir.string()});
    EXPECT_EQ(status.out, "stopped\n");
    EXPECT_NO_THROW(test::connectTestConnection()->execute("select 1"));
    fs::remove_all(dir);
}

TEST(ServerScript, UsageErrorsExitTwo) {
    // In turn: no command, no data folder, an unknown command and an unknown option.
    const std::vector<std::string> cases[] = {{}, {"start"}, {"restart", "--data-dir", "/tmp/x"}, {"start", "--bogus"}};
    for (const auto& args : cases) {
        auto result = test::runProgram(kScript, args);
        EXPECT_EQ(result.exitCode, 2) << (args.empty() ? "" : args[0]);
        EXPECT_NE(result.err.find("tevra-server.sh start"), std::string::npos) << result.err;
    }
}

}  // namespace
}  // namespace tevra
