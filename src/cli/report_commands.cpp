// tevra special-services, tevra select-cdr.

#include "cli/cli.h"
#include "cli/output_target.h"
#include "cli/task_run_output.h"

#include "cdrtables/cdr_listing.h"
#include "cdrtables/special_services.h"
#include "platform/work_folder.h"
#include "session/db.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>

namespace tevra::cli {
namespace {

struct SpecialServicesArguments {
    ServerOptions server;
    std::string month, year;
    // No value means --tasks was not given, which leaves the rows' ticks as they are. That differs
    // from an empty text, which parseRows refuses.
    std::optional<std::string> tasks;
};

// The period and rows are settled before the connection, and the options must be complete before
// the pipeline is built from them. The outcome table is printed after the run however it ended, so
// a stopped or failed run still shows how far each row came.
int runSpecialServices(SpecialServicesArguments& arguments) {
    SpecialServicesOptions options;
    if (!choosePeriodAndTasks(arguments.month, arguments.year, arguments.tasks, options.period, options.tasks)) {
        return ExitUsage;
    }
    if (!connectSession(arguments.server)) return ExitFailed;
    options.workDir = arguments.server.workDir;
    CliRunnerView view;
    // The progress is read over a second connection, which needs the sign-in and the id of the
    // connection that runs the statements. It is set up before the run, because run() does not
    // return until the work is over.
    view.watchServer(session().signIn(), session().connection().connectionId());
    SpecialServicesPipeline pipeline(session().connection(), view, options);
    RunOutcome outcome = runStoppable(pipeline, session().connection());
    view.printOutcome(pipeline.tasks());
    // A run stopped with Ctrl-C did not do what was asked either.
    return outcome != RunOutcome::Completed || view.showedCritical() ? ExitFailed : ExitOk;
}

struct SelectCdrArguments {
    ServerOptions server;
    std::string exchange, number, months, output;
    bool allCalls = false;
};

// The month tables named by --months, in the order of the window's month list.
// Throws std::invalid_argument for a name that is no month table.
std::vector<MonthTable> chosenMonths(const std::string& text) {
    // Empty text gives no piece, hence an empty list and no throw. A trailing comma adds no piece
    // either, but the empty one in the middle of "jan09,,feb09" goes to parse like a name.
    std::vector<MonthTable> months;
    std::stringstream pieces(text);
    std::string name;
    while (std::getline(pieces, name, ',')) {
        std::optional<MonthTable> month = MonthTable::parse(name);
        if (!month) throw std::invalid_argument("--months: '" + name + "' is not a month table such as jan09");
        months.push_back(std::move(*month));
    }
    // Sorted after reading, so "feb09,jan09" and "jan09,feb09" ask for the same listing.
    sortByMonth(months);
    return months;
}

// The entry of cdrhome.exg whose exchange code is `code`. Prints why and gives
// nothing when there is none.
std::optional<ExchangeEntry> findExchange(DbConnection& connection, const std::string& code, int& exitCode) {
    // exitCode is written only on the paths that return nothing, so the caller may use it just
    // then. A failed query or an empty exchange table is the run's failure (ExitFailed); an
    // unknown code is a wrong argument (ExitUsage).
    std::vector<std::string> entries;
    try {
        entries = loadExchangeEntries(connection);
    } catch (const DbException& failure) {
        std::cerr << failure.what() << std::endl;
        exitCode = ExitFailed;
        return std::nullopt;
    }
    if (entries.empty()) {
        std::cerr << kNoExchanges << std::endl;
        exitCode = ExitFailed;
        return std::nullopt;
    }
    for (const std::string& entry : entries) {
        ExchangeEntry exchange = splitExchangeEntry(entry);
        // The codes are compared as text, so a leading zero counts. The first match is taken.
        if (exchange.code == code) return exchange;
    }
    std::cerr << "--exchange: '" << code << "' is not an exchange of cdrhome.exg" << std::endl;
    exitCode = ExitUsage;
    return std::nullopt;
}

// A path of this machine is taken as it stands; "c:\..." leads into the work folder.
std::string outputPath(const std::string& given) {
    if (given.empty()) return workPath(kDefaultListingPath).string();
    // A colon in second place marks a drive path, so a local file with a name like "a:b" also goes
    // to the work folder. The size is tested first, because "-" has no second character.
    bool onDrive = given.size() >= 2 && given[1] == ':';
    // "-" becomes /dev/stdout, which is absolute already and stays so. messageStream later
    // recognises it by the file it names, not by the dash.
    return onDrive ? workPath(given).string() : std::filesystem::absolute(outputPathOf(given)).string();
}

// The months can be checked without a server and come first; the exchange needs the connection,
// because its list is in the database. The number is passed on unchecked, and a refusal of it
// shows in the listing's result.
int runSelectCdr(SelectCdrArguments& arguments) {
    CdrListingRequest request;
    request.number = arguments.number;
    request.allCalls = arguments.allCalls;
    try {
        request.months = chosenMonths(arguments.months);
    } catch (const std::invalid_argument& bad) {
        std::cerr << bad.what() << std::endl;
        return ExitUsage;
    }
    if (!connectSession(arguments.server)) return ExitFailed;
    int exitCode = ExitOk;
    std::optional<ExchangeEntry> exchange = findExchange(session().connection(), arguments.exchange, exitCode);
    if (!exchange) return exitCode;
    request.exchange = *exchange;
    const std::string path = outputPath(arguments.output);
    ListingResult result = writeCdrListing(session().connection(), request, path);
    if (result.outcome != RunOutcome::Completed) {
        std::cerr << result.outcome.text() << std::endl;
        // A wrong number or no month is the command's arguments; the rest is the run's.
        return result.refused == ListingInput::None ? ExitFailed : ExitUsage;
    }
    // The name goes to stderr when the listing itself went to stdout, so a pipe receives nothing
    // but the listing.
    messageStream(path) << result.path << std::endl;
    if (result.missingMonths.empty()) return ExitOk;
    // The listing has been written and named by now, yet the command fails, so that a script
    // notices the months it lacks.
    std::cerr << missingMonthsMessage(result) << std::endl;
    return ExitFailed;
}

}  // namespace

// Each callback shares ownership of its arguments, which the parser fills after this function has
// returned. The code it stores in exitCode becomes the program's exit code when parsing ends
// without an exception.
void registerReportCommands(CLI::App& app, int& exitCode) {
    auto special = std::make_shared<SpecialServicesArguments>();
    CLI::App* ss = app.add_subcommand("special-services",
                                      "Mark the service numbers' calls and write the month's ISD and 1551 reports");
    addServerOptions(*ss, special->server);
    // Only the presence of month and year is enforced here; choosePeriodAndTasks checks their
    // values and prints the reason.
    ss->add_option("--month", special->month, "JAN to DEC")->required();
    ss->add_option("--year", special->year, "four digits")->required();
    ss->add_option("--tasks", special->tasks, "the rows to run, such as 1,3 (default: 1-3)");
    ss->callback([special, &exitCode] { exitCode = runSpecialServices(*special); });

    auto select = std::make_shared<SelectCdrArguments>();
    CLI::App* sel = app.add_subcommand("select-cdr", "List the calls of one directory number over chosen months");
    addServerOptions(*sel, select->server);
    sel->add_option("--exchange", select->exchange, "the exchange code of cdrhome.exg")->required();
    sel->add_option("--number", select->number, "the directory number without the area code")->required();
    sel->add_option("--months", select->months, "month tables in cdr, comma-separated, such as jan09,feb09")
        ->required();
    sel->add_flag("--all-calls", select->allCalls, "list every call (default: STD calls only)");
    sel->add_option("-o,--output", select->output,
                    "the report file, - for stdout (its name then on stderr; default: WORK/cdr.txt)");
    sel->callback([select, &exitCode] { exitCode = runSelectCdr(*select); });
}

}  // namespace tevra::cli
