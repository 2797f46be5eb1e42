#pragma once
// The per-number CDR listing ("Select CDR"): every call of one directory number over
// chosen month tables of database cdr, as a text report with a heading, one line per
// call and the totals of calls and units.

#include "core/month.h"
#include "core/run_view.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tevra {

class DbConnection;

inline constexpr const char* kGiveCorrectNumber = "Give Correct Directory Number";
inline constexpr const char* kSelectOneMonth = "Please Select atleast One Month";
inline constexpr const char* kSelectOneMonthTitle = "Quirnel";
inline constexpr const char* kDataNotAvailable = "Data Not Available for the Specified Period";
inline constexpr const char* kNoExchanges = "No exchange to choose: the table cdrhome.exg holds none";
inline constexpr const char* kDefaultListingPath = "c:\\cdr.txt";
inline constexpr std::size_t kMonthListLimit = 50;
// The area code and the number together.
inline constexpr std::size_t kDirectoryNumberLength = 10;
// The number box's length before an exchange is chosen.
inline constexpr std::size_t kUnchosenNumberLength = 7;

// Month tables in the order of their months (MonthTable::sortKey); tables of one
// month keep their order.
void sortByMonth(std::vector<MonthTable>& tables);
// The month tables among `names` (MonthTable::parse), at most `limit` of them in the
// order given, sorted by month.
std::vector<MonthTable> monthTables(const std::vector<std::string>& names, std::size_t limit = kMonthListLimit);
// The table names of database cdr as the server lists them. Throws DbException.
std::vector<std::string> cdrTableNames(DbConnection& connection);

// One entry of the exchange list: "EXG - LAC".
std::string exchangeEntryText(std::string_view exchange, std::string_view areaCode);
// The entries of cdrhome.exg in the server's order. Throws DbException.
std::vector<std::string> loadExchangeEntries(DbConnection& connection);

// An entry cut at every "-": the first piece as it stands names the exchange in the
// report's heading, trimmed it is the exchange code of the queries; the second piece
// trimmed is the area code.
struct ExchangeEntry {
    std::string name;
    std::string code;
    std::string areaCode;
};
ExchangeEntry splitExchangeEntry(std::string_view text);

// The number box of a chosen exchange: 10 minus the area code's length (all ten for an
// exchange without one). Before any exchange is chosen it takes kUnchosenNumberLength.
std::size_t numberMaxLength(std::string_view areaCode);
// The number box keeps digits only and never begins with "0".
std::string keepDirectoryDigits(std::string_view typed);

struct CdrListingRequest {
    ExchangeEntry exchange;
    std::string number;              // without the area code
    std::vector<MonthTable> months;  // in the order of the month list
    bool allCalls = false;           // else STD calls only: called numbers beginning with "0"
};

// The statement of one month: exchange code and number as escaped literals, the month
// table as a quoted identifier.
std::string listingStatement(const DbConnection& connection, const CdrListingRequest& request, const MonthTable& month);

// One report line from the text of date, time, called_id, duration and units (NULL as
// nothing).
std::string listingLine(std::string_view date, std::string_view time, std::string_view called,
                        std::string_view duration, std::string_view units);

// The part of the request a refusal names, where a face answers it apart: the window
// gives the months its own title, the command line takes both as a usage error.
enum class ListingInput {
    None,
    Number,  // area code and number are not ten digits together
    Months,  // no month chosen
};

struct MissingMonth {
    MonthTable month;
    std::string reason;  // kDataNotAvailable for a month whose table is gone, else the server's text
};

// Completed when the report is in place (see missingMonths); Failed, with the text to
// show, when the exchange list is empty, the number or the months are refused, or the
// report cannot be written (a leftover beside raw.raw that blocks, a file that cannot
// be created or written).
struct ListingResult {
    RunOutcome outcome;
    ListingInput refused = ListingInput::None;
    std::string path;  // the report written
    long long calls = 0;
    long long units = 0;
    // Months whose calls could not be read; each has its line in the report, at its
    // place among the months.
    std::vector<MissingMonth> missingMonths;
};

// The checks in the window's order, then the report written whole to `path` (a file of
// that name is replaced only when the report is complete).
ListingResult writeCdrListing(DbConnection& connection, const CdrListingRequest& request, const std::string& path);

// The message for a report with missing months ("Data Not Available for the
// Specified Period" and the months), empty when none is missing.
std::string missingMonthsMessage(const ListingResult& result);

}  // namespace tevra
