/*
 * Formats a year and month as text for queries and parses such text back, accepting one strict
 * form.
 */
#include "refdata/year_month.h"

#include <cctype>
#include <cstdio>

namespace tevra {

std::string YearMonth::keyText() const {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d", year, month);
    return text;
}

std::string YearMonth::startText() const { return keyText() + "-01"; }

std::optional<YearMonth> parseYearMonth(std::string_view text) {
    if (text.size() != 7 || text[4] != '-') return std::nullopt;
    int values[2] = {0, 0};
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i == 4) continue;
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
        // Positions 0 to 3 build the year, 5 and 6 the month: "2009-03" gives 2009 and 3, while
        // "2009-13" fails the range check below.
        int& value = values[i < 4 ? 0 : 1];
        value = value * 10 + (text[i] - '0');
    }
    if (values[0] < 1 || values[1] < 1 || values[1] > 12) return std::nullopt;
    return YearMonth{values[0], values[1]};
}

}  // namespace tevra
