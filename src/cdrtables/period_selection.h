#pragma once
// The month and year a pipeline window works on, and the names derived from them.

#include "cdrtables/run_clock.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tevra {

class DbConnection;

struct PeriodSelection {
    std::string month;  // "JAN" .. "DEC"
    std::string year;   // "2009"

    // The month's CDR table in database cdr: month and last two characters of the
    // year in lower case, "jan09".
    std::string tableName() const;
    // "2009-01": matched with "%" against the text of a date column. Throws
    // std::invalid_argument for a month text that is not one of the twelve or a year
    // that is not four digits, before any name is built from them.
    std::string monthKey() const;
};

// The items of the month list "JAN" .. "DEC".
const std::vector<std::string>& monthItems();
// The items of the year list: 2005 up to the later of 2010 and the current year, so
// that the current year and the month before it can always be chosen.
std::vector<std::string> yearItems(int currentYear);
// The period a window opens on: the month before the current one (January gives
// December of the previous year).
PeriodSelection defaultPeriod(const ClockReading& now);

// The area-code text cut at every comma, each piece untrimmed written as a string
// literal, joined by commas in parentheses: "452,451" gives ('452','451'), the empty
// text gives ('').
using QuoteLiteral = std::function<std::string(std::string_view)>;
std::string areaCodeList(std::string_view text, const QuoteLiteral& quote);
std::string areaCodeList(std::string_view text, const DbConnection& connection);

// The area-code box before the load query fills it.
inline constexpr const char* kDefaultAreaCodes = "452,451";
// The distinct three-character local area codes of cdrhome.exg joined by "," in the
// order the server sends them (empty for none). Throws DbException.
std::string loadAreaCodes(DbConnection& connection);

}  // namespace tevra
