#pragma once
// The month audit: whether every exchange's calls of a month are in, and once. It reads
// the month's CDR table (or, when the month has none yet, raw.raw alone) with a few
// grouping statements that the server runs, and the extraction ledger of the work
// folder, and finds:
//   - per exchange and day: calls, minutes and units, with the days that look missing;
//   - duplicate calls (equal calling and called number, date, time and duration);
//   - calls outside the month, billed calls of zero duration, calls longer than a day,
//     numbers that match no exchange, and calls without a date or a time;
//   - the month's files: those extracted twice and the days no file covers.
//
// A missing day: for an exchange whose usual day (the median over its days with calls)
// has at least kFewestCallsOfAUsualDay calls, a day between its first and its last day
// with calls whose calls fall below a tenth of that usual day; a day without any call
// is the plainest case. Days before an exchange's first call or after its last one are
// not flagged by this rule: the files check names the days no file covers.

#include "cdrtables/period_selection.h"
#include "extraction/extraction_ledger.h"

#include <cstdint>
#include <functional>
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
    std::vector<LedgerEntry> files;  // the month's files of the extraction ledger
    int imports = 0;                 // the month's imports of the import's ledger
    std::string filesNote;           // why the files check could not look (a ledger damaged, none of the month)

    std::vector<const AuditCheck*> checks() const;
    std::vector<AuditCheck*> checks();
    // Any check found something.
    bool found() const;
    // The summary as lines of text, as the command prints it.
    std::vector<std::string> summaryLines() const;
};

// What the audit tells its face while it runs.
class AuditView {
public:
    virtual ~AuditView() = default;
    virtual void showProgress(const std::string& text) { (void)text; }
    // Read before each statement; a stop ends the audit with AuditStopped.
    virtual bool stopRequested() const { return false; }
};

class AuditStopped : public std::runtime_error {
public:
    AuditStopped() : std::runtime_error("The month audit was stopped.") {}
};

struct AuditOptions {
    PeriodSelection period;
    std::string ledgerFolder;  // the extraction ledger; empty: no files check from it
};

// Runs the audit on the connection; the search for duplicates, the longest statement,
// runs at the same time on `second` when one is given (a stop must then cancel the
// statements of both). Throws DbException for a failing statement, AuditStopped on a
// stop, std::invalid_argument for a month or year that is none. The view is called
// from two threads when `second` is given.
MonthAudit runMonthAudit(DbConnection& connection, const AuditOptions& options, AuditView& view,
                         DbConnection* second = nullptr);

// The calls of one exchange on one day of the audited month, at most kListedRows, for
// a flagged day clicked in the window. Throws DbException.
AuditCheck callsOfDay(DbConnection& connection, const MonthAudit& audit, const std::string& exchange, int day);

// Whether a day of an exchange looks missing, by the rule above; `calls` holds the
// exchange's calls of each day of the month, day 1 first.
std::vector<bool> missingDays(const std::vector<int64_t>& calls);

}  // namespace tevra
