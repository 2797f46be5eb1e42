/*
 * Converts calendar months between their texts, their date keys and the names of month tables.
 * parseYearMonth is strict about its form, while monthOfTable accepts any letter case and an
 * incomplete year. A MonthTable is made from a Month or from a name, and both ways give a sort key
 * on the two-digit year, so tables of either origin sort together.
 */
#include "core/month.h"

#include "core/text.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace tevra {

int monthNumber(std::string_view abbreviation) {
    // The match is exact, so "jan" gives 0; monthOfTable therefore raises the letters first.
    auto found = std::find(kMonthAbbreviations.begin(), kMonthAbbreviations.end(), abbreviation);
    return found == kMonthAbbreviations.end() ? 0 : static_cast<int>(found - kMonthAbbreviations.begin()) + 1;
}

std::string Month::keyText() const {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d", year, month);
    return text;
}

std::string Month::startText() const { return keyText() + "-01"; }

std::optional<Month> parseYearMonth(std::string_view text) {
    // The length is tested first, which makes reading text[4] valid.
    if (text.size() != 7 || text[4] != '-') return std::nullopt;
    int values[2] = {0, 0};
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i == 4) continue;
        if (!isDigit(text[i])) return std::nullopt;
        int& value = values[i < 4 ? 0 : 1];
        value = value * 10 + (text[i] - '0');
    }
    // "0000-05", "2009-00" and "2009-13" have the right form but are refused here.
    if (values[0] < 1 || values[1] < 1 || values[1] > 12) return std::nullopt;
    return Month{values[0], values[1]};
}

std::optional<Month> monthOfTable(std::string_view name) {
    constexpr std::size_t kMonthTableNameLength = 5;
    if (name.size() != kMonthTableNameLength) return std::nullopt;
    std::string abbreviation;
    for (char c : name.substr(0, 3)) abbreviation += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    const int number = monthNumber(abbreviation);
    if (number == 0) return std::nullopt;
    int year = 0;
    for (char c : name.substr(3)) {
        if (!isDigit(c)) break;
        year = year * 10 + (c - '0');
    }
    return Month{year, number};
}

MonthTable::MonthTable(Month month) {
    // Also guards the code below: the month becomes an array index and the year two digit
    // characters.
    if (month.month < 1 || month.month > 12 || month.year < 0 || month.year > 9999) {
        throw std::invalid_argument("There is no month table of " + std::to_string(month.year) + "-" +
                                    std::to_string(month.month));
    }
    // For 2009, 2009 / 10 % 10 is 0 and 2009 % 10 is 9, giving "09".
    char digits[3] = {static_cast<char>('0' + month.year / 10 % 10), static_cast<char>('0' + month.year % 10), 0};
    std::string name(kMonthAbbreviations[static_cast<std::size_t>(month.month - 1)]);
    for (char& c : name) c = static_cast<char>(c - 'A' + 'a');
    name_ = name + digits;
    // The century is dropped to match parse: January 2009 gives 9 * 12 + 1 = 109, as "jan09" does.
    // A table of 1999 thus sorts after one of 2009.
    sortKey_ = Month{month.year % 100, month.month}.sortKey();
}

std::optional<MonthTable> MonthTable::parse(std::string_view name) {
    std::optional<Month> month = monthOfTable(name);
    if (!month) return std::nullopt;
    // The name keeps its letter case, so "JAN09" and "jan09" share a sort key but do not compare
    // equal.
    return MonthTable(std::string(name), month->sortKey());
}

}  // namespace tevra
