#pragma once
// What the benchmarks share: the connection file of the server they run against, and
// the views of a run that say nothing but its failures.
//
//   const tevra::bench::ServerFile server(serverDir);
//   tevra::DbConnection db;
//   server.connect(db);

#include "cdrtables/runner_view.h"
#include "dbtools/data_export.h"
#include "session/db.h"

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

// An export's view: no progress shown.
class SilentExportView : public ExportView {
public:
    void showProgress(int) override {}
};

}  // namespace tevra::bench
