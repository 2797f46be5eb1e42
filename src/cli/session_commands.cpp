// tevra setup.

#include "cli/cli.h"

#include "schema/first_time_setup.h"

#include <iostream>
#include <memory>

namespace tevra::cli {
namespace {

int runSetup(ServerOptions& options) {
    // Has to be set before connectSession, which is handed these options.
    options.hintSetup = false;
    if (!connectSession(options)) return ExitFailed;
    CliSessionView view;
    // The outcome is read from the view afterwards, not from this call.
    runFirstTimeSetup(session(), view);
    return view.failed() ? ExitFailed : ExitOk;
}

}  // namespace

void registerSessionCommands(CLI::App& app, int& exitCode) {
    // Shared with the callback, because the options bound to it are filled after this function has
    // returned.
    auto setupOptions = std::make_shared<ServerOptions>();
    CLI::App* setup = app.add_subcommand("setup", "Create the system databases and their basic tables");
    addServerOptions(*setup, *setupOptions);
    setup->callback([setupOptions, &exitCode] { exitCode = runSetup(*setupOptions); });
}

}  // namespace tevra::cli
