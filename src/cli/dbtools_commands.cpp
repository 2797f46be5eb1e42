// tevra import, tevra export, tevra query.

#include "cli/cli.h"
#include "cli/interrupt.h"
#include "cli/output_target.h"
#include "cli/progress_line.h"

#include "core/text.h"
#include "dbtools/data_export.h"
#include "dbtools/database_objects.h"
#include "dbtools/import_text.h"
#include "dbtools/statement_run.h"
#include "platform/whole_file.h"
#include "platform/work_folder.h"
#include "session/db.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string_view>

namespace tevra::cli {
namespace {

// Ctrl-C (the one watch, cli/interrupt.h) stops the export after the record being
// written, as Stop does in the window, and ends a statement it waits for. A message
// goes where the count goes (stdout, stderr when the file is stdout), a failure on
// stderr.
class CliExportView : public ExportView {
public:
    CliExportView(const std::string& what, std::ostream& messages) : messages_(messages) { progress_.step(what); }
    // Live on a terminal only.
    void setProgress(int percent) override { progress_.detail(std::to_string(percent) + " %"); }
    void showMessage(MessageIcon icon, const std::string&, const std::string& text) override {
        progress_.erase();
        (icon == MessageIcon::Critical ? std::cerr : messages_) << text << std::endl;
    }
    bool stopRequested() const override { return stop_.load(); }
    void requestStop() { stop_ = true; }
    void done() { progress_.erase(); }

private:
    std::ostream& messages_;
    ProgressLine progress_;
    std::atomic<bool> stop_{false};
};

// What import and export share: the server, the table and the columns the file's
// fields stand for.
struct TableArguments {
    ServerOptions server;
    std::string table, columns;

