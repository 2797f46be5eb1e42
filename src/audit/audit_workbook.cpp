/*
 * Writes a month's audit into a workbook, one worksheet per subject. writeAuditWorkbook creates
 * the sheets and passes each to a writer that fills it from the MonthAudit, which is only read.
 * The writers share the heading style and the name for an empty exchange, and count rows and
 * columns from 1. Sheets are created in reverse of their final order, ending with the summary,
 * which also carries the chart of calls per day.
 */
#include "audit/audit_workbook.h"

#include "audit/chart_colours.h"
#include "core/text.h"
#include "platform/workbook.h"

#include <map>

namespace tevra {

namespace {

constexpr long kHeadingColour = 16761192;  // the reports' heading blue

// Fills columns 1 to headings.size() and colours just that stretch, while bold applies to the
// whole row.
void writeHeadings(Worksheet& sheet, int row, const std::vector<std::string>& headings) {
    for (std::size_t i = 0; i < headings.size(); ++i) sheet.setCell(row, static_cast<int>(i) + 1, headings[i]);
    sheet.setRowBold(row);
    sheet.setInterior(row, 1, static_cast<int>(headings.size()), CellColour::fromBgr(kHeadingColour));
}

// Numbers go in as numbers, so that the sheet can sum them.
void writeValue(Worksheet& sheet, int row, int column, const std::string& text) {
    // The empty test keeps std::stod from being given nothing, which would throw. At most 15
    // digits are converted, a length a double holds exactly; a run of 16 stays text.
    bool number = !text.empty() && text.size() < 16 && allDigits(text);
    if (number)
        sheet.setCell(row, column, std::stod(text));
    else
        sheet.setCell(row, column, text);
}

// Headings, series names and rows all take the name from here. colourByExchange depends on that,
// since it finds a series by comparing names.
std::string exchangeName(const std::string& exchange) { return exchange.empty() ? "(none)" : exchange; }

// Each exchange's line and flagged marks in the colour the window gives it.
void colourByExchange(LineChart& chart, const MonthAudit& audit) {
    for (LineChart::Series& series : chart.series) {
        for (std::size_t i = 0; i < audit.exchanges.size(); ++i) {
            const std::string name = exchangeName(audit.exchanges[i]);
            // The index in audit.exchanges picks the colour, so an exchange's line and its
            // "flagged" marks come out alike.
            if (series.name == name || series.name == name + " flagged") series.colour = chartColour(i, false);
        }
    }
}

// The summary's counts, then the calls of each day per exchange with the chart beside.
void writeSummary(Worksheet& sheet, const MonthAudit& audit) {
    sheet.setName("Summary");
    std::vector<std::string> lines = audit.summaryLines();
    int row = 1;
    sheet.setCell(row++, 1, lines.front());
    sheet.setRowBold(1);
    if (!audit.note.empty()) sheet.setCell(row++, 1, audit.note);
    sheet.setCell(row, 1, "Calls");
    sheet.setCell(row++, 2, static_cast<double>(audit.calls));
    sheet.setCell(row, 1, "Minutes");
    sheet.setCell(row++, 2, audit.minutes, NumberFormat::TwoDecimals);
    sheet.setCell(row, 1, "Units");
    sheet.setCell(row++, 2, static_cast<double>(audit.units));
    for (const AuditCheck* check : audit.checks()) {
        sheet.setCell(row, 1, check->title);
        sheet.setCell(row++, 2, static_cast<double>(check->count));
    }
    if (!audit.filesNote.empty()) sheet.setCell(row++, 1, audit.filesNote);
    sheet.setCell(row++, 1, lines.back());

    // Days down, one column of calls per exchange, then one column per exchange with
    // the calls of its flagged days only (blank elsewhere), drawn as marks.
    const int top = row + 1;
    std::vector<std::string> headings = {"DAY"};
    std::map<std::string, int> columnOf, flaggedColumnOf;
    for (const std::string& exchange : audit.exchanges) {
        // The column is taken before the heading is added: with only DAY present the size is 1, so
        // the first exchange gets column 2.
        columnOf[exchange] = static_cast<int>(headings.size()) + 1;
        headings.push_back(exchangeName(exchange));
    }
    for (const ExchangeDay& day : audit.days) {
        // An exchange gets a flagged column only if at least one of its days is missing, and the
        // count test keeps it to one column however many days are.
        if (day.missing && !flaggedColumnOf.count(day.exchange)) {
            flaggedColumnOf[day.exchange] = static_cast<int>(headings.size()) + 1;
            headings.push_back(exchangeName(day.exchange) + " flagged");
        }
    }
    writeHeadings(sheet, top, headings);
    for (int day = 1; day <= audit.daysInMonth; ++day) sheet.setCell(top + day, 1, static_cast<double>(day));
    for (const ExchangeDay& day : audit.days) {
        // Each day's exchange has to be listed in audit.exchanges: looking up an unknown one would
        // add it to the map with column 0.
        sheet.setCell(top + day.day, columnOf[day.exchange], static_cast<double>(day.calls));
        if (day.missing) sheet.setCell(top + day.day, flaggedColumnOf[day.exchange], static_cast<double>(day.calls));
    }
    // With no exchanges there is nothing to draw; the headings and the day numbers are already
    // written and stay.
    if (audit.exchanges.empty()) return;
    LineChart chart;
    chart.title = "Calls per day, " + audit.period.text();
    chart.categoryTitle = "Day";
    chart.valueTitle = "Calls";
    chart.categoryColumn = 1;
    chart.firstRow = top + 1;
    chart.lastRow = top + audit.daysInMonth;
    // The map yields exchanges sorted by name, which need not be their order in audit.exchanges.
    // That is why the colours are matched by name and not by position.
    for (const auto& [exchange, column] : columnOf) chart.series.push_back({exchangeName(exchange), column, false});
    for (const auto& [exchange, column] : flaggedColumnOf)
        chart.series.push_back({exchangeName(exchange) + " flagged", column, true});
    // Beside the days, clear of every cell however many exchanges there are; printed,
    // the sheet then fits one page.
    chart.anchorRow = top;
    // With DAY, two exchanges and one flagged column there are 4 headings, so the chart starts at
    // column 6 and column 5 stays blank.
    chart.anchorColumn = static_cast<int>(headings.size()) + 2;
    colourByExchange(chart, audit);
    sheet.addLineChart(chart);
}

void writeExchangeDays(Worksheet& sheet, const MonthAudit& audit) {
    sheet.setName("Exchange Days");
    writeHeadings(sheet, 1, {"EXCHANGE", "DAY", "CALLS", "MINUTES", "UNITS", "FLAGGED"});
    sheet.setTitleRow(1);
    int row = 2;
    for (const ExchangeDay& day : audit.days) {
        sheet.setCell(row, 1, exchangeName(day.exchange));
        sheet.setCell(row, 2, static_cast<double>(day.day));
        sheet.setCell(row, 3, static_cast<double>(day.calls));
        sheet.setCell(row, 4, day.minutes, NumberFormat::TwoDecimals);
        sheet.setCell(row, 5, static_cast<double>(day.units));
        if (day.missing) sheet.setCell(row, 6, "missing day");
        ++row;
    }
}

void writeCheck(Worksheet& sheet, const AuditCheck& check) {
    sheet.setName(check.sheet);
    std::string count = check.title + ": " + std::to_string(check.count);
    // The count may exceed the rows kept. With a count of 1200 and 500 rows, the line ends in
    // "1200 (the first 500 listed)".
    if (static_cast<int64_t>(check.rows.size()) < check.count)
        count += " (the first " + std::to_string(check.rows.size()) + " listed)";
    sheet.setCell(1, 1, count);
    sheet.setRowBold(1);
    writeHeadings(sheet, 3, check.headings);
    sheet.setTitleRow(3);
    int row = 4;
    for (const std::vector<std::string>& fields : check.rows) {
        for (std::size_t i = 0; i < fields.size(); ++i) writeValue(sheet, row, static_cast<int>(i) + 1, fields[i]);
        ++row;
    }
}

const char* kindText(BalanceLine::Kind kind) {
    switch (kind) {
    case BalanceLine::Kind::File:
        return "file";
    case BalanceLine::Kind::Import:
        return "import";
    case BalanceLine::Kind::Exchange:
        return "exchange";
    case BalanceLine::Kind::Month:
        // Leaves the switch for the return below it, so the function has a value to return on
        // every path.
        break;
    }
    return "month";
}

// The record balance: a line per file, import, exchange and the month, each number
// where the line knows it, then the records of raw.raw the table does not hold, per
// exchange and day.
void writeBalance(Worksheet& sheet, const MonthAudit& audit) {
    const RecordBalance& balance = audit.balance;
    sheet.setName("Record Balance");
    sheet.setCell(1, 1, "Record balance: " + std::to_string(balance.differences));
    sheet.setRowBold(1);
    int row = 2;
    for (const std::string& note : balance.notes) sheet.setCell(row++, 1, note);
    // The increment leaves a blank row after the notes: with none the headings are on row 3, with
    // two on row 5. Each later line advances row before writing.
    writeHeadings(sheet, ++row,
                  {"LINE", "NAME", "STATUS", "RUNS", "FOUND", "WRITTEN", "SET ASIDE", "BY REASON", "LOADED", "IN TABLE",
                   "IN RAW.RAW, NOT IN THE TABLE", "DIFFERENCE", "NOTE"});
    // Captures row by reference, so it writes to the line the loop has reached. An unknown number
    // leaves its cell blank, which keeps it distinct from a real 0.
    auto number = [&](int column, const std::optional<int64_t>& value) {
        if (value) sheet.setCell(row, column, static_cast<double>(*value));
    };
    for (const BalanceLine& line : balance.lines) {
        ++row;
        sheet.setCell(row, 1, kindText(line.kind));
        sheet.setCell(row, 2, line.name);
        sheet.setCell(row, 3, line.status);
        if (line.runs > 0) sheet.setCell(row, 4, static_cast<double>(line.runs));
        number(5, line.found);
        number(6, line.written);
        number(7, line.setAside);
        sheet.setCell(row, 8, line.byReason);
        number(9, line.loaded);
        number(10, line.inTable);
        number(11, line.inRawOnly);
        if (line.difference) sheet.setCell(row, 12, "difference");
        sheet.setCell(row, 13, line.note);
    }
    row += 2;
    writeHeadings(sheet, row, {"EXCHANGE", "DAY", "IN RAW.RAW, NOT IN THE TABLE"});
    for (const LateRecords& late : balance.late) {
        ++row;
        sheet.setCell(row, 1, exchangeName(late.exchange));
        sheet.setCell(row, 2, static_cast<double>(late.day));
        sheet.setCell(row, 3, static_cast<double>(late.records));
    }
}

}  // namespace

// Named after the period's table, with "_audit.xlsx" added.
std::string auditWorkbookName(const MonthAudit& audit) { return audit.period.table().name() + "_audit.xlsx"; }

void writeAuditWorkbook(const MonthAudit& audit, const std::string& path) {
    Workbook workbook;
    Worksheet& balance = workbook.addSheet();
    writeBalance(balance, audit);
    balance.autoFitColumns();
    // Sheets added go before the active one: each new sheet is moved behind by
    // writing them last to first.
    std::vector<const AuditCheck*> checks = audit.checks();
    // These two join the local list only, so each gets a sheet here; writeSummary calls checks()
    // afresh and does not see the addition.
    checks.push_back(&audit.monthFiles);
    checks.push_back(&audit.runningNumbers);
    // Going backwards puts the checks in their listed order, after Summary and Exchange Days and
    // before Record Balance.
    for (auto check = checks.rbegin(); check != checks.rend(); ++check) {
        Worksheet& sheet = workbook.addSheet();
        writeCheck(sheet, **check);
        sheet.autoFitColumns();
    }
    Worksheet& days = workbook.addSheet();
    writeExchangeDays(days, audit);
    days.autoFitColumns();
    Worksheet& summary = workbook.addSheet();
    writeSummary(summary, audit);
    summary.autoFitColumns();
    // Removed once the audit's sheets are in, so that the workbook is not left without a sheet on
    // the way.
    for (const char* name : {"Sheet1", "Sheet2", "Sheet3"}) workbook.deleteSheet(name);
    workbook.save(path);
}

}  // namespace tevra
