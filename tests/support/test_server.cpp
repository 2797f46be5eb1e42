/*
 * Finds the suite's two servers through environment variables naming their data folders, and opens
 * connections to them. testServer() and testCugServer() each read their connection file once and
 * keep the outcome for the whole process; the connecting functions build on them.
 */
#include "support/test_server.h"

#include "support/recording_session_view.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <thread>

namespace tevra::test {
namespace {

// Splits each line at its first "=", so "password=a=b" gives the value "a=b". Lines without one
// are skipped, and a file that cannot be opened gives an empty map.
std::map<std::string, std::string> readConnectionFile(const std::string& path) {
    std::map<std::string, std::string> values;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::size_t eq = line.find('=');
        if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return values;
}

bool loadServer(const char* variable, ServerParams& params, std::string& problem) {
    const char* dir = std::getenv(variable);
    if (!dir || !*dir) {
        problem = std::string(variable) + " is not set; run the test through ctest";
        return false;
    }
    if (!readServerParams(dir, params)) {
        problem = std::string("no test server: ") + dir + "/connection is missing or incomplete";
        return false;
    }
    return true;
}

}  // namespace

bool readServerParams(const std::string& dataDir, ServerParams& params) {
    auto values = readConnectionFile(dataDir + "/connection");
    // Looking up a missing key yields an empty string, so an absent entry and an empty one count
    // the same. Host, password and dump_dir may be empty; params is untouched when this returns
    // false.
    if (values["port"].empty() || values["user"].empty()) return false;
    params.host = values["host"];
    params.port = static_cast<unsigned>(std::stoul(values["port"]));
    params.user = values["user"];
    params.password = values["password"];
    params.dumpDir = values["dump_dir"];
    params.dataDir = dataDir;
    return true;
}

bool waitForRunningStatement(DbConnection& watcher, const std::string& pattern, std::chrono::milliseconds limit,
                             const std::string& state) {
    const auto until = std::chrono::steady_clock::now() + limit;
    // The watcher's own query holds the pattern in its text and could match itself, hence the test
    // on connection_id(). Idle connections have a null info, which LIKE never matches.
    const std::string count =
        "select count(*) from information_schema.processlist where id <> connection_id() and "
        "info like " +
        watcher.quote(pattern) + " and state like " + watcher.quote(state);
    // The clock is read before each look, so a limit of zero returns false without asking the
    // server. With 100 ms there are at most about five looks, 20 ms or more apart.
    while (std::chrono::steady_clock::now() < until) {
        DbRecordset rs;
        rs.open(count, &watcher);
        if (rs.field(0).toInt() > 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// The file is read on the first call only, but a failed load is reported again on each call, so
// every test that needs the server fails, not just the first. The caller then still gets params,
// with port 0.
const ServerParams& testServer() {
    static ServerParams params;
    static std::string problem;
    // Must stay below params and problem, which its initialiser fills.
    static bool loaded = loadServer("TEVRA_TEST_SERVER_DIR", params, problem);
    if (!loaded) ADD_FAILURE() << problem;
    return params;
}

const ServerParams& testCugServer() {
    static ServerParams params;
    static std::string problem;
    static bool loaded = loadServer("TEVRA_TEST_CUG_SERVER_DIR", params, problem);
    if (!loaded) ADD_FAILURE() << problem;
    return params;
}

std::unique_ptr<DbConnection> connectCugServer() {
    const ServerParams& server = testCugServer();
    auto connection = std::make_unique<DbConnection>();
    connection->connect(server.host, server.user, server.password, std::string(), server.port);
    return connection;
}

// The view collects what the session says during the sign-in, so a failed assertion can show the
// reason. ASSERT_TRUE only leaves this function: the calling test runs on unless it checks for the
// failure.
void connectTestSession() {
    const ServerParams& server = testServer();
    RecordingSessionView view;
    session().disconnect(view);
    session().connect(server.host, server.user, server.password, view, server.port);
    ASSERT_TRUE(session().connected()) << view.allMessages();
}

std::unique_ptr<DbConnection> connectTestConnection() {
    const ServerParams& server = testServer();
    auto connection = std::make_unique<DbConnection>();
    connection->connect(server.host, server.user, server.password, std::string(), server.port);
    return connection;
}

void dropSystemDatabases() {
    auto connection = connectTestConnection();
    // "if exists" lets this pass on a server where some or all of them were never created.
    for (const char* name : {"cdrhome", "raw", "cdr"}) {
        connection->execute(std::string("drop database if exists ") + name);
    }
}

}  // namespace tevra::test
