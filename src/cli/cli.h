#pragma once
// The `tevra` command: one sub-command per job. Messages a window would show in a
// message box go to stdout (information) or stderr (errors), one line each.
// Exit codes: 0 the job ran to its end, 1 it failed, 2 a usage error.

#include "session/server_settings.h"
#include "session/session.h"

#include <CLI/CLI.hpp>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tevra::cli {

enum ExitCode { ExitOk = 0, ExitFailed = 1, ExitUsage = 2 };

// --ssl-mode, --ssl-ca, --ssl-cert and --ssl-key of a server, also from the
// environment (TEVRA_SSL_MODE ...); texts as given, empty when not.
struct TlsArguments {
    std::string mode, caFile, certFile, keyFile;
    bool given() const { return !mode.empty() || !caFile.empty() || !certFile.empty() || !keyFile.empty(); }
};

// Options shared by every command that talks to a server.
struct ServerOptions {
    std::string host;  // default: the stored last host, else localhost
    unsigned port = 3306;
    std::string user;     // default: the stored last user
    std::string workDir;  // default: $TEVRA_HOME, else ~/Tevra
    std::string dumpDir;  // default: the server's own folder (secure_file_priv), else /dump
    // Print a hint on stderr when the sign-in finds no system databases.
    bool hintSetup = true;
    TlsArguments tls;
};

// The face of the session logic on the command line: information on stdout, errors
// on stderr, one line each; remembers whether an error was shown.
class CliSessionView : public SessionView {
public:
    void showMessage(MessageIcon icon, const std::string& title, const std::string& text) override;
    void offerSetup() override;
    bool failed() const { return failed_; }
    bool hintSetup = true;

private:
    bool failed_ = false;
};

// Adds --host, --port, --user, --work-dir and --dump-dir to a sub-command.
void addServerOptions(CLI::App& command, ServerOptions& options);
// Adds the TLS options of a server: "--ssl-mode" ... and TEVRA_SSL_MODE ... for an empty
// `prefix`, "--cug-ssl-mode" ... and TEVRA_CUG_SSL_MODE ... for "cug". `server` names it
// in the help.
void addTlsOptions(CLI::App& command, TlsArguments& arguments, const std::string& prefix, const std::string& server);
// The TLS options given; when none is given, the ones remembered with the server if
// `host` is the host remembered with them, else the default (preferred).
TlsOptions chooseTls(const TlsArguments& given, const RememberedServer& remembered, const std::string& host);
// Adds only --work-dir (commands that need no server).
void addWorkDirOption(CLI::App& command, std::string& workDir);
// Fills the defaults, resolves the work folder, reads the password from TEVRA_PASSWORD
// or a prompt without echo, and signs the session in. A successful sign-in stores host
// (as "name:port" when the port is not 3306) and user like the login window does.
// Prints the server's message on stderr and returns false when the sign-in fails.
bool connectSession(ServerOptions& options);
// A password from the environment variable, else from a prompt on the terminal without
// echo; nothing when neither is there.
std::optional<std::string> readSecret(const char* variable, const std::string& prompt);
// The folder that stands for the drive root (the given one, else the setting,
// $TEVRA_HOME or ~/Tevra), created when missing and used for every workstation path
// of the run. Prints why on stderr and returns the empty text when it cannot be made.
std::string resolveWorkDir(const std::string& given);
// "a,b,c" as its pieces, the names of --columns.
std::vector<std::string> splitColumns(const std::string& text);
// --table DATABASE.TABLE, split at the first dot. Prints why on stderr and returns
// false when one of the two is missing.
bool splitTableName(const std::string& text, std::string& database, std::string& table);

// Each command file registers its sub-commands; the callback sets the exit code.
void registerSessionCommands(CLI::App& app, int& exitCode);     // setup
void registerExtractionCommands(CLI::App& app, int& exitCode);  // detect, extract
void registerCdrTableCommands(CLI::App& app, int& exitCode);    // make-cdr
void registerReportCommands(CLI::App& app, int& exitCode);      // special-services, select-cdr
void registerDbToolsCommands(CLI::App& app, int& exitCode);     // import, export, query
void registerRefdataCommands(CLI::App& app, int& exitCode);     // update-cug, update-filter, check-tables
void registerAuditCommands(CLI::App& app, int& exitCode);       // audit

}  // namespace tevra::cli
