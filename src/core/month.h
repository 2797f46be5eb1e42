#pragma once
// A calendar month, the one type for it: its names (the month list "JAN" .. "DEC",
// the key "2009-03" matched against date columns, the month table "mar09"), their
// parse, and its sort key.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tevra {

// The month list, "JAN" .. "DEC": the one list every window, command and report uses.
inline constexpr std::array<std::string_view, 12> kMonthAbbreviations{"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                                      "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

// 1 for "JAN" .. 12 for "DEC" as the list writes them, 0 for any other text.
int monthNumber(std::string_view abbreviation);

struct Month {
    int year = 0;
    int month = 0;  // 1 to 12

    // The first day of the month as year-month-01, "2009-03-01".
    std::string startText() const;
    // The month as year-month, "2009-03"; matched with "%" against date columns.
    std::string keyText() const;
    // Months in the order of the calendar.
    int sortKey() const { return year * 12 + month; }
};

// "2009-03" (four-digit year, two-digit month 01 to 12); nothing for any other text.
std::optional<Month> parseYearMonth(std::string_view text);

// The month a month table stands for, "jan09": five characters, the month's
// abbreviation in any letter case, then the year as the number its last two
// characters begin with (0 without a leading digit; 9 for "jan9x"). Nothing for any
// other name.
std::optional<Month> monthOfTable(std::string_view name);

// The name of a month's CDR table in database cdr, "jan09". It is made only from a
// month or from a name that is one (monthOfTable), once, and travels as this type
// from there on.
class MonthTable {
public:
    // The month's abbreviation and the last two digits of its year, in lower case:
    // "jan09" for January 2009. Throws std::invalid_argument for a month that is not
    // 1 to 12 or a year that is not 0 to 9999.
    explicit MonthTable(Month month);
    // The name as the server lists it or a user types it, letter case kept; nothing
    // for a name that is no month table.
    static std::optional<MonthTable> parse(std::string_view name);

    const std::string& name() const { return name_; }
    // Month tables in the order of their months, the year as monthOfTable reads it.
    int sortKey() const { return sortKey_; }
    bool operator==(const MonthTable& other) const { return name_ == other.name_; }

private:
    MonthTable(std::string name, int sortKey) : name_(std::move(name)), sortKey_(sortKey) {}

    std::string name_;
    int sortKey_ = 0;
};

}  // namespace tevra
