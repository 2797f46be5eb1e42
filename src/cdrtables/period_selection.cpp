#include "cdrtables/period_selection.h"

#include "core/month.h"
#include "core/text.h"
#include "session/db.h"
#include "session/statement_mode.h"

#include <algorithm>
#include <stdexcept>

namespace tevra {

std::string PeriodSelection::monthText() const {
    // Months count from 1, the array from 0; at() throws for a month outside it.
    return std::string(kMonthAbbreviations.at(static_cast<std::size_t>(month.month - 1)));
}

std::string PeriodSelection::yearText() const { return std::to_string(month.year); }

PeriodSelection choosePeriod(std::string_view month, std::string_view year) {
    const int number = monthNumber(month);
    if (number == 0) throw std::invalid_argument("'" + std::string(month) + "' is not a month: use JAN to DEC");
    // Checked before the conversion below, so that stoi gets exactly four digits and cannot
    // overflow.
    if (year.size() != 4 || !allDigits(year)) {
        throw std::invalid_argument("'" + std::string(year) + "' is not a year: use four digits");
    }
    return {Month{std::stoi(std::string(year)), number}};
}

const std::vector<std::string>& monthItems() {
    static const std::vector<std::string> items(kMonthAbbreviations.begin(), kMonthAbbreviations.end());
    return items;
}

std::vector<std::string> yearItems(int currentYear) {
    std::vector<std::string> items;
    // The bound is inclusive: for 2009 the list ends at 2010, for 2024 at 2024.
    for (int year = 2005; year <= std::max(2010, currentYear); ++year) items.push_back(std::to_string(year));
    return items;
}

PeriodSelection defaultPeriod(const ClockReading& now) {
    if (now.month <= 1) return {Month{now.year - 1, 12}};
    return {Month{now.year, now.month - 1}};
}

std::string areaCodeList(std::string_view text, const QuoteLiteral& quote) {
    std::string list = "(";
    std::size_t start = 0;
    while (true) {
        // The piece after the last comma is taken too, even when empty: "452," gives ('452','').
        std::size_t comma = text.find(',', start);
        list += quote(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos) break;
        list += ",";
        start = comma + 1;
    }
    return list + ")";
}

std::string areaCodeList(std::string_view text, const DbConnection& connection) {
    return areaCodeList(text, [&connection](std::string_view piece) { return connection.quote(piece); });
}

std::string loadAreaCodes(DbConnection& connection) {
    // A server that pads char columns to their width finds no code of length 3.
    StatementSqlMode sqlMode(connection);
    DbRecordset codes;
    codes.open("select distinct lac from cdrhome.exg where length(lac) = 3", &connection);
    std::string text;
    for (; !codes.eof(); codes.moveNext()) {
        if (!text.empty()) text += ",";
        text += codes.field(0).text();
    }
    codes.close();
    return text;
}

}  // namespace tevra
