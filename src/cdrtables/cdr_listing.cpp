/*
 * Reads the calls of one directory number month by month and writes them as a text report, and
 * supplies the month and exchange lists such a request is made from. writeCdrListing checks the
 * request, settles leftovers, then streams each month's rows straight into the report while
 * counting calls and units in the ListingResult. A month that can't be read is noted in both the
 * report and the result, and the next one follows; a failure of the report file ends the whole
 * listing. The report is committed only after the totals.
 */
#include "cdrtables/cdr_listing.h"

#include "cdrtables/report_file.h"
#include "core/month.h"
#include "core/text.h"
#include "schema/raw_leftovers.h"
#include "session/db.h"
#include "session/statement_mode.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace tevra {

namespace {

constexpr int kNoSuchTable = 1146;
const std::string kRule(63, '-');

// Pads but never cuts: a longer text keeps all its characters and pushes the following columns to
// the right.
std::string padRight(std::string_view text, std::size_t width) {
    std::string padded(text);
    if (padded.size() < width) padded.append(width - padded.size(), ' ');
    return padded;
}

std::string padLeft(std::string_view text, std::size_t width) {
    std::string padded = text.size() < width ? std::string(width - text.size(), ' ') : std::string();
    return padded + std::string(text);
}

// "2009-01-05" as "05-01-2009"; any other text as it stands.
std::string dayMonthYear(std::string_view date) {
    // Only the length and the two dashes are tested, not the digits, so "abcd-ef-gh" would be
    // turned round as well.
    if (date.size() != 10 || date[4] != '-' || date[7] != '-') return std::string(date);
    return std::string(date.substr(8, 2)) + "-" + std::string(date.substr(5, 2)) + "-" + std::string(date.substr(0, 4));
}

// The length rule spans both parts: with the area code "22" the number must have 8 digits. Only
// the number itself is tested for digits and a leading zero.
bool correctDirectoryNumber(const CdrListingRequest& request) {
    const std::string& number = request.number;
    return !number.empty() && number.front() != '0' && allDigits(number) &&
           number.size() + request.exchange.areaCode.size() == kDirectoryNumberLength;
}

void writeHeading(ReportFile& report, const CdrListingRequest& request) {
    report.writeLine("   CDR DETAILS OF NUMBER : " + request.number + "          EXCHANGE : " + request.exchange.name);
    report.writeLine(kRule);
    report.writeLine("");
}

void writeTotals(ReportFile& report, const ListingResult& result) {
    report.writeLine("");
    report.writeLine(kRule);
    report.writeLine("");
    report.writeLine("   Total Calls = " + std::to_string(result.calls));
    report.writeLine("   Total Units = " + std::to_string(result.units));
}

// Noted twice on purpose: the line marks the gap at the month's place in the report, and the entry
// feeds missingMonthsMessage.
void noteMissingMonth(const MonthTable& month, const std::string& reason, ReportFile& report, ListingResult& result) {
    report.writeLine("   " + month.name() + " : " + reason);
    result.missingMonths.push_back({month, reason});
}

// One month's calls, read as they arrive; a month whose statement fails, or whose rows
// stop coming, gets a line saying why at its place.
void writeMonth(DbConnection& connection, const CdrListingRequest& request, const MonthTable& month, ReportFile& report,
                ListingResult& result) {
    DbRecordset rows;
    try {
        rows.open(listingStatement(connection, request, month), &connection, DbFetch::Stream);
    } catch (const DbException& failure) {
        // A missing table gets the fixed text, which missingMonthsMessage later compares with to
        // tell such months from other failures.
        noteMissingMonth(month, failure.number() == kNoSuchTable ? kDataNotAvailable : failure.what(), report, result);
        return;
    }
    // When the rows break off, the calls already written stay in the report and in the totals, and
    // the note follows them. A failure to write is not caught here and ends the listing in
    // writeCdrListing.
    try {
        for (; !rows.eof(); rows.moveNext()) {
            DbField units = rows.field(4);
            result.units += units.toInt();
            ++result.calls;
            report.writeLine(listingLine(rows.field(0).text(), rows.field(1).text(), rows.field(2).text(),
                                         rows.field(3).text(), units.text()));
        }
    } catch (const DbException& failure) {
        noteMissingMonth(month, failure.what(), report, result);
    }
    // Reached after a break too, so the streamed result is closed before the next month's
    // statement uses the connection.
    rows.close();
}

}  // namespace

void sortByMonth(std::vector<MonthTable>& tables) {
    std::stable_sort(tables.begin(), tables.end(),
                     [](const MonthTable& a, const MonthTable& b) { return a.sortKey() < b.sortKey(); });
}

std::vector<MonthTable> monthTables(const std::vector<std::string>& names, std::size_t limit) {
    std::vector<MonthTable> months;
    for (const std::string& name : names) {
        // The limit counts only names that parse and applies before the sorting. With a limit of
        // 2, tables for March, January and February in that order give January and March.
        if (months.size() == limit) break;
        if (std::optional<MonthTable> month = MonthTable::parse(name)) months.push_back(std::move(*month));
    }
    sortByMonth(months);
    return months;
}

std::vector<std::string> cdrTableNames(DbConnection& connection) {
    DbRecordset rows;
    rows.open("show tables from cdr", &connection);
    std::vector<std::string> names;
    for (; !rows.eof(); rows.moveNext()) names.push_back(rows.field(0).text());
    rows.close();
    return names;
}

// The text splitExchangeEntry takes apart again: "ABC" and "22" give "ABC - 22", which splits into
// the name "ABC " with its blank, the code "ABC" and the area code "22".
std::string exchangeEntryText(std::string_view exchange, std::string_view areaCode) {
    return std::string(exchange) + " - " + std::string(areaCode);
}

