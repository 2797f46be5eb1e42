#pragma once
// The month and year a pipeline window works on, and the names derived from them.

#include "cdrtables/run_clock.h"
#include "core/month.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tevra {

class DbConnection;

struct PeriodSelection {
    Month month;

    // The month's CDR table in database cdr, "jan09".
    MonthTable table() const { return MonthTable(month); }
    // "2009-01": matched with "%" against the text of a date column.
    std::string monthKey() const { return month.keyText(); }
    // The month as the two lists show it: "JAN" .. "DEC" and "2009".
    std::string monthText() const;
    std::string yearText() const;
    // Both, as captions name the month: "JAN 2009".
    std::string text() const { return monthText() + " " + yearText(); }
};

// The period of a text of the month list and one of four-digit years, "JAN" and
// "2009". Throws std::invalid_argument for a month text that is not one of the twelve
// or a year that is not four digits, before any name is built from them.
PeriodSelection choosePeriod(std::string_view month, std::string_view year);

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
