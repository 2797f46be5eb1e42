// tevra update-cug, tevra update-filter, tevra check-tables.

#include "cli/cli.h"
#include "cli/progress_line.h"

#include "refdata/cug_update.h"
#include "refdata/filter_update.h"
#include "refdata/system_tables_check.h"

#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <memory>

namespace tevra::cli {
namespace {

struct UpdateCugArguments {
    ServerOptions server;
    std::string cugHost, cugUser, month;
    unsigned cugPort = 3306;
    bool noKeep = false;
    TlsArguments cugTls;
    bool allowEmpty = false;
};

// The final message on stdout, a failure on stderr; the progress is not printed.
class CliCugView : public CugUpdateView {
public:
    // Starting the step here sets its clock running before updateCug is called; setProgress then
    // only changes the percentage behind that clock and does not restart it.
    explicit CliCugView(const std::string& cugHost) { progress_.step("Updating cdrhome.cug from " + cugHost); }
    // Live on a terminal only.
    void setProgress(int percent) override { progress_.detail(std::to_string(percent) + " %"); }
    // The title is dropped, since the command line has no window to put it on. The live line must
    // go first, or the message would be written onto the end of it.
    void showMessage(MessageIcon icon, const std::string&, const std::string& text) override {
        progress_.erase();
        (icon == MessageIcon::Critical ? std::cerr : std::cout) << text << std::endl;
    }

private:
    ProgressLine progress_;
};

// What can be judged without a server is judged first: the month, then host and user after the
// remembered values have filled the gaps. Those mistakes give ExitUsage; a failed sign-in, a
// missing password or an update that did not complete gives ExitFailed.
int runUpdateCug(UpdateCugArguments& arguments) {
    std::optional<Month> month = parseYearMonth(arguments.month);
    if (!month) {
        std::cerr << "--month: '" << arguments.month << "' is not a month; give it as YYYY-MM, such as 2009-01"
                  << std::endl;
        return ExitUsage;
    }
    // Host and user default to the CUG server of the last successful update.
    const RememberedServer last = readRememberedServer(ServerRole::Cug);
    if (arguments.cugHost.empty()) arguments.cugHost = last.host;
    if (arguments.cugUser.empty()) arguments.cugUser = last.user;
    // Runs after the defaults are filled in, so an empty value here was neither given nor
    // remembered. The pairs hold pointers to the fields, and the first empty one ends the command
    // with its own option's name in the message.
    for (const auto& [value, option] :
         {std::pair{&arguments.cugHost, "--cug-host"}, {&arguments.cugUser, "--cug-user"}}) {
        if (value->empty()) {
            std::cerr << option << " is required: no CUG server is remembered from an earlier update" << std::endl;
            return ExitUsage;
        }
    }
    // Remembered as "name:port", as the database server's host is.
    const HostAndPort named = splitHost(arguments.cugHost, 0);
    // The port joins the name only when it is not 3306 and the host carries none of its own:
    // cugsrv with --cug-port 3307 becomes cugsrv:3307, while cugsrv:3310 stays as it is. This form
    // is for comparing and remembering; the login below still gets host and port separately.
    const std::string cugHost =
        arguments.cugPort != 3306 && named.port == 0 ? hostWithPort(named.name, arguments.cugPort) : arguments.cugHost;
    // The database server comes before the password, so a failed sign-in there ends the command
    // without asking for the CUG server's.
    if (!connectSession(arguments.server)) return ExitFailed;
    std::optional<std::string> password = readSecret("TEVRA_CUG_PASSWORD", "CUG Password: ");
    if (!password) {
        std::cerr << "Please Enter the CUG Server's Password: set TEVRA_CUG_PASSWORD or run from a terminal"
                  << std::endl;
        return ExitFailed;
    }
    CugUpdateRequest request;
    // chooseTls gets the joined cugHost because that is the form rememberServer stores. With the
    // bare name, a server remembered as cugsrv:3307 would not match and its remembered TLS options
    // would not be used.
    request.login = {arguments.cugHost, arguments.cugUser, *password, arguments.cugPort,
                     chooseTls(arguments.cugTls, last, cugHost)};
    request.month = *month;
    request.keepCopy = !arguments.noKeep;
    request.allowEmpty = arguments.allowEmpty;
    request.copyStamp = cugCopyStamp(std::chrono::system_clock::now());
    CliCugView view(arguments.cugHost);
    // The server is remembered only after a completed update, so a failed try with a wrong host or
    // user leaves the earlier defaults in place.
    if (updateCug(session().connection(), request, view).outcome != RunOutcome::Completed) return ExitFailed;
    // By now the table has been rebuilt, so a failure to store the server is reported on stderr
    // but does not change the exit code.
    const std::string notStored = rememberServer(ServerRole::Cug, {cugHost, arguments.cugUser, request.login.tls});
    if (!notStored.empty()) std::cerr << notStored << std::endl;
    return ExitOk;
}

struct UpdateFilterArguments {
    ServerOptions server;
    std::string type, file;
};

// The progress lines one a line on stdout, the failure's description on stderr.
// On a terminal the step of the last line stays live below it with its time.
class CliFilterView : public FilterUpdateView {
public:
    void clearProgress() override {}
    // The order matters: the live line is erased, the finished line is printed for good, and then
    // the same text is drawn again below it with a clock that starts at zero. Printing without the
    // erase would mix both on one screen row.
    void addProgressLine(const std::string& line) override {
        progress_.erase();
        std::cout << line << std::endl;
        progress_.step(line);
    }
    void showMessage(MessageIcon icon, const std::string&, const std::string& text) override {
        progress_.erase();
        // Success is the last progress line already.
        if (icon != MessageIcon::Information) std::cerr << text << std::endl;
    }

private:
    ProgressLine progress_;
};

// Type and file are checked before the connection is made, so a mistake in them returns ExitUsage
// without a sign-in. The view is created last, once the request is complete.
int runUpdateFilter(UpdateFilterArguments& arguments) {
    FilterUpdateRequest request;
    if (arguments.type == "general") {
        request.type = FilterType::General;
    } else if (arguments.type == "special") {
        request.type = FilterType::Special;
    } else {
        std::cerr << "--type: '" << arguments.type << "' is neither general nor special" << std::endl;
        return ExitUsage;
    }
    // The parser requires the argument to be there; that it is not empty is checked here, before
    // it is made into an absolute path.
    if (arguments.file.empty()) {
        std::cerr << kSelectInputFile << std::endl;
        return ExitUsage;
    }
    if (!connectSession(arguments.server)) return ExitFailed;
    // A relative name is resolved against the folder the command was started in, not against the
    // work folder that is set on the next line.
    request.inputFile = std::filesystem::absolute(arguments.file).string();
    request.workFolder = arguments.server.workDir;
    CliFilterView view;
    return updateFilter(session().connection(), request, view) == RunOutcome::Completed ? ExitOk : ExitFailed;
}

// One line per check: number, database, table, field and message, tab-separated.
class CliCheckView : public SystemCheckView {
public:
    void clearRows() override {}
    // A failed row is red on a terminal, as in the window; a script reads it plain.
    void addRow(const CheckRow& row) override {
        // Both conditions are needed: the escape codes would otherwise end up in the fields a
        // script reads from a pipe or file.
        bool red = row.failed && colour_;
        // The colour is reset before the line break, so that it does not run on into the next row.
        std::cout << (red ? "\033[31m" : "") << row.number << '\t' << row.database << '\t' << row.table << '\t'
                  << row.field << '\t' << row.message << (red ? "\033[0m" : "") << '\n';
    }
    // There is no button to enable here; the --repair flag decides in runCheckTables.
    void setRepairEnabled(bool) override {}
    void showMessage(MessageIcon icon, const std::string&, const std::string& text) override {
        (icon == MessageIcon::Critical ? std::cerr : std::cout) << text << std::endl;
    }

private:
    // Asked once, when the view is made, and of stdout, because that is where the rows go; stderr
    // being a terminal does not count.
    bool colour_ = ::isatty(STDOUT_FILENO) != 0;
};

int runCheckTables(ServerOptions& options, bool repair) {
    if (!connectSession(options)) return ExitFailed;
    CliCheckView view;
    SystemTablesCheck check(view);
    // The exit code follows the last check: a repair that could not mend everything
    // still shows its message but fails the command.
    bool allOk = check.check(session().connection());
    // With --repair the check still runs first, and the repair follows only when it found
    // something wrong. The repair's result then replaces the check's, so a full repair ends with
    // ExitOk although the first check failed.
    if (repair && !allOk) allOk = check.repair(session().connection());
    return allOk ? ExitOk : ExitFailed;
}

}  // namespace

// The parser writes into the argument structures while it parses, long after this function has
// returned. The callbacks therefore hold them by shared pointer, copied into the capture. exitCode
// is captured by reference and must outlive the parse, as the caller's local variable does.
void registerRefdataCommands(CLI::App& app, int& exitCode) {
    auto cug = std::make_shared<UpdateCugArguments>();
    CLI::App* updateCugCommand =
        app.add_subcommand("update-cug", "Rebuild cdrhome.cug for a month from the CUG server's cughome.cugnumbers");
    addServerOptions(*updateCugCommand, cug->server);
    updateCugCommand->add_option("--cug-host", cug->cugHost,
                                 "the CUG server, also as name:port (default: the one of the last update)");
    // Port 0 and numbers above 65535 are refused during parsing, before runUpdateCug is called.
    updateCugCommand->add_option("--cug-port", cug->cugPort, "the CUG server's port")->check(CLI::Range(1, 65535));
    updateCugCommand->add_option("--cug-user", cug->cugUser,
                                 "the CUG server's user (default: the last update's; password: TEVRA_CUG_PASSWORD)");
    addTlsOptions(*updateCugCommand, cug->cugTls, "cug", "the CUG server");
    // Parsing only sees to it that the month is given; its form is checked by runUpdateCug.
    updateCugCommand->add_option("--month", cug->month, "the CDR month, YYYY-MM")->required();
    updateCugCommand->add_flag("--no-keep", cug->noKeep, "drop the previous table instead of keeping it as cug_STAMP");
    updateCugCommand->add_flag("--allow-empty", cug->allowEmpty,
                               "let a month without members empty cdrhome.cug (refused otherwise)");
    updateCugCommand->callback([cug, &exitCode] { exitCode = runUpdateCug(*cug); });

    auto filter = std::make_shared<UpdateFilterArguments>();
    CLI::App* updateFilterCommand = app.add_subcommand(
        "update-filter", "Replace cdrhome.filter (general) or cdrhome.filter0 (special) from a fixed-width file");
    addServerOptions(*updateFilterCommand, filter->server);
    updateFilterCommand->add_option("--type", filter->type, "general or special")->required();
    updateFilterCommand->add_option("file", filter->file, "the filter file")->required();
    updateFilterCommand->callback([filter, &exitCode] { exitCode = runUpdateFilter(*filter); });

    auto checkOptions = std::make_shared<ServerOptions>();
    // A single flag gets a shared pointer too, for the same reason as the structures above: a
    // local bool would be gone when the parser sets it.
    auto repair = std::make_shared<bool>(false);
    CLI::App* checkTables =
        app.add_subcommand("check-tables", "Check the system tables; --repair mends what is missing");
    addServerOptions(*checkTables, *checkOptions);
    checkTables->add_flag("--repair", *repair, "create what is missing and rebuild tables that lack columns");
    checkTables->callback([checkOptions, repair, &exitCode] { exitCode = runCheckTables(*checkOptions, *repair); });
}

}  // namespace tevra::cli
