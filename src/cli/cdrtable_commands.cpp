// tevra make-cdr.

#include "cli/cli.h"
#include "cli/interrupt.h"
#include "cli/progress_line.h"
#include "cli/task_run_output.h"

#include "cdrtables/cdr_table_pipeline.h"
#include "platform/settings.h"
#include "session/db.h"

#include <iostream>
#include <memory>
#include <sstream>

namespace tevra::cli {
namespace {

// Builds the month's CDR table from the command line with the pipeline that the window uses. The
// arguments become a CdrTableOptions, checked before the sign-in. The session's connection then
// serves only to look up area codes, and a second connection carries the run. A view follows the
// run and remembers whether a critical message was shown, which together with the outcome decides
// the exit code.
struct MakeCdrArguments {
    ServerOptions server;
    std::string month, year, dump = "STD Calls Only";
    // Optional, so that "not given" stays apart from a value: without area codes they are read
    // from the server, and without tasks the default rows apply.
    std::optional<std::string> areaCodes, tasks;
    bool filteredOnly = false;
};

// The window's choices from the arguments; false (after a message) for bad ones.
bool chooseOptions(const MakeCdrArguments& arguments, CdrTableOptions& options) {
    // Checks month, year and rows together and fills both the period and the tasks of the options.
    if (!choosePeriodAndTasks(arguments.month, arguments.year, arguments.tasks, options.period, options.tasks)) {
        return false;
    }
    // The preset text of --dump passes through the same conversion as a typed one, so no separate
    // default is needed here.
    std::optional<DumpChoice> dump = dumpChoiceFromText(arguments.dump);
    if (!dump) {
        std::cerr << "--dump: '" << arguments.dump << "' is none of \"STD Calls Only\", \"STD and '9' Level Calls\", "
                  << "\"All Calls\"" << std::endl;
        return false;
    }
    options.dump = *dump;
    options.dumpFilteredOnly = arguments.filteredOnly;
    return true;
}

int runMakeCdr(MakeCdrArguments& arguments) {
    CdrTableOptions options;
    // Ahead of the sign-in: a bad argument ends with exit code 2 before a password is asked for.
    if (!chooseOptions(arguments, options)) return ExitUsage;
    if (!connectSession(arguments.server)) return ExitFailed;
    DbConnection& connection = session().connection();
    try {
        // A given list is taken without a query. The lookup needs the session's connection, so
        // this step has to follow connectSession.
        options.areaCodes = arguments.areaCodes ? *arguments.areaCodes : loadAreaCodes(connection);
    } catch (const DbException& failure) {
        std::cerr << failure.what() << std::endl;
        return ExitFailed;
    }
    // Holds the resolved folder by now, since connectSession writes it back into the arguments.
    options.workDir = arguments.server.workDir;
    // Unset here and in the settings, the run takes the server's own folder.
    options.dumpDir = arguments.server.dumpDir.empty() ? dumpFolderSetting() : arguments.server.dumpDir;
    // The run has a connection of its own, as it has in the window.
    std::shared_ptr<DbConnection> runConnection;
    try {
        runConnection = session().openConnection();
    } catch (const DbException& failure) {
        std::cerr << failure.what() << std::endl;
        return ExitFailed;
    }
    // Declared before the pipeline, which works with it, and so destroyed after it.
    CliRunnerView view;
    view.watchServer(session().signIn(), runConnection->connectionId());
    CdrTablePipeline pipeline(*runConnection, view, options);
    // Returns when the run has ended, so the lines below see the final state of the tasks.
    RunOutcome outcome = runStoppable(pipeline, *runConnection);
    // Printed whatever the outcome, so a stopped or failed run also shows how far its tasks came.
    view.printOutcome(pipeline.tasks());
    // A run stopped with Ctrl-C did not do what was asked either.
    return outcome != RunOutcome::Completed || view.showedCritical() ? ExitFailed : ExitOk;
}

}  // namespace

void registerCdrTableCommands(CLI::App& app, int& exitCode) {
    // The callback holds a share of these arguments, which keeps them alive until the command line
    // has been parsed.
    auto makeArguments = std::make_shared<MakeCdrArguments>();
    CLI::App* make = app.add_subcommand("make-cdr", "Build and process the month's CDR table from raw.raw");
    addServerOptions(*make, makeArguments->server);
    make->add_option("--month", makeArguments->month, "JAN to DEC")->required();
    make->add_option("--year", makeArguments->year, "four digits")->required();
    make->add_option("--area-codes", makeArguments->areaCodes,
                     "the 3 digit area codes, comma-separated (default: those of cdrhome.exg)");
    make->add_option("--tasks", makeArguments->tasks, "the rows to run, such as 1-8,10 (default: all but 9 and 11)");
    make->add_option("--dump", makeArguments->dump, "\"STD Calls Only\", \"STD and '9' Level Calls\" or \"All Calls\"");
    make->add_flag("--filtered-only", makeArguments->filteredOnly, "dump the monthly and bimonthly cycles apart");
    make->callback([makeArguments, &exitCode] { exitCode = runMakeCdr(*makeArguments); });
}

}  // namespace tevra::cli
