#pragma once
// The month audit: whether every exchange's calls of a month are in, and once. It reads
// the month's CDR table (or, when the month has none yet, raw.raw alone) with a few
// grouping statements that the server runs, and the extraction ledger of the work
// folder, and finds:
//   - per exchange and day: calls, minutes and units, with the days that look missing;
//   - duplicate calls (equal calling and called number, date, time and duration);
//   - calls outside the month, billed calls of zero duration, calls longer than a day,
//     numbers that match no exchange, and calls without a date or a time;
//   - the month's files: those collected twice, the days no file covers and the running
//     numbers that skip;
//   - the record balance: every record found in the month's files written or set aside,
//     every written record loaded into raw.raw, and every loaded record of the month in
//     the month's table or still in raw.raw.
//
// A missing day: for an exchange whose usual day (the median over its days with calls)
// has at least kFewestCallsOfAUsualDay calls, a day whose calls fall below a tenth of
// that usual day; a day without any call is the plainest case. A day before the
// exchange's first call or after its last one is judged so only when the day was a day
// of calls: when the exchange's neighbours (the other exchanges judged) have calls on
// it, or, for an exchange alone in the month, by the month's calendar.

#include "cdrtables/period_selection.h"
#include "core/run_view.h"
#include "extraction/extraction_ledger.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tevra {

class DbConnection;

inline constexpr int kFewestCallsOfAUsualDay = 5;
// Each check lists at most this many rows.
inline constexpr int kListedRows = 100;

struct ExchangeDay {
    std::string exchange;
    int day = 0;  // 1 .. days of the month
    int64_t calls = 0;
    double minutes = 0;
    int64_t units = 0;
    bool missing = false;
};

// One check: what it counts, how many it found, and the first rows.
struct AuditCheck {
    std::string sheet;  // the workbook sheet's name
    std::string title;  // the summary's line
    int64_t count = 0;
    std::vector<std::string> headings;
    std::vector<std::vector<std::string>> rows;  // at most kListedRows
    // Per exchange, for the checks counted per exchange.
    std::vector<std::pair<std::string, int64_t>> perExchange;
};

// One line of the record balance: a file, an import, an exchange or the month. A
// number the line cannot know is left out (std::nullopt).
struct BalanceLine {
    enum class Kind { File, Import, Exchange, Month };
    Kind kind = Kind::File;
    std::string name;
    std::string status;  // a file's: "whole", "partial", "damaged"
    int runs = 0;        // a file's extraction runs in the ledger
    std::optional<int64_t> found, written, setAside, loaded, inTable, inRawOnly;
    std::string byReason;  // "reason=count, ..."
    std::string note;      // why a number is missing, or what the difference is
    bool difference = false;
};

// The records of raw.raw of one exchange and day that the month's table does not hold.
struct LateRecords {
    std::string exchange;
    int day = 0;
    int64_t records = 0;
};

struct RecordBalance {
    std::vector<BalanceLine> lines;  // files, imports, exchanges, then the month
    std::vector<LateRecords> late;   // per exchange and day
    int64_t differences = 0;         // lines flagged
    // The month's sums, as the summary shows them.
    int64_t found = 0, written = 0, setAside = 0, loaded = 0, inTable = 0, inRawOnly = 0;
    std::vector<std::string> notes;  // links that could not be made, the state of raw.raw
};

struct MonthAudit {
    PeriodSelection period;
    std::string table;     // "cdr.jan09", or "raw.raw" when the month has no table
    bool rawOnly = false;  // the month has no CDR table: raw.raw alone was read
    std::string note;      // said at the top of the summary
    int daysInMonth = 0;
    std::vector<std::string> exchanges;  // in the order of their codes
    std::vector<ExchangeDay> days;       // every exchange and day, days without calls too
    int64_t calls = 0, units = 0;
    double minutes = 0;

    AuditCheck missingDays, duplicates, outsideMonth, zeroDuration, longerThanDay, noExchange, noDateOrTime, filesTwice,
        daysWithoutFile;
    // The month's files of both ledgers, listed (not a check: it finds nothing).
    AuditCheck monthFiles;
    // The file names of a folder's running numbers that no file of the month has.
    AuditCheck runningNumbers;
    RecordBalance balance;
    // The month's files of the extraction ledger, each once (a file is its content at
    // its path; of its runs, the one the balance follows).
    std::vector<LedgerEntry> files;
    int imports = 0;        // the month's imports of the import's ledger
    std::string filesNote;  // why the files check could not look (a ledger damaged, none of the month)

    std::vector<const AuditCheck*> checks() const;
    std::vector<AuditCheck*> checks();
    // Any check found something.
    bool found() const;
    // The summary as lines of text, as the command prints it.
    std::vector<std::string> summaryLines() const;
};

inline constexpr const char* kAuditWasStopped = "The month audit was stopped.";

struct AuditOptions {
    PeriodSelection period;
    std::string ledgerFolder;  // the extraction ledger; empty: no files check from it
};

// How the audit ended: Completed with the month's findings; Cancelled (kAuditWasStopped)
// when the view asked for a stop between statements, or a statement was interrupted
// after it did; Failed with the server's text for a failing statement, or for a month
// or year that is none.
struct AuditResult {
    RunOutcome outcome;
    MonthAudit audit;  // the findings of a completed audit
};

// Runs the audit on the connection; the search for duplicates, the longest statement,
// runs at the same time on `second` when one is given (a stop must then cancel the
// statements of both). The view's status names each statement as it starts; the view
// is called from two threads when `second` is given.
AuditResult runMonthAudit(DbConnection& connection, const AuditOptions& options, RunView& view,
                          DbConnection* second = nullptr);

// The calls of one exchange on one day of the audited month, at most kListedRows, for
// a flagged day clicked in the window. Throws DbException.
AuditCheck callsOfDay(DbConnection& connection, const MonthAudit& audit, const std::string& exchange, int day);

// Whether a day of an exchange looks missing, by the rule above; `calls` holds the
// exchange's calls of each day of the month, day 1 first. Without `live` the days
// before the first call and after the last are not judged; with it, those of them that
// `live` marks as days of calls are.
std::vector<bool> missingDays(const std::vector<int64_t>& calls);
std::vector<bool> missingDays(const std::vector<int64_t>& calls, const std::vector<bool>& live);

// The date "YYYY-MM-DD" of a ledger call ("2009-01-31,23:59:07", EWSD's
// "2009/01/31,..."), or empty when the text does not begin with a date.
std::string ledgerCallDate(const std::string& call);

// The running numbers missing among the files of one folder: of `names` (file names
// without their folder), those that differ only in a number before the extension give
// the names between their lowest and their highest number that are not there, in order;
// a series that would miss more numbers than it has files is no running series.
struct RunningNumberGaps {
    int64_t missing = 0;
    std::vector<std::string> first;  // the first `listed` of them
};
RunningNumberGaps missingRunningNumbers(const std::vector<std::string>& names, std::size_t listed);

}  // namespace tevra
