// tevra audit: the month audit, its summary on stdout and its workbook.

#include "cli/cli.h"
#include "cli/interrupt.h"
#include "cli/output_target.h"
#include "cli/task_run_output.h"

#include "audit/audit_workbook.h"
#include "audit/month_audit.h"
#include "cdrtables/task_list.h"
#include "platform/workbook.h"
#include "session/cancel.h"
#include "session/statement_mode.h"

#include <atomic>
#include <filesystem>
#include <iostream>
#include <memory>

namespace tevra::cli {
namespace {

// Runs the month audit from the command line and turns its result into text, a workbook and an
// exit code. The period is checked before the sign-in, so a usage error costs no password prompt.
// The audit then works on two connections, the session's and a second one opened with the same
// sign-in, while an interrupt watch routes Ctrl-C to the view's stop flag. The summary is printed
// from the finished result, and the workbook is written last.
struct AuditArguments {
    ServerOptions server;
    std::string month, year, output;
};

// Ctrl-C stops the audit between statements and cancels the one that runs, on the
// session's connection (by the watch) and on the audit's second one (here).
class CliAuditView : public RunView {
public:
    CliAuditView(SignIn signIn, const DbConnection& second) : signIn_(std::move(signIn)), second_(second) {}
    // The audit shows no message of its own: its failure is its outcome's.
    void showMessage(MessageIcon, const std::string&, const std::string&) override {}
    bool stopRequested() const override { return stop_.load(); }
    void requestStop() {
        stop_.store(true);
        // The cancel's thread may outlive this view: it asks a flag of its own.
        cancelWhileRunning(signIn_, second_.connectionId(), [running = running] { return running->load(); });
    }
    // True while the audit runs.
    std::shared_ptr<std::atomic<bool>> running = std::make_shared<std::atomic<bool>>(true);

private:
    std::atomic<bool> stop_{false};
    SignIn signIn_;
    const DbConnection& second_;
};

int runAudit(AuditArguments& arguments) {
    AuditOptions options;
    TaskList noTasks;
    if (!choosePeriodAndTasks(arguments.month, arguments.year, std::nullopt, options.period, noTasks)) return ExitUsage;
    if (!workbookTargetAllowed(arguments.output)) return ExitUsage;
    if (!connectSession(arguments.server)) return ExitFailed;
    const std::filesystem::path work = arguments.server.workDir;
    options.ledgerFolder = (work / "extraction-ledger").string();
    AuditResult result;
    try {
        std::shared_ptr<DbConnection> second = openConnection(session().signIn());
        // The audit's statements are written for one mode, whatever the server's.
        StatementSqlMode sqlMode(session().connection());
        StatementSqlMode secondSqlMode(*second);
        CliAuditView view(session().signIn(), *second);
        InterruptWatch watch(session().signIn(), session().connection(), [&view] { view.requestStop(); });
        struct Ended {
            std::atomic<bool>& running;
            ~Ended() { running.store(false); }
        } ended{*view.running};
        result = runMonthAudit(session().connection(), options, view, second.get());
    } catch (const std::exception& error) {
        result.outcome = {RunOutcome::Failed, error.what()};
    }
    if (result.outcome != RunOutcome::Completed) {
        std::cerr << result.outcome.text() << std::endl;
        return ExitFailed;
    }
    const MonthAudit& audit = result.audit;
    std::string path =
        arguments.output.empty() ? (work / auditWorkbookName(audit)).string() : outputPathOf(arguments.output);
    std::ostream& messages = messageStream(path);
    for (const std::string& line : audit.summaryLines()) messages << line << '\n';
    try {
        writeAuditWorkbook(audit, path);
    } catch (const WorkbookError& error) {
        messages.flush();
        std::cerr << error.what() << std::endl;
        return ExitFailed;
    }
    messages << "Workbook: " << path << std::endl;
    return audit.found() ? ExitFailed : ExitOk;
}

}  // namespace

void registerAuditCommands(CLI::App& app, int& exitCode) {
    auto arguments = std::make_shared<AuditArguments>();
    CLI::App* audit =
        app.add_subcommand("audit",
                           "Audit a month: calls per exchange and day, missing days, duplicates, odd calls and files; "
                           "exit 0 when clean, 1 when something was found");
    audit->add_option("--month", arguments->month, "JAN .. DEC")->required();
    audit->add_option("--year", arguments->year, "the year, 2009")->required();
    audit->add_option("-o,--output", arguments->output,
                      "the workbook, - for stdout when that is no terminal (the summary then on stderr; "
                      "default: WORK/<table>_audit.xlsx)");
    addServerOptions(*audit, arguments->server);
    audit->callback([arguments, &exitCode] { exitCode = runAudit(*arguments); });
}

}  // namespace tevra::cli