std::vector<std::string> loadExchangeEntries(DbConnection& connection) {
    // A server that pads char columns to their width would name the exchanges with
    // blanks after them.
    StatementSqlMode sqlMode(connection);
    DbRecordset rows;
    // The fields are read by position, so the table's first column must be the exchange and its
    // second the area code.
    rows.open("select * from cdrhome.exg", &connection);
    std::vector<std::string> entries;
    for (; !rows.eof(); rows.moveNext())
        entries.push_back(exchangeEntryText(rows.field(0).text(), rows.field(1).text()));
    rows.close();
    return entries;
}

ExchangeEntry splitExchangeEntry(std::string_view text) {
    // Without a dash the whole text is the name and the area code stays empty. Anything after a
    // second dash is dropped.
    std::size_t dash = text.find('-');
    std::string_view name = text.substr(0, dash);
    std::string_view areaCode;
    if (dash != std::string_view::npos) {
        std::string_view rest = text.substr(dash + 1);
        areaCode = rest.substr(0, rest.find('-'));
    }
    return {std::string(name), std::string(trimSpaces(name)), std::string(trimSpaces(areaCode))};
}

std::size_t numberMaxLength(std::string_view areaCode) {
    // The comparison guards the unsigned subtraction, which would wrap to a huge length for an
    // area code of more than ten characters.
    return areaCode.size() < kDirectoryNumberLength ? kDirectoryNumberLength - areaCode.size() : 0;
}

std::string keepDirectoryDigits(std::string_view typed) {
    std::string digits;
    for (char c : typed) {
        // Zeros are dropped only until a first digit is kept: "0044-20" becomes "4420".
        if (isDigit(c) && !(digits.empty() && c == '0')) digits += c;
    }
    return digits;
}

std::string listingStatement(const DbConnection& connection, const CdrListingRequest& request,
                             const MonthTable& month) {
    // The number is stored with its area code in calling_id, so the two are joined before quoting.
    // The table name is an identifier and needs quoteName, not the quoting of a literal.
    std::string statement = "select date,time,called_id,duration,units from cdr." +
                            DbConnection::quoteName(month.name()) +
                            " where exg=" + connection.quote(request.exchange.code) +
                            " and calling_id=" + connection.quote(request.exchange.areaCode + request.number);
    return statement + (request.allCalls ? " order by date,time" : " and called_id like '0%' order by date,time");
}

std::string listingLine(std::string_view date, std::string_view time, std::string_view called,
                        std::string_view duration, std::string_view units) {
    return "   " + dayMonthYear(date) + " " + std::string(time) + " " + padRight(called, 15) + padLeft(duration, 8) +
           padLeft(units, 8);
}

ListingResult writeCdrListing(DbConnection& connection, const CdrListingRequest& request, const std::string& path) {
    ListingResult result;
    result.path = path;
    // Splitting an empty entry leaves both parts empty, which is how a request without any
    // exchange arrives here. No input is named as refused, because retyping would not help.
    if (request.exchange.code.empty() && request.exchange.areaCode.empty()) {
        result.outcome = {RunOutcome::Failed, kNoExchanges};
        return result;
    }
    if (!correctDirectoryNumber(request)) {
        result.outcome = {RunOutcome::Failed, kGiveCorrectNumber};
        result.refused = ListingInput::Number;
        return result;
    }
    // Stays in force until the function returns, so it covers the statements of every month.
    StatementSqlMode sqlMode(connection);
    // Only a blocking leftover ends the listing. Any other database error at this step is passed
    // over, and the months are read all the same.
    try {
        // What a killed run left beside raw.raw is settled first; one that needs a
        // person's decision is named instead of listing around it. A user who may
        // only read leaves the leftovers to the next writer.
        settleRawLeftoversIfFree(connection);
    } catch (const RawLeftoverBlocks& refusal) {
        result.outcome = {RunOutcome::Failed, refusal.what()};
        return result;
    } catch (const DbException&) {
    }
    try {
        ReportFile report(path);
        // Checked after the report is opened, so a path that fails there is reported before a
        // missing month. This return skips the commit.
        if (request.months.empty()) {
            result.outcome = {RunOutcome::Failed, kSelectOneMonth};
            result.refused = ListingInput::Months;
            return result;
        }
        writeHeading(report, request);
        for (const MonthTable& month : request.months) writeMonth(connection, request, month, report, result);
        writeTotals(report, result);
        report.commit();
        result.outcome = RunOutcome::Completed;
    } catch (const ReportFileError& failure) {
        // Counts and missing months gathered so far are dropped, since there is no finished report
        // they could describe.
        result = ListingResult{};
        result.outcome = {RunOutcome::Failed, failure.what()};
        result.path = path;
    }
    return result;
}

// Months without a table share one line, joined by commas; each other failure gets a line of its
// own with its reason.
std::string missingMonthsMessage(const ListingResult& result) {
    std::string gone, failed;
    for (const MissingMonth& missing : result.missingMonths) {
        if (missing.reason == kDataNotAvailable) {
            gone += (gone.empty() ? ": " : ", ") + missing.month.name();
        } else {
            failed += "\n" + missing.month.name() + " : " + missing.reason;
        }
    }
    // Must stand before the substr below, which would throw on an empty text. That substr removes
    // the leading line break when no month's table is gone.
    if (result.missingMonths.empty()) return {};
    return gone.empty() ? failed.substr(1) : kDataNotAvailable + gone + failed;
}

}  // namespace tevra
