#include "cdrtables/period_selection.h"

#include "core/month.h"
#include "core/text.h"
#include "session/db.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace tevra {

namespace {

std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

std::string PeriodSelection::tableName() const {
    std::string yearDigits = year.size() >= 2 ? year.substr(year.size() - 2) : year;
    return lowerCase(month + yearDigits);
}

std::string PeriodSelection::monthKey() const {
    int number = monthNumber(month);
    if (number == 0) throw std::invalid_argument("'" + month + "' is not a month: use JAN to DEC");
    const bool fourDigits = year.size() == 4 && std::all_of(year.begin(), year.end(), isDigit);
    if (!fourDigits) throw std::invalid_argument("'" + year + "' is not a year: use four digits");
    return Month{std::stoi(year), number}.keyText();
}

const std::vector<std::string>& monthItems() {
    static const std::vector<std::string> items(kMonthAbbreviations.begin(), kMonthAbbreviations.end());
    return items;
}

std::vector<std::string> yearItems(int currentYear) {
    std::vector<std::string> items;
    for (int year = 2005; year <= std::max(2010, currentYear); ++year) items.push_back(std::to_string(year));
    return items;
}

PeriodSelection defaultPeriod(const ClockReading& now) {
    if (now.month <= 1) return {"DEC", std::to_string(now.year - 1)};
    return {monthItems()[static_cast<std::size_t>(now.month - 2)], std::to_string(now.year)};
}

std::string areaCodeList(std::string_view text, const QuoteLiteral& quote) {
    std::string list = "(";
    std::size_t start = 0;
    while (true) {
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
