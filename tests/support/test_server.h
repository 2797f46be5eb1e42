#pragma once
// The suite's own MariaDB, started by the ctest fixture (scripts/tevra-server.sh) on a
// free port under the build folder. Tests never touch a server they did not start.

#include "session/db.h"

#include <chrono>
#include <memory>
#include <string>

namespace tevra::test {

struct ServerParams {
    std::string host;  // 127.0.0.1
    unsigned port = 0;
    std::string user;  // a user with a password and the FILE privilege
    std::string password;
    std::string dumpDir;  // the server's secure_file_priv folder, writable by the server
    std::string dataDir;
};

// Read from $TEVRA_TEST_SERVER_DIR/connection; fails the test (FAIL/ASSERT) when the
// fixture did not start a server.
const ServerParams& testServer();

// The second server of the suite, which stands for the CUG server (its own fixture,
// $TEVRA_TEST_CUG_SERVER_DIR/connection), and a connection to it.
const ServerParams& testCugServer();
std::unique_ptr<DbConnection> connectCugServer();

// Signs tevra::session() in to the test server (disconnecting a previous sign-in).
void connectTestSession();

// A connection of its own to the test server, beside the session's.
std::unique_ptr<DbConnection> connectTestConnection();

// A server's connection file (DATA_DIR/connection, written by scripts/tevra-server.sh)
// read into `params`; false when it is missing or incomplete.
bool readServerParams(const std::string& dataDir, ServerParams& params);

// Waits up to `limit` for the server that `watcher` is connected to to list a statement
// of another connection whose text is LIKE `pattern` ("select count(*) from t%") and
// whose state is LIKE `state` ("Waiting for table%": held up by a lock); false when
// none shows.
bool waitForRunningStatement(DbConnection& watcher, const std::string& pattern, std::chrono::milliseconds limit,
                             const std::string& state = "%");

// Drops cdrhome, raw and cdr on the test server (through a connection of its own), for
// tests that create the system databases.
void dropSystemDatabases();

}  // namespace tevra::test
