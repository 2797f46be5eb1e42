#pragma once
// The month a reference-data update works on, as the month picker gives it.

#include <optional>
#include <string>
#include <string_view>

namespace tevra {

struct YearMonth {
    int year = 0;
    int month = 0;  // 1 to 12

    // The first day of the month as year-month-01, "2009-03-01".
    std::string startText() const;
    // The month as year-month, "2009-03"; matched with "%" against date columns.
    std::string keyText() const;
};

// "2009-03" (four-digit year, two-digit month 01 to 12); nothing for any other text.
std::optional<YearMonth> parseYearMonth(std::string_view text);

}  // namespace tevra
