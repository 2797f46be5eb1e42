// Options and sign-in shared by every command that talks to a server.

#include "cli/cli.h"

#include "platform/work_folder.h"
#include "session/server_settings.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <optional>
#include <sstream>

namespace tevra::cli {
namespace {

// Reads one line from the terminal with echo off. Nothing when there is no terminal.
std::optional<std::string> promptPassword(const std::string& prompt) {
    // The terminal itself is opened, not standard input, so the prompt works while input or output
    // is redirected. O_NOCTTY keeps this open from making it the controlling terminal.
    int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty < 0) return std::nullopt;
    (void)!::write(tty, prompt.data(), prompt.size());
    termios saved{};
    bool restore = ::tcgetattr(tty, &saved) == 0;
    if (restore) {
        termios quiet = saved;
        // Only ECHO is cleared, so line editing goes on as the terminal had it. TCSAFLUSH also
        // drops whatever was typed before the prompt.
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(tty, TCSAFLUSH, &quiet);
    }
    std::string line;
    char c;
    // End of file and a read error end the line as Enter does, so the result can be empty, which
    // connectSession refuses.
    while (::read(tty, &c, 1) == 1 && c != '\n') {
        if (c != '\r') line += c;
    }
    if (restore) ::tcsetattr(tty, TCSAFLUSH, &saved);
    (void)!::write(tty, "\n", 1);
    ::close(tty);
    return line;
}

}  // namespace

// A variable that is set but empty counts as an answer: the result is an empty string and no
// prompt follows. nullopt is left for the case of no variable and no terminal.
std::optional<std::string> readSecret(const char* variable, const std::string& prompt) {
    if (const char* fromEnvironment = std::getenv(variable)) return std::string(fromEnvironment);
    return promptPassword(prompt);
}

void CliSessionView::showMessage(MessageIcon icon, const std::string&, const std::string& text) {
    if (icon == MessageIcon::Critical) {
        failed_ = true;
        std::cerr << text << std::endl;
    } else {
        std::cout << text << std::endl;
    }
}

void CliSessionView::offerSetup() {
    if (hintSetup) std::cerr << "The system databases are missing: run tevra setup to create them" << std::endl;
}

void addServerOptions(CLI::App& command, ServerOptions& options) {
    command.add_option("--host", options.host,
                       "MySQL server, also as name:port (default: the last host, else localhost)");
    command.add_option("--port", options.port, "MySQL server port")->check(CLI::Range(1, 65535));
    command.add_option("--user", options.user, "MySQL user (default: the last user)");
    addWorkDirOption(command, options.workDir);
    command.add_option("--dump-dir", options.dumpDir,
                       "the server's dump folder (default: the DumpFolder setting, else the server's own folder "
                       "secure_file_priv, else /dump)");
    addTlsOptions(command, options.tls, "", "the MySQL server");
}

void addWorkDirOption(CLI::App& command, std::string& workDir) {
    command.add_option("--work-dir", workDir,
                       "the folder that stands for the drive root (default: $TEVRA_HOME, else ~/Tevra)");
}

// Gives the folder as text once it exists and is set as the work folder, or an empty string after
// printing the reason, so callers test for empty.
std::string resolveWorkDir(const std::string& given) {
    std::filesystem::path folder = given.empty() ? workFolder() : std::filesystem::path(given);
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        std::cerr << "Cannot create the work folder " << folder.string() << ": " << error.message() << std::endl;
        return {};
    }
    setWorkFolder(folder);
    return folder.string();
}

// Pieces are kept as written, spaces included: "a, b" gives "a" and " b". An empty piece inside
// stays, so "a,,b" gives three, but one comma at the end adds none and empty text gives an empty
// list.
std::vector<std::string> splitColumns(const std::string& text) {
    std::vector<std::string> columns;
    std::stringstream pieces(text);
    std::string column;
    while (std::getline(pieces, column, ',')) columns.push_back(column);
    return columns;
}

// Splits at the first dot, so "db.a.b" gives "db" and "a.b", while "db", ".t" and "db." are
// refused. The two results are written on success only.
bool splitTableName(const std::string& text, std::string& database, std::string& table) {
    std::size_t dot = text.find('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == text.size()) {
        std::cerr << "--table: '" << text << "' is not DATABASE.TABLE" << std::endl;
        return false;
    }
    database = text.substr(0, dot);
    table = text.substr(dot + 1);
    return true;
}

// Folder, host and user are settled before the password is asked for, so a missing user fails
// without a prompt. The chosen values are written back into options.
bool connectSession(ServerOptions& options) {
    options.workDir = resolveWorkDir(options.workDir);
    if (options.workDir.empty()) return false;
    const RememberedServer last = readRememberedServer(ServerRole::Database);
    if (options.host.empty()) options.host = last.host.empty() ? "localhost" : last.host;
    if (options.user.empty()) options.user = last.user;
    if (options.user.empty()) {
        std::cerr << "Please Enter User Name (--user)" << std::endl;
        return false;
    }
    std::optional<std::string> password = readSecret("TEVRA_PASSWORD", "Password: ");
    if (!password) {
        std::cerr << "Please Enter Password: set TEVRA_PASSWORD or run from a terminal" << std::endl;
        return false;
    }
    if (password->empty()) {
        std::cerr << "Please Enter Password" << std::endl;
        return false;
    }
    std::string host = options.host;
    // A port inside the host wins over --port: "db1:3310" with --port 3307 keeps 3310, while a
    // bare "db1" gets 3307.
    if (options.port != 3306 && splitHost(host, 0).port == 0)
        host = hostWithPort(splitHost(host, 0).name, options.port);
    // The host is final from here on, port included: the TLS choice, the connection and the
    // remembered entry must all name the same server.
    const TlsOptions tls = chooseTls(options.tls, last, host);
    CliSessionView view;
    view.hintSetup = options.hintSetup;
    session().connect(host, options.user, *password, view, 3306, tls);
    // Success is read from the session, and a failed sign-in returns here so that it is not
    // remembered as the next default.
    if (!session().connected()) return false;
    // The command goes on: only the next default of --host, --user and the TLS options is lost.
    const std::string notStored = rememberServer(ServerRole::Database, {host, options.user, tls});
    if (!notStored.empty()) std::cerr << notStored << std::endl;
    return true;
}

}  // namespace tevra::cli