    // --table DATABASE.TABLE and --columns, with the command's own help.
    void addOptions(CLI::App& command, const char* tableHelp, const char* columnsHelp) {
        addServerOptions(command, server);
        command.add_option("--table", table, tableHelp)->required();
        command.add_option("--columns", columns, columnsHelp);
    }
    // --table split into database and table. Prints why and returns false when one of
    // the two is missing.
    bool splitTable(std::string& database, std::string& tableName) const {
        return splitTableName(table, database, tableName);
    }
    // The pieces of --columns, or without it every column of the table in its order.
    // Throws DbException.
    std::vector<std::string> chosenColumns(DbConnection& connection, const std::string& database,
                                           const std::string& tableName) const {
        return columns.empty() ? tableColumns(connection, database, tableName) : splitColumns(columns);
    }
};

struct ExportArguments : TableArguments {
    std::string output;
    bool csv = false, csvQuoted = false;
};

int runExport(ExportArguments& arguments) {
    DataExport request;
    if (!arguments.splitTable(request.database, request.table)) return ExitUsage;
    // Any table can be exported; the system databases are not needed.
    arguments.server.hintSetup = false;
    if (!connectSession(arguments.server)) return ExitFailed;
    request.format = arguments.csvQuoted ? ExportFormat::QuotedCsv
                     : arguments.csv     ? ExportFormat::Csv
                                         : ExportFormat::FixedWidth;
    // A path of this machine is taken as it stands; the default is the window's.
    request.path = arguments.output.empty() ? workPath("c:\\dataexport.txt").string()
                                            : std::filesystem::absolute(outputPathOf(arguments.output)).string();
    std::ostream& messages = messageStream(request.path);
    CliExportView view("Exporting " + arguments.table + " to " + request.path, messages);
    DbConnection& connection = session().connection();
    InterruptWatch interrupt(session().signIn(), connection, [&view] { view.requestStop(); });
    int code = ExitOk;
    try {
        request.columns = arguments.chosenColumns(connection, request.database, request.table);
        ExportResult result = exportData(connection, request, view);
        view.done();
        messages << exportedMessage(result.records) << std::endl;
        for (const std::string& line : cutMessages(result)) std::cerr << line << std::endl;
        if (result.outcome == RunOutcome::Cancelled) {
            std::cerr << "Export stopped: " << request.path << " holds the first " << result.records << " records"
                      << std::endl;
            code = ExitFailed;
        }
    } catch (const std::exception& failure) {
        view.done();
        std::cerr << failure.what() << std::endl;
        code = ExitFailed;
    }
    return code;
}

struct ImportArguments : TableArguments {
    std::string file;
    bool again = false, csvQuoted = false;
};

int runImport(ImportArguments& arguments) {
    TextImport import;
    if (!arguments.splitTable(import.database, import.table)) return ExitUsage;
    if (arguments.file.empty()) {
        std::cerr << "Please Select Input Text File" << std::endl;
        return ExitUsage;
    }
    // A path of this machine is taken as it stands; only "c:\..." leads into the work folder.
    bool onDrive = arguments.file.size() >= 2 && arguments.file[1] == ':';
    std::error_code noFolder;
    import.path = onDrive ? arguments.file : std::filesystem::absolute(arguments.file, noFolder).string();
    if (noFolder) {
        std::cerr << "Cannot find the file " << arguments.file << " from the working folder: " << noFolder.message()
                  << std::endl;
        return ExitFailed;
    }
    import.again = arguments.again;
    import.form = arguments.csvQuoted ? CsvForm::Quoted : CsvForm::Escaped;
    if (!connectSession(arguments.server)) return ExitFailed;
    try {
        import.columns = arguments.chosenColumns(session().connection(), import.database, import.table);
        ImportResult result;
        {
            ProgressLine progress;
            progress.step("Importing " + arguments.file + " into " + arguments.table);
            InterruptWatch watch(session().signIn(), session().connection());
            result = importTextFile(session().connection(), import);
        }
        if (result.outcome != RunOutcome::Completed) {
            std::cerr << result.outcome.text() << std::endl;
            return ExitFailed;
        }
        std::cout << importedMessage(result.records) << '\n' << lineEndMessage(result.lineEnd) << std::endl;
        if (!result.warnings.empty()) std::cerr << result.warnings << std::endl;
    } catch (const std::exception& failure) {
        std::cerr << failure.what() << std::endl;
        return ExitFailed;
    }
    return ExitOk;
}

// The grid goes out through a buffer of its own: a result of millions of rows is
// written in large pieces, each cell copied once.
class GridOutput {
public:
    // Tabs, line breaks, backslashes and NUL bytes inside a value are escaped with a
    // backslash, as the mariadb client's batch mode does, so that every row stays one
    // line of the grid.
    void text(std::string_view value) {
        if (value.find_first_of(kSpecial) == std::string_view::npos) {
            buffer_.append(value);
        } else {
            for (char c : value) escape(c);
        }
        if (buffer_.size() >= kFlushAt) flush();
    }
    void put(char c) { buffer_ += c; }
    // Throws FileWriteError when stdout takes no more (a full disk): the rows not
    // written are not read either.
    void flush() {
        const bool written =
            buffer_.empty() || std::fwrite(buffer_.data(), 1, buffer_.size(), stdout) == buffer_.size();
        buffer_.clear();
        if (!written || std::fflush(stdout) != 0)
            throw FileWriteError("Cannot write", "standard output", errorText(errno));
    }

private:
    static constexpr std::string_view kSpecial{"\t\n\r\\\0", 5};
    static constexpr std::size_t kFlushAt = 1 << 16;

    void escape(char c) {
        switch (c) {
        case '\t':
            buffer_ += "\\t";
            break;
        case '\n':
            buffer_ += "\\n";
            break;
        case '\r':
            buffer_ += "\\r";
            break;
        case '\\':
            buffer_ += "\\\\";
            break;
        case '\0':
            buffer_ += "\\0";
            break;
        default:
            buffer_ += c;
        }
    }

    std::string buffer_;
};

// The statement's face: the rows as a tab-separated grid under a line of column names
// (escaped like cells: "select 1 as `a<TAB>b`" keeps its header one line); a message
// on stderr, so that stdout holds the grid alone.
class GridView : public StatementView {
public:
    explicit GridView(GridOutput& out) : out_(out) {}

