#pragma once
// What the benchmarks share: the connection file of the server they run against, the
// views of a run that say nothing but its failures, and the time and peak memory of work
// done in a child process.
//
//   const tevra::bench::ServerFile server(serverDir);
//   tevra::DbConnection db;
//   server.connect(db);

#include "cdrtables/runner_view.h"
#include "dbtools/data_export.h"
#include "session/db.h"

#include <functional>
#include <map>
#include <string>

namespace tevra::bench {

// DIR/connection of a server started with scripts/tevra-server.sh: key=value lines
// (host, port, user, password, dump_dir).
class ServerFile {
public:
    // Throws when DIR holds no connection file naming a port.
    explicit ServerFile(const std::string& folder);

    // The value of `key`; empty when the file has none.
    std::string get(const std::string& key) const;
    unsigned port() const;
    SignIn signIn() const;
    // Opens `connection` on the server, no database chosen.
    void connect(DbConnection& connection) const;
    // Writes the [client] options of the mariadb client for this server to `path`,
    // readable by its owner only (it holds the password).
    void writeClientOptions(const std::string& path) const;

private:
    std::map<std::string, std::string> values_;
};

// A task run's view: only a critical message is said, on stderr.
class SilentRunnerView : public RunnerView {
public:
    void rowChanged(int, const TaskRow&) override {}
    void showProgress(const std::string&, const std::string&) override {}
    void showMessage(MessageIcon icon, const std::string& title, const std::string& text) override;
};

// An export's view: no progress shown, only a critical message said, on stderr.
class SilentExportView : public ExportView {
public:
    void showMessage(MessageIcon icon, const std::string& title, const std::string& text) override;
};

// The wall time, the peak resident memory and the exit status of one child process.
struct ChildFigures {
    double seconds = 0;
    long peakKilobytes = 0;
    int status = 0;  // 128 when the child did not exit by itself
};

// Runs `work` in a child process of its own, so that its peak memory is its own; the
// child ends with the code `work` returns (or `work` replaces the process by exec).
ChildFigures measureChild(const std::function<int()>& work);

}  // namespace tevra::bench
