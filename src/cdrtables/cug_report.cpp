#include "cdrtables/cug_report.h"

#include "platform/workbook.h"
#include "session/db.h"

#include <filesystem>
#include <stdexcept>
#include <vector>

namespace tevra {

namespace {

// The heading colour: 16761192 as the spreadsheet program's BGR number.
constexpr long kHeadingColour = 16761192;
constexpr double kReportFontSize = 8;
constexpr int kBlackColourIndex = 1;

// Each field must match a column or alias of the sheet's query, because cells are looked up by
// that name. The order of a layout is the order of the sheet's columns.
struct ReportColumn {
    const char* heading;
    const char* field;  // nullptr: the running number
    bool number;
};

// The running number has to stay first: fillSheet writes column 1 itself and looks up fields from
// the second entry on, where a nullptr name would reach the recordset.
const std::vector<ReportColumn> kCentrexColumns{
    {"Sl.No", nullptr, true},   {"EXCHANGE", "exg", false}, {"DIRECTORY NUMBER", "calling_id", false},
    {"CUG ID", "cugid", false}, {"RECORDS", "cnt", true},   {"DURATION", "duration", true},
    {"UNITS", "units", true}};
const std::vector<ReportColumn> kBusinessGroupColumns{
    {"Sl.No", nullptr, true}, {"EXCHANGE", "exg", false},     {"DIRECTORY NUMBER", "calling_id", false},
    {"RECORDS", "cnt", true}, {"DURATION", "duration", true}, {"UNITS", "units", true}};

// A number with marked calls in two groups gets two rows here, one per cugid. Only exg is ordered,
// so the order of numbers within an exchange is left to the server.
std::string centrexQuery(const std::string& table) {
    return "select exg,calling_id,cugid,count(*) as cnt,sum(duration) as duration, sum(units) as units from " + table +
           " where cug ='CX' group by exg,calling_id,cugid order by exg";
}

// Without cugid in the grouping, a number's calls in all its business groups add up to one row,
// which is why this layout has no CUG ID column.
std::string businessGroupQuery(const std::string& table) {
    return "select exg,calling_id,count(*) as cnt,sum(duration) as duration, sum(units) as units from " + table +
           " where cug ='BG' group by exg,calling_id order by exg";
}

void writeValue(Worksheet& sheet, int row, int column, const ReportColumn& layout, const DbField& field) {
    // A sum over nothing but NULLs is itself NULL, and std::stod throws on text that holds no
    // number, so NULL takes the text branch.
    if (layout.number && !field.isNull()) {
        sheet.setCell(row, column, std::stod(field.text()));
    } else {
        sheet.setCell(row, column, field.text());
    }
}

// Headings in row 1, result row n in sheet row n + 1 with n in column A, then the
// sheet's format. The running number has no limit of its own.
void fillSheet(Worksheet& sheet, const std::vector<ReportColumn>& columns, const std::string& query,
               DbConnection& connection) {
    for (std::size_t i = 0; i < columns.size(); ++i) sheet.setCell(1, static_cast<int>(i) + 1, columns[i].heading);
    DbRecordset rows;
    rows.open(query, &connection);
    for (int n = 1; !rows.eof(); ++n, rows.moveNext()) {
        sheet.setCell(n + 1, 1, static_cast<double>(n));
        for (std::size_t i = 1; i < columns.size(); ++i) {
            writeValue(sheet, n + 1, static_cast<int>(i) + 1, columns[i], rows.field(columns[i].field));
        }
    }
    rows.close();
    sheet.setRowBold(1);
    sheet.setInterior(1, 1, static_cast<int>(columns.size()), CellColour::fromBgr(kHeadingColour));
    sheet.setTitleRow(1);
    sheet.autoFitColumns();
    sheet.formatUsedRange(kReportFontSize, kBlackColourIndex);
}

std::string reportPath(const CdrRunValues& values, const char* file) {
    return (std::filesystem::path(values.options.workDir) / file).string();
}

// Saves what was written as the failure file and ends the row with the failure's own
// text (the server's, for a statement): the run takes its failure path, so that a
// report not written is never "Completed".
[[noreturn]] void failReport(const CdrRunValues& values, const Workbook& workbook, const std::string& failure) {
    std::string path = reportPath(values, kCugReportFailedFile);
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    try {
        workbook.save(path);
    } catch (const WorkbookError&) {
        // The failure file is a courtesy; the message is what counts.
    }
    throw std::runtime_error(failure);
}

}  // namespace

void writeCugReport(TaskRunner& runner, const CdrRunValues& values, const std::string& table) {
    const PeriodSelection& period = values.options.period;
    Workbook workbook;
    try {
        workbook.addSheet().setName("CENTREX - " + period.text());
        runner.execute("select count(*) from " + table);
        fillSheet(workbook.activeSheet(), kCentrexColumns, centrexQuery(table), runner.connection());
        Worksheet& businessGroups = workbook.addSheet();
        businessGroups.setName("BUSINESS GROUP - " + period.text());
        fillSheet(businessGroups, kBusinessGroupColumns, businessGroupQuery(table), runner.connection());
        for (const char* name : {"Sheet3", "Sheet2", "Sheet1"}) {
            try {
                workbook.deleteSheet(name);
            } catch (const WorkbookError&) {
                // A workbook without that default sheet keeps what it has.
            }
        }
        std::string path = reportPath(values, kCugReportFile);
        workbook.save(path);
        // The log says where the workbook went, whether or not a viewer shows it.
        runner.writeLogLine("Level 8. CUG Report written to " + path);
        if (values.options.openWorkbook) runner.view().openFile(path);
    } catch (const DbException& failure) {
        // A statement ended by Stop's cancel ends the run as stopped, as in every step.
        if (isCancelledStatement(failure)) throw;
        failReport(values, workbook, failure.what());
    } catch (const std::exception& failure) {
        failReport(values, workbook, failure.what());
    }
}

void runCugReportStep(TaskRunner& runner, const CdrRunValues& values) {
    if (!runner.ticked(cdr_rows::kCugReport)) {
        runner.writeLogLine("Level 8. CUG Report Skipped");
        runner.markSkipped(cdr_rows::kCugReport);
        return;
    }
    runner.writeLogLine("Level 8. Writing CUG Report in Excel");
    runner.beginTimedTask(cdr_rows::kCugReport);
    runner.showProgress("8", "Writing CUG Report in Excel");
    // A report that failed with a message returns normally, so the row is still ended and logged
    // as over; a cancelled statement passes through and skips both.
    writeCugReport(runner, values, "cdr." + values.table.name());
    runner.endTimedTask(cdr_rows::kCugReport);
    runner.writeLogLine("Level 8. CUG Report Writing Over");
}

}  // namespace tevra