    void resultStarts(const std::vector<std::string>& fieldNames, const std::vector<bool>&) override {
        hasColumns_ = !fieldNames.empty();
        if (!hasColumns_) return;
        for (std::size_t i = 0; i < fieldNames.size(); ++i) {
            if (i) out_.put('\t');
            out_.text(fieldNames[i]);
        }
        out_.put('\n');
    }
    void rowsArrived(ResultRows&& rows) override {
        for (std::size_t row = 0; row < rows.rowCount(); ++row) {
            for (std::size_t i = 0; i < rows.columnCount(); ++i) {
                if (i) out_.put('\t');
                out_.text(rows.cell(row, i).value_or("NULL"));
            }
            out_.put('\n');
        }
    }
    void showMessage(MessageIcon, const std::string&, const std::string& text) override {
        std::cerr << text << std::endl;
    }
    bool hasColumns() const { return hasColumns_; }

private:
    GridOutput& out_;
    bool hasColumns_ = false;
};

// The rows are printed as the server sends them: a result of millions of rows costs
// the memory of a batch of rows, and a failure part-way ends the grid with the
// server's message. Emptying or dropping raw.raw or a month table first settles what
// a killed run left beside it, as the query window does.
int runQuery(ServerOptions& options, const std::string& statement) {
    if (!connectSession(options)) return ExitFailed;
    InterruptWatch watch(session().signIn(), session().connection());
    GridOutput out;
    GridView grid(out);
    try {
        StatementResult result = runTypedStatement(session().connection(), statement, "", grid);
        if (result.outcome != RunOutcome::Completed) {
            try {
                out.flush();
            } catch (const FileWriteError&) {
                // The server's message says what ended the grid.
            }
            std::cerr << result.outcome.text() << std::endl;
            return ExitFailed;
        }
        if (!grid.hasColumns()) {
            const long long n = result.affectedRows;
            std::cout << n << (n == 1 ? " row affected" : " rows affected") << std::endl;
        }
        out.flush();
    } catch (const std::exception& failure) {
        // The settling's statements (DbException), or stdout that takes no more.
        std::cerr << failure.what() << std::endl;
        return ExitFailed;
    }
    return ExitOk;
}

}  // namespace

void registerDbToolsCommands(CLI::App& app, int& exitCode) {
    auto importArguments = std::make_shared<ImportArguments>();
    CLI::App* importCommand = app.add_subcommand("import", "Load a comma-separated text file into a table");
    importArguments->addOptions(*importCommand, "DATABASE.TABLE to load into",
                                "the columns the file's fields fill, in order (default: all columns of the table; an "
                                "extraction output fills raw.raw's first six and leaves exg empty)");
    importCommand
        ->add_option("file", importArguments->file,
                     "the text file: fields separated by ',', lines ending in CR LF or LF, special characters "
                     "after a backslash and NULL as \\N (as export --csv and the server's INTO OUTFILE write them)")
        ->required();
    importCommand->add_flag("--csv-quoted", importArguments->csvQuoted,
                            "the fields are RFC 4180 quoted, NULL the bare word NULL (as export --csv-quoted writes "
                            "them)");
    importCommand->add_flag(
        "--again", importArguments->again,
        "import into raw.raw a file whose content was imported before (its rows are then in twice)");
    importCommand->callback([importArguments, &exitCode] { exitCode = runImport(*importArguments); });

    auto arguments = std::make_shared<ExportArguments>();
    CLI::App* command = app.add_subcommand("export", "Write the columns of a table into a text file");
    arguments->addOptions(*command, "DATABASE.TABLE to export",
                          "the columns to write, in the file's order (default: all columns of the table)");
    CLI::Option* csv =
        command->add_flag("--csv", arguments->csv,
                          "comma-separated values as the server's INTO OUTFILE writes them, read back by tevra "
                          "import: NULL as \\N, a backslash, comma, CR, LF or NUL after a backslash (default: "
                          "fixed-width columns from the column types)");
    command
        ->add_flag("--csv-quoted", arguments->csvQuoted,
                   "comma-separated values for spreadsheets (RFC 4180): values with a comma, quote or line break "
                   "in double quotes, NULL as the bare word NULL; tevra import --csv-quoted reads them back")
        ->excludes(csv);
    command->add_option("-o,--output", arguments->output,
                        "the text file, - for stdout (the count then on stderr; default: WORK/dataexport.txt)");
    command->callback([arguments, &exitCode] { exitCode = runExport(*arguments); });

    auto queryOptions = std::make_shared<ServerOptions>();
    auto statement = std::make_shared<std::string>();
    CLI::App* query = app.add_subcommand("query", "Run one statement; rows as a tab-separated grid");
    addServerOptions(*query, *queryOptions);
    query->add_option("statement", *statement, "the statement")->required();
    query->callback([queryOptions, statement, &exitCode] { exitCode = runQuery(*queryOptions, *statement); });
}

}  // namespace tevra::cli
