#pragma once
// A MariaDB of a test's own, started with scripts/tevra-server.sh on a data folder of
// its own, for tests that must kill or restart the server: the suite's shared server
// is never touched by them.

#include "support/test_server.h"

#include <memory>
#include <string>
#include <vector>

namespace tevra::test {

class PrivateServer {
public:
    // Starts a fresh server under `folder` (emptied first), with the server options
    // given (such as "--lower-case-table-names=1"); FAILs the test when it does not
    // start.
    explicit PrivateServer(std::string folder, std::vector<std::string> options = {});
    // Stops the server and removes its folder.
    ~PrivateServer();
    PrivateServer(const PrivateServer&) = delete;
    PrivateServer& operator=(const PrivateServer&) = delete;

    bool running() const { return params_.port != 0; }
    const ServerParams& params() const { return params_; }
    std::unique_ptr<DbConnection> connect() const;
    // SIGKILL to the server process, as a crash or a pulled plug would end it.
    void kill();
    // Starts it again on the same data, after kill().
    void restart();

private:
    bool start(bool fresh);

    std::string folder_;
    std::vector<std::string> options_;
    ServerParams params_;
};

}  // namespace tevra::test
