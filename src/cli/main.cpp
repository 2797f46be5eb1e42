#include "cli/cli.h"

#include "core/text.h"
#include "session/cancel.h"

#include <mysql.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>
#include <utility>

namespace {

int run(int argc, char** argv) {
    CLI::App app{"Tevra: call data records from the exchanges to the month's CDR table"};
    app.require_subcommand(1);
    app.set_version_flag("--version", "tevra " TEVRA_VERSION);
    int exitCode = tevra::cli::ExitOk;
    tevra::cli::registerSessionCommands(app, exitCode);
    tevra::cli::registerExtractionCommands(app, exitCode);
    tevra::cli::registerCdrTableCommands(app, exitCode);
    tevra::cli::registerReportCommands(app, exitCode);
    tevra::cli::registerDbToolsCommands(app, exitCode);
    tevra::cli::registerRefdataCommands(app, exitCode);
    tevra::cli::registerAuditCommands(app, exitCode);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // A first word that is no option and no command is most likely a mistyped command.
        const std::string first = argc > 1 ? argv[1] : "-";
        const auto named = [&first](const CLI::App* command) { return command->check_name(first); };
        if (first[0] != '-' && std::as_const(app).get_subcommands(named).empty()) {
            std::cerr << "tevra: no command '" << first << "'; tevra --help lists the commands" << std::endl;
            return tevra::cli::ExitUsage;
        }
        int code = app.exit(e);
        return code == 0 ? 0 : tevra::cli::ExitUsage;
    } catch (const std::exception& e) {
        // Each command reports its own failures; anything that still gets here is
        // reported the same way instead of aborting the program.
        std::cerr << e.what() << std::endl;
        return tevra::cli::ExitFailed;
    }
    return exitCode;
}

// Lines that did not reach stdout (a full disk) make a failure of a command that
// went well otherwise.
int checkStandardOutput(int code) {
    errno = 0;
    std::cout.flush();
    if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0 && !std::cout.fail()) return code;
    std::cerr << "Cannot write standard output: "
              << (errno != 0 ? tevra::errorText(errno) : "not every line reached it") << std::endl;
    return code == tevra::cli::ExitOk ? tevra::cli::ExitFailed : code;
}

// A command whose reader has gone, as in `tevra query ... | head`, ends quietly on
// SIGPIPE as cat does. The client library ignores the signal for its sockets, whose
// failures it reports itself: the signal ends the program only when it is stdout that
// has lost its reader (a pipe's write end then polls as an error).
extern "C" void endWhenStdoutIsGone(int) {
    pollfd out{STDOUT_FILENO, 0, 0};
    if (::poll(&out, 1, 0) == 1 && (out.revents & (POLLERR | POLLHUP)) != 0) {
        std::signal(SIGPIPE, SIG_DFL);
        std::raise(SIGPIPE);
    }
}

}  // namespace

// Setting up the commands can fail too (no memory): that is reported like any failure.
// A cancel request that a Ctrl-C sent and the server has not yet answered is waited
// for before the program ends: still inside the client library, it would race the
// library's clean-up at exit.
int main(int argc, char** argv) {
    mysql_library_init(0, nullptr, nullptr);
    struct sigaction brokenPipe {};
    brokenPipe.sa_handler = endWhenStdoutIsGone;
    brokenPipe.sa_flags = SA_RESTART;
    sigemptyset(&brokenPipe.sa_mask);
    ::sigaction(SIGPIPE, &brokenPipe, nullptr);
    int code = tevra::cli::ExitFailed;
    try {
        code = checkStandardOutput(run(argc, argv));
    } catch (const std::exception& e) {
        std::cerr << e.what() << std::endl;
    } catch (...) {
        std::cerr << "tevra: unknown failure" << std::endl;
    }
    tevra::waitForCancelRequests(tevra::kCancelRequestsAtExit);
    return code;
}
