/*
 * Runs a MariaDB through the server script and reads its address back from the data folder. The
 * constructor and restart() share start(), which differs between them only in --fresh. What
 * start() reads into params_ is what connect() uses, and a port of 0 there means that the last
 * start failed.
 */
#include "support/private_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace tevra::test {
namespace {

std::string serverScript() { return std::string(TEVRA_SOURCE_DIR) + "/scripts/tevra-server.sh"; }

int runScript(const std::string& arguments) {
    // The single quotes keep a path with spaces in one piece. Output is thrown away, so the exit
    // status is all a caller learns.
    std::string command = "'" + serverScript() + "' " + arguments + " >/dev/null 2>&1";
    return std::system(command.c_str());
}

}  // namespace

PrivateServer::PrivateServer(std::string folder, std::vector<std::string> options)
    : folder_(std::move(folder)), options_(std::move(options)) {
    std::filesystem::remove_all(folder_);
    if (!start(true)) ADD_FAILURE() << "the private server did not start in " << folder_;
}

PrivateServer::~PrivateServer() {
    runScript("stop --data-dir '" + folder_ + "'");
    // With an error code remove_all does not throw on a file system error, which in a destructor
    // would end the whole test program.
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

bool PrivateServer::start(bool fresh) {
    // Cleared first, so that running() is false when the script fails and the early return is
    // taken.
    params_ = {};
    std::string arguments = "start --data-dir '" + folder_ + "' --port 0" + (fresh ? " --fresh" : "");
    // Lock waits as short as on the suite's shared server (tests/CMakeLists.txt).
    const std::string lockWait = std::to_string(TEVRA_TEST_LOCK_WAIT_SECONDS);
    arguments += " --option --lock-wait-timeout=" + lockWait + " --option --innodb-lock-wait-timeout=" + lockWait;
    // Each server option needs an --option of its own before it.
    for (const std::string& option : options_) arguments += " --option '" + option + "'";
    if (runScript(arguments) != 0) return false;
    if (!readServerParams(folder_, params_)) {
        params_ = {};
        return false;
    }
    return true;
}

std::unique_ptr<DbConnection> PrivateServer::connect() const {
    auto connection = std::make_unique<DbConnection>();
    connection->connect(params_.host, params_.user, params_.password, std::string(), params_.port);
    return connection;
}

void PrivateServer::kill() {
    std::ifstream pidFile(folder_ + "/mariadb.pid");
    // Stays 0 when the file is missing, and the check below then stops here: kill() with pid 0
    // would signal the test's own process group.
    long pid = 0;
    pidFile >> pid;
    ASSERT_GT(pid, 0) << "no pid file in " << folder_;
    ::kill(static_cast<pid_t>(pid), SIGKILL);
    // Signal 0 delivers nothing and only asks whether the process still exists. The wait ends
    // after at most 200 x 50 ms, 10 seconds.
    for (int waited = 0; waited < 200 && ::kill(static_cast<pid_t>(pid), 0) == 0; ++waited) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

void PrivateServer::restart() {
    if (!start(false)) ADD_FAILURE() << "the private server did not start again in " << folder_;
}

}  // namespace tevra::test
