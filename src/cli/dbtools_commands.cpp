// tevra export.

#include "cli/cli.h"
#include "cli/progress_line.h"

#include "dbtools/data_export.h"
#include "dbtools/import_text.h"
#include "platform/work_folder.h"
#include "session/db.h"

#include <atomic>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <memory>

namespace tevra::cli {
namespace {

// Ctrl-C stops the export after the record being written, as Stop does in the window;
// a second Ctrl-C ends the program at once.
std::atomic<bool> stopRequested{false};

extern "C" void stopExportOnInterrupt(int) {
    stopRequested = true;
    std::signal(SIGINT, SIG_DFL);
}

class CliExportView : public ExportView {
public:
    explicit CliExportView(const std::string& what) { progress_.step(what); }
    // Live on a terminal only.
    void showProgress(int percent) override { progress_.detail(std::to_string(percent) + " %"); }
    bool stopRequested() override { return cli::stopRequested.load(); }
    void done() { progress_.erase(); }

private:
    ProgressLine progress_;
};

struct ExportArguments {
    ServerOptions server;
    std::string table, columns, output;
    bool csv = false;
};

int runExport(ExportArguments& arguments) {
    DataExport request;
    if (!splitTableName(arguments.table, request.database, request.table)) return ExitUsage;
    // Any table can be exported; the system databases are not needed.
    arguments.server.hintSetup = false;
    if (!connectSession(arguments.server)) return ExitFailed;
    request.format = arguments.csv ? ExportFormat::Csv : ExportFormat::FixedWidth;
    // A path of this machine is taken as it stands; the default is the window's.
    request.path = arguments.output.empty() ? workPath("c:\\dataexport.txt").string()
                                            : std::filesystem::absolute(arguments.output).string();
    CliExportView view("Exporting " + arguments.table + " to " + request.path);
    auto previous = std::signal(SIGINT, stopExportOnInterrupt);
    int code = ExitOk;
    try {
        DbConnection& connection = session().connection();
        request.columns = arguments.columns.empty() ? tableColumns(connection, request.database, request.table)
                                                    : splitColumns(arguments.columns);
        ExportOutcome outcome = exportData(connection, request, view);
        view.done();
        std::cout << exportedMessage(outcome.records) << std::endl;
        for (const std::string& line : cutMessages(outcome)) std::cerr << line << std::endl;
        if (outcome.stopped) {
            std::cerr << "Export stopped: " << request.path << " holds the first " << outcome.records << " records"
                      << std::endl;
            code = ExitFailed;
        }
    } catch (const std::exception& failure) {
        view.done();
        std::cerr << failure.what() << std::endl;
        code = ExitFailed;
    }
    std::signal(SIGINT, previous);
    return code;
}

}  // namespace

void registerDbToolsCommands(CLI::App& app, int& exitCode) {
    auto arguments = std::make_shared<ExportArguments>();
    CLI::App* command = app.add_subcommand("export", "Write the columns of a table into a text file");
    addServerOptions(*command, arguments->server);
    command->add_option("--table", arguments->table, "DATABASE.TABLE to export")->required();
    command->add_option("--columns", arguments->columns,
                        "the columns to write, in the file's order (default: all columns of the table)");
    command->add_flag("--csv", arguments->csv,
                      "comma-separated values (default: fixed-width columns from the column types)");
    command->add_option("-o,--output", arguments->output, "the text file (default: WORK/dataexport.txt)");
    command->callback([arguments, &exitCode] { exitCode = runExport(*arguments); });
}

}  // namespace tevra::cli
