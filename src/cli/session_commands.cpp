// tevra setup, tevra check-tables, tevra query.

#include "cli/cli.h"
#include "cli/interrupt.h"

#include "refdata/system_tables_check.h"
#include "schema/first_time_setup.h"

#include <iostream>
#include <memory>

namespace tevra::cli {
namespace {

// Tabs, line breaks and backslashes inside a value are escaped with a backslash, as
// the mysql client's batch mode does, so that every row stays one line of the grid.
std::string gridText(const std::string& text) {
    std::string cell;
    for (char c : text) {
        switch (c) {
        case '\t':
            cell += "\\t";
            break;
        case '\n':
            cell += "\\n";
            break;
        case '\r':
            cell += "\\r";
            break;
        case '\\':
            cell += "\\\\";
            break;
        default:
            cell += c;
        }
    }
    return cell;
}

std::string gridCell(const DbField& field) { return field.isNull() ? "NULL" : gridText(field.text()); }

// Column names are escaped like cells: "select 1 as `a<TAB>b`" keeps its header one line.
void printGrid(DbRecordset& rs) {
    const auto& names = rs.fieldNames();
    for (std::size_t i = 0; i < names.size(); ++i) std::cout << (i ? "\t" : "") << gridText(names[i]);
    std::cout << '\n';
    for (; !rs.eof(); rs.moveNext()) {
        for (int i = 0; i < rs.fieldCount(); ++i) std::cout << (i ? "\t" : "") << gridCell(rs.field(i));
        std::cout << '\n';
    }
}

// The rows are printed as the server sends them: a result of millions of rows costs
// the memory of one row, and a failure part-way ends the grid with the server's message.
int runQuery(ServerOptions& options, const std::string& statement) {
    if (!connectSession(options)) return ExitFailed;
    InterruptWatch watch(session().signIn(), session().connection());
    DbRecordset& rs = session().recordset();
    try {
        rs.open(statement, nullptr, DbFetch::Stream);
        if (rs.fieldCount() > 0) {
            printGrid(rs);
        } else {
            int n = rs.affectedRows();
            std::cout << n << (n == 1 ? " row affected" : " rows affected") << std::endl;
        }
    } catch (const DbException& e) {
        std::cout.flush();
        std::cerr << e.what() << std::endl;
        return ExitFailed;
    }
    rs.close();
    return ExitOk;
}

int runSetup(ServerOptions& options) {
    options.hintSetup = false;
    if (!connectSession(options)) return ExitFailed;
    CliSessionView view;
    runFirstTimeSetup(session(), view);
    return view.failed() ? ExitFailed : ExitOk;
}

// One line per check: number, database, table, field and message, tab-separated.
class CliCheckView : public SystemCheckView {
public:
    void clearRows() override {}
    void addRow(const CheckRow& row) override {
        std::cout << row.number << '\t' << row.database << '\t' << row.table << '\t' << row.field << '\t' << row.message
                  << '\n';
    }
    void setRepairEnabled(bool) override {}
    void showMessage(std::optional<MessageIcon> icon, const std::string& text) override {
        (icon == MessageIcon::Critical ? std::cerr : std::cout) << text << std::endl;
    }
};

int runCheckTables(ServerOptions& options, bool repair) {
    if (!connectSession(options)) return ExitFailed;
    CliCheckView view;
    SystemTablesCheck check(view);
    // The exit code follows the last check: a repair that could not mend everything
    // still shows its message but fails the command.
    bool allOk = check.check(session().connection());
    if (repair && !allOk) allOk = check.repair(session().connection());
    return allOk ? ExitOk : ExitFailed;
}

}  // namespace

void registerSessionCommands(CLI::App& app, int& exitCode) {
    auto setupOptions = std::make_shared<ServerOptions>();
    CLI::App* setup = app.add_subcommand("setup", "Create the system databases and their basic tables");
    addServerOptions(*setup, *setupOptions);
    setup->callback([setupOptions, &exitCode] { exitCode = runSetup(*setupOptions); });

    auto checkOptions = std::make_shared<ServerOptions>();
    auto repair = std::make_shared<bool>(false);
    CLI::App* checkTables =
        app.add_subcommand("check-tables", "Check the system tables; --repair mends what is missing");
    addServerOptions(*checkTables, *checkOptions);
    checkTables->add_flag("--repair", *repair, "create what is missing and rebuild tables that lack columns");
    checkTables->callback([checkOptions, repair, &exitCode] { exitCode = runCheckTables(*checkOptions, *repair); });

    auto queryOptions = std::make_shared<ServerOptions>();
    auto statement = std::make_shared<std::string>();
    CLI::App* query = app.add_subcommand("query", "Run one statement; rows as a tab-separated grid");
    addServerOptions(*query, *queryOptions);
    query->add_option("statement", *statement, "the statement")->required();
    query->callback([queryOptions, statement, &exitCode] { exitCode = runQuery(*queryOptions, *statement); });
}

}  // namespace tevra::cli
