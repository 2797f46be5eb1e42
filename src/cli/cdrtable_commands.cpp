// tevra import, tevra make-cdr.

#include "cli/cli.h"

#include "cdrtables/cdr_table_pipeline.h"
#include "dbtools/import_text.h"
#include "session/db.h"

#include <atomic>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <memory>
#include <set>
#include <sstream>

namespace tevra::cli {
namespace {

// The CDR Table Maker on the command line: errors on stderr at once, the task list
// and then the information messages (the closing message last) on stdout.
class CliRunnerView : public RunnerView {
public:
    void rowChanged(int, const TaskRow&) override {}
    void showProgress(const std::string&, const std::string&) override {}
    void showMessage(MessageIcon icon, const std::string&, const std::string& text) override {
        if (icon == MessageIcon::Critical) {
            showedCritical_ = true;
            std::cerr << text << std::endl;
        } else {
            information_.push_back(text);
        }
    }
    // The command opens no viewer; it names the workbook instead.
    void openFile(const std::string& path) override { information_.push_back("CUG Report written to " + path); }

    void printOutcome(const TaskList& tasks) const {
        std::cout << "Row\tTask\tStatus\tStart Time\tDuration\n";
        for (int number = 1; number <= tasks.size(); ++number) {
            const TaskRow& row = tasks.row(number);
            std::cout << number << '\t' << row.caption << '\t' << row.status << '\t' << row.startTime << '\t'
                      << row.duration << '\n';
        }
        for (const std::string& text : information_) std::cout << text << '\n';
        std::cout.flush();
    }

    // A critical message means the month is not what was asked for, even when the run
    // then ends normally (the month's table already there, a CUG report not written).
    bool showedCritical() const { return showedCritical_; }

private:
    std::vector<std::string> information_;
    bool showedCritical_ = false;
};

// Ctrl-C asks the running pipeline to stop, as the window's Stop button does; a
// second Ctrl-C ends the program at once.
std::atomic<CdrTablePipeline*> runningPipeline{nullptr};

extern "C" void stopOnInterrupt(int) {
    if (CdrTablePipeline* pipeline = runningPipeline.load()) pipeline->requestStop();
    std::signal(SIGINT, SIG_DFL);
}

// A row number of digits only: "8x" or " 8" is no row. Throws on anything else.
int rowNumber(const std::string& text) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
        throw std::invalid_argument(text);
    }
    return std::stoi(text);
}

// "1-8,10" gives rows 1 to 8 and 10. Throws std::invalid_argument naming a bad piece.
std::set<int> parseRows(const std::string& text, int rowCount) {
    std::set<int> rows;
    std::stringstream pieces(text);
    std::string piece;
    while (std::getline(pieces, piece, ',')) {
        std::size_t dash = piece.find('-');
        int first = 0, last = 0;
        try {
            first = rowNumber(piece.substr(0, dash));
            last = dash == std::string::npos ? first : rowNumber(piece.substr(dash + 1));
        } catch (const std::exception&) {
            throw std::invalid_argument("--tasks: '" + piece + "' is not a row number or a range such as 1-8");
        }
        if (first < 1 || last > rowCount || first > last) {
            throw std::invalid_argument("--tasks: '" + piece + "' is outside the rows 1 to " + std::to_string(rowCount));
        }
        for (int row = first; row <= last; ++row) rows.insert(row);
    }
    return rows;
}

struct MakeCdrArguments {
    ServerOptions server;
    std::string month, year, dump = "STD Calls Only";
    std::optional<std::string> areaCodes, tasks;
    bool filteredOnly = false;
};

// The window's choices from the arguments; false (after a message) for bad ones.
bool chooseOptions(const MakeCdrArguments& arguments, CdrTableOptions& options) {
    options.period = {arguments.month, arguments.year};
    try {
        options.period.monthKey();
        if (arguments.tasks) {
            std::set<int> ticked = parseRows(*arguments.tasks, options.tasks.size());
            for (int row = 1; row <= options.tasks.size(); ++row) options.tasks.row(row).ticked = ticked.count(row) > 0;
        }
    } catch (const std::invalid_argument& bad) {
        std::cerr << bad.what() << std::endl;
        return false;
    }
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
    if (!chooseOptions(arguments, options)) return ExitUsage;
    if (!connectSession(arguments.server)) return ExitFailed;
    DbConnection& connection = session().connection();
    try {
        options.areaCodes = arguments.areaCodes ? *arguments.areaCodes : loadAreaCodes(connection);
    } catch (const DbException& failure) {
        std::cerr << failure.what() << std::endl;
        return ExitFailed;
    }
    options.workDir = arguments.server.workDir;
    options.dumpDir = arguments.server.dumpDir;
    // The run has a connection of its own, as it has in the window.
    std::shared_ptr<DbConnection> runConnection;
    try {
        runConnection = session().openConnection();
    } catch (const DbException& failure) {
        std::cerr << failure.what() << std::endl;
        return ExitFailed;
    }
    CliRunnerView view;
    CdrTablePipeline pipeline(*runConnection, view, options);
    runningPipeline = &pipeline;
    auto previous = std::signal(SIGINT, stopOnInterrupt);
    RunOutcome outcome = pipeline.run();
    std::signal(SIGINT, previous);
    runningPipeline = nullptr;
    view.printOutcome(pipeline.tasks());
    return outcome == RunOutcome::Failed || view.showedCritical() ? ExitFailed : ExitOk;
}

struct ImportArguments {
    ServerOptions server;
    std::string table, columns, file;
};

int runImport(ImportArguments& arguments) {
    TextImport import;
    if (!splitTableName(arguments.table, import.database, import.table)) return ExitUsage;
    if (!connectSession(arguments.server)) return ExitFailed;
    // A path of this machine is taken as it stands; only "c:\..." leads into the work folder.
    bool onDrive = arguments.file.size() >= 2 && arguments.file[1] == ':';
    import.path = onDrive ? arguments.file : std::filesystem::absolute(arguments.file).string();
    try {
        import.columns = arguments.columns.empty() ? tableColumns(session().connection(), import.database, import.table)
                                                   : splitColumns(arguments.columns);
        std::string warnings;
        std::cout << importedMessage(importTextFile(session().connection(), import, &warnings)) << std::endl;
        if (!warnings.empty()) std::cerr << warnings << std::endl;
    } catch (const std::exception& failure) {
        std::cerr << failure.what() << std::endl;
        return ExitFailed;
    }
    return ExitOk;
}

}  // namespace

void registerCdrTableCommands(CLI::App& app, int& exitCode) {
    auto importArguments = std::make_shared<ImportArguments>();
    CLI::App* import = app.add_subcommand("import", "Load a comma-separated text file into a table");
    addServerOptions(*import, importArguments->server);
    import->add_option("--table", importArguments->table, "DATABASE.TABLE to load into")->required();
    import->add_option("--columns", importArguments->columns,
                       "the columns the file's fields fill, in order (default: all columns of the table; an "
                       "extraction output fills raw.raw's first six and leaves exg empty)");
    import->add_option("file", importArguments->file, "the text file: fields separated by ',', lines by CR LF")
        ->required();
    import->callback([importArguments, &exitCode] { exitCode = runImport(*importArguments); });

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
