#include "audit/month_audit.h"

#include "core/calendar.h"
#include "schema/raw_imports.h"
#include "session/db.h"

#include <algorithm>
#include <cstdio>
#include <future>
#include <map>
#include <set>
#include <stdexcept>

namespace tevra {

namespace {

constexpr int kInterrupted = 1317;
constexpr long long kSortBuffer = 64LL << 20;

// The source of the calls: the month's table, or raw.raw with the exchange the build
// would give each call (an exchange it has, else the special filter's, else the longest
// of the 8-, 7- and 6-digit prefixes).
constexpr const char* kRawWithExchange =
    "raw.raw a left join cdrhome.filter0 f on f.dn=a.calling_id"
    " left join cdrhome.levels l8 on l8.code=left(a.calling_id,8)"
    " left join cdrhome.levels l7 on l7.code=left(a.calling_id,7)"
    " left join cdrhome.levels l6 on l6.code=left(a.calling_id,6)";
constexpr const char* kRawExchange = "coalesce(a.exg,f.exg,l8.exg,l7.exg,l6.exg)";

struct Source {
    std::string from;      // the FROM clause
    std::string exchange;  // the exchange expression
    std::string inMonth;   // a condition: the call's date lies in the month
};

struct MonthDates {
    std::string first, next;  // 'YYYY-MM-01' of the month and of the month after
    int days = 0;
};

MonthDates datesOf(const PeriodSelection& period) {
    const int year = period.month.year, month = period.month.month;
    MonthDates dates;
    dates.days = daysInMonth(year, month, LeapRule::Gregorian);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-01", year, month);
    dates.first = text;
    std::snprintf(text, sizeof text, "%04d-%02d-01", month == 12 ? year + 1 : year, month == 12 ? 1 : month + 1);
    dates.next = text;
    return dates;
}

std::string dayText(const std::string& first, int day) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d", day);
    return first.substr(0, 8) + text;
}

// A stop seen between statements or in one that Stop's cancel ended: it unwinds the
// audit's passes, on either thread, to runMonthAudit, which ends the audit Cancelled.
struct StopSeen {};

class Statements {
public:
    Statements(DbConnection& connection, RunView& view) : connection_(connection), view_(view) {}
    // Streams the rows of one statement to `row`.
    void each(const std::string& progress, const std::string& statement,
              const std::function<void(const DbRecordset&)>& row) {
        if (view_.stopRequested()) throw StopSeen();
        if (!progress.empty()) view_.setStatus(progress);
        try {
            DbRecordset rows;
            rows.open(statement, connection_, DbFetch::Stream);
            for (; !rows.eof(); rows.moveNext()) row(rows);
            rows.close();
        } catch (const DbException& error) {
            if (error.number() == kInterrupted && view_.stopRequested()) throw StopSeen();
            throw;
        }
    }
    int64_t count(const std::string& statement) {
        int64_t n = 0;
        each("", statement, [&](const DbRecordset& rows) { n = rows.field(0).toInt(); });
        return n;
    }
    DbConnection& connection() { return connection_; }

private:
    DbConnection& connection_;
    RunView& view_;
};

// The face of a statement that reports to no one.
class QuietView : public RunView {
public:
    void showMessage(MessageIcon, const std::string&, const std::string&) override {}
};

std::vector<std::string> fieldsOf(const DbRecordset& rows) {
    std::vector<std::string> fields;
    fields.reserve(static_cast<std::size_t>(rows.fieldCount()));
    for (int i = 0; i < rows.fieldCount(); ++i)
        fields.push_back(rows.field(i).isNull() ? "NULL" : rows.field(i).text());
    return fields;
}

AuditCheck check(std::string sheet, std::string title, std::vector<std::string> headings) {
    AuditCheck c;
    c.sheet = std::move(sheet);
    c.title = std::move(title);
    c.headings = std::move(headings);
    return c;
}

const std::vector<std::string> kCallHeadings = {"EXCHANGE", "DATE", "TIME", "CALLING", "CALLED", "DURATION", "UNITS"};
constexpr const char* kCallColumns = "a.date,a.time,a.calling_id,a.called_id,a.duration,a.units";

void addPerExchange(AuditCheck& c, const std::string& exchange, int64_t n) {
    if (n == 0) return;
    c.count += n;
    auto found = std::find_if(c.perExchange.begin(), c.perExchange.end(),
                              [&](const auto& entry) { return entry.first == exchange; });
    if (found == c.perExchange.end())
        c.perExchange.emplace_back(exchange, n);
    else
        found->second += n;
}

// A call as the balance matches it between raw.raw and the month's table: every field
// the build copies but the exchange, which each side gives by its own expression.
constexpr const char* kBalanceFields =
    "concat_ws(char(1),ifnull(a.calling_id,char(2)),ifnull(a.called_id,char(2)),ifnull(a.date,char(2)),"
    "ifnull(a.time,char(2)),ifnull(a.duration,char(2)),ifnull(a.units,char(2)))";

// The calls of one exchange and day on one side of the balance: their count and two
// sums of their hashes. Two sides with the same count and sums hold the same calls.
struct CallSums {
    int64_t records = 0, crc = 0, crcc = 0;
    bool operator==(const CallSums& other) const {
        return records == other.records && crc == other.crc && crcc == other.crcc;
    }
    void add(const CallSums& other) {
        records += other.records;
        crc += other.crc;
        crcc += other.crcc;
    }
};
using DaySums = std::map<std::pair<std::string, int>, CallSums>;

std::string balanceSums() {
    return std::string(",sum(crc32(") + kBalanceFields + ")),sum(crc32c(" + kBalanceFields + "))";
}

CallSums sumsOf(const DbRecordset& rows, int countField, int firstSum) {
    return {rows.field(countField).toInt(), rows.field(firstSum).toInt(), rows.field(firstSum + 1).toInt()};
}

// The days an exchange should have had calls on beyond its own first and last: those
// on which one of its neighbours (the other exchanges judged) has its usual calls, or,
// with no neighbour, every day of the month.
std::vector<bool> liveDays(const std::map<std::string, std::vector<int64_t>>& calls, const std::string& exchange,
                           int days) {
    std::vector<bool> live(static_cast<std::size_t>(days), false);
    bool neighbours = false;
    for (const auto& [other, counts] : calls) {
        if (other == exchange) continue;
        std::vector<int64_t> busy;
        for (int64_t n : counts)
            if (n > 0) busy.push_back(n);
        if (busy.empty()) continue;
        std::sort(busy.begin(), busy.end());
        int64_t usual = busy[busy.size() / 2];
        if (usual < kFewestCallsOfAUsualDay) continue;
        neighbours = true;
        for (std::size_t day = 0; day < live.size(); ++day)
            if (counts[day] * 10 >= usual) live[day] = true;
    }
    if (!neighbours) live.assign(live.size(), true);
    return live;
}

// Calls, minutes and units per exchange and day, and the counts of the checks that a
// call shows by itself, in one pass over the month's calls: day 0 gathers the calls
// dated outside the month or not at all. The month's calls of each exchange and day
// are summed for the balance too.
void readExchangeDays(Statements& db, const Source& source, const MonthDates& dates, MonthAudit& audit, DaySums& sums) {
    const std::string statement =
        "select " + source.exchange + " as exg, if(" + source.inMonth +
        ",dayofmonth(a.date),0) as day, count(*) as calls, sum(a.duration) as seconds, sum(a.units) as units,"
        " sum(a.date is null or a.time is null) as no_date,"
        " sum(a.date is not null and not (" +
        source.inMonth +
        ")) as outside,"
        " sum(a.duration=0 and a.units>0) as zero_billed, sum(a.duration>86400) as over_day" +
        balanceSums() + " from " + source.from + " group by 1,2 order by 1,2";
    std::map<std::string, std::vector<ExchangeDay>> byExchange;
    db.each("Calls per exchange and day", statement, [&](const DbRecordset& rows) {
        std::string exchange = rows.field(0).text();
        int day = static_cast<int>(rows.field(1).toInt());
        addPerExchange(audit.noDateOrTime, exchange, rows.field(5).toInt());
        addPerExchange(audit.outsideMonth, exchange, rows.field(6).toInt());
        addPerExchange(audit.zeroDuration, exchange, rows.field(7).toInt());
        addPerExchange(audit.longerThanDay, exchange, rows.field(8).toInt());
        // Calls of raw.raw that no exchange serves are a check of their own.
        if (day < 1 || day > dates.days || rows.field(0).isNull()) return;
        sums[{exchange, day}] = sumsOf(rows, 2, 9);
        auto& days = byExchange[exchange];
        if (days.empty()) {
            for (int d = 1; d <= dates.days; ++d) days.push_back({exchange, d});
        }
        ExchangeDay& entry = days[static_cast<std::size_t>(day - 1)];
        entry.calls = rows.field(2).toInt();
        entry.minutes = static_cast<double>(rows.field(3).toInt()) / 60.0;
        entry.units = rows.field(4).toInt();
    });
    std::map<std::string, std::vector<int64_t>> calls;
    for (const auto& [exchange, days] : byExchange)
        for (const ExchangeDay& day : days) calls[exchange].push_back(day.calls);
    for (auto& [exchange, days] : byExchange) {
        audit.exchanges.push_back(exchange);
        std::vector<bool> missing = missingDays(calls[exchange], liveDays(calls, exchange, dates.days));
        for (ExchangeDay& day : days) {
            day.missing = missing[static_cast<std::size_t>(day.day - 1)];
            audit.calls += day.calls;
            audit.minutes += day.minutes;
            audit.units += day.units;
            if (day.missing) {
                addPerExchange(audit.missingDays, exchange, 1);
                audit.missingDays.rows.push_back({exchange, dayText(dates.first, day.day), std::to_string(day.calls)});
            }
            audit.days.push_back(day);
        }
    }
}

// The first rows of a check that found something, from each source in turn.
void listRows(Statements& db, const std::vector<Source>& sources, AuditCheck& c, const std::string& condition) {
    for (const Source& source : sources) {
        int left = kListedRows - static_cast<int>(c.rows.size());
        if (c.count == 0 || left <= 0) return;
        db.each(c.title,
                "select " + source.exchange + " as exg," + kCallColumns + " from " + source.from + " where " +
                    condition + " limit " + std::to_string(left),
                [&](const DbRecordset& rows) { c.rows.push_back(fieldsOf(rows)); });
    }
}

// A 64-bit hash of a call's exchange, numbers, date, time and duration (two CRCs of
// the fields joined): grouping on one number lets the server sort the month once, in
// its sort buffer, instead of building a temporary table of every distinct call.
std::string callHash(const Source& source) {
    const std::string fields = "concat_ws(char(1),ifnull(" + source.exchange +
                               ",''),ifnull(a.calling_id,char(2)),ifnull(a.called_id,char(2)),ifnull(a.date,char(2)),"
                               "ifnull(a.time,char(2)),ifnull(a.duration,char(2)))";
    return "(crc32(" + fields + ")<<32|crc32c(" + fields + "))";
}

// Groups of equal calls; each copy beyond the first is one duplicate of its exchange.
// The groups are found by the calls' hash, in one sort; the least and the greatest of
// each field of a group tell whether its calls are equal indeed, so two different
// calls that share a hash are not counted.
void readDuplicates(Statements& db, const Source& source, AuditCheck& duplicates) {
    std::string extremes;
    for (const char* field : {"a.date", "a.time", "a.calling_id", "a.called_id", "a.duration"})
        extremes += std::string(",min(") + field + "),max(" + field + ")";
    db.each("Duplicate calls",
            "select SQL_BIG_RESULT min(" + source.exchange + "),count(*),min(a.units)" + extremes + " from " +
                source.from + " where " + source.inMonth + " group by " + callHash(source) + " having count(*)>1",
            [&](const DbRecordset& rows) {
                std::vector<std::string> call = {rows.field(0).isNull() ? "NULL" : rows.field(0).text()};
                for (int field = 3; field < 13; field += 2) {
                    if (rows.field(field).value() != rows.field(field + 1).value()) return;
                    call.push_back(rows.field(field).isNull() ? "NULL" : rows.field(field).text());
                }
                call.push_back(rows.field(2).text());
                call.push_back(rows.field(1).text());
                addPerExchange(duplicates, rows.field(0).text(), rows.field(1).toInt() - 1);
                if (duplicates.rows.size() < static_cast<std::size_t>(kListedRows))
                    duplicates.rows.push_back(std::move(call));
            });
}

// The calls of raw.raw beside the month's table: those dated outside the month or not
// at all, and the month's calls of each exchange and day summed for the balance, in one
// pass; then the month's calls still without an exchange, for which alone the prefixes
// are looked up (the build has given every other call of the month its exchange), with
// the exchange the build would give them: those that get none are the numbers of no
// exchange.
void readRawLeftOver(Statements& db, const Source& raw, const MonthDates& dates, MonthAudit& audit, DaySums& sums) {
    db.each("Calls of raw.raw",
            "select a.exg, if(" + raw.inMonth +
                ",dayofmonth(a.date),0), count(*), sum(a.date is null or a.time is null), sum(a.date is not null and "
                "not (" +
                raw.inMonth + "))" + balanceSums() + " from raw.raw a group by 1,2",
            [&](const DbRecordset& rows) {
                addPerExchange(audit.noDateOrTime, "raw.raw", rows.field(3).toInt());
                addPerExchange(audit.outsideMonth, "raw.raw", rows.field(4).toInt());
                int day = static_cast<int>(rows.field(1).toInt());
                if (!rows.field(0).isNull() && day >= 1 && day <= dates.days)
                    sums[{rows.field(0).text(), day}].add(sumsOf(rows, 2, 5));
            });
    db.each("Calls of raw.raw without an exchange",
            "select " + std::string(kRawExchange) + ", dayofmonth(a.date), count(*)" + balanceSums() + " from " +
                raw.from + " where a.exg is null and " + raw.inMonth + " group by 1,2",
            [&](const DbRecordset& rows) {
                if (rows.field(0).isNull())
                    addPerExchange(audit.noExchange, "raw.raw", rows.field(2).toInt());
                else
                    sums[{rows.field(0).text(), static_cast<int>(rows.field(1).toInt())}].add(sumsOf(rows, 2, 3));
            });
}

void readNoExchangeInRaw(Statements& db, const Source& raw, MonthAudit& audit) {
    audit.noExchange.count =
        db.count("select count(*) from " + raw.from + " where " + raw.inMonth + " and " + kRawExchange + " is null");
}

// The month's files of the ledger, each content at each path once: a file decoded
// again at the same path is another run of the same collection, the same content
// under another name or from another folder a second collection. Of a file's runs
// the balance follows the one whose output was loaded, else the latest.
struct MonthFile {
    std::vector<const LedgerEntry*> runs;  // in the ledger's order
    std::string first, last;               // the dates of its first and last call
    const LedgerEntry* chosen = nullptr;   // the run the balance follows
};

void readFiles(const std::string& ledgerFolder, const MonthDates& dates, MonthAudit& audit,
               std::vector<LedgerEntry>& all, std::vector<MonthFile>& files) {
    if (ledgerFolder.empty()) return;
    try {
        all = ExtractionLedger(ledgerFolder).readAll();
    } catch (const LedgerError& error) {
        audit.filesNote = error.what();
        return;
    }
    const std::string last = dayText(dates.first, dates.days);
    std::map<std::pair<std::string, std::string>, std::size_t> byFile;
    for (const LedgerEntry& entry : all) {
        // A call whose date is no date (a C-DOT file named otherwise) places its file in no month.
        std::string first = ledgerCallDate(entry.firstCall), lastCall = ledgerCallDate(entry.lastCall);
        if (first.empty() || lastCall.empty() || first > last || lastCall < dates.first) continue;
        auto [at, added] = byFile.try_emplace({entry.fingerprint, entry.path}, files.size());
        if (added) files.push_back({{}, first, lastCall});
        files[at->second].runs.push_back(&entry);
    }
    if (files.empty()) {
        audit.filesNote = "The extraction ledger " + ledgerFolder + " holds no file of the month.";
        return;
    }
    std::map<std::string, std::vector<const MonthFile*>> byFingerprint;
    for (const MonthFile& file : files) byFingerprint[file.runs.front()->fingerprint].push_back(&file);
    for (const auto& [fingerprint, copies] : byFingerprint) {
        if (copies.size() < 2) continue;
        audit.filesTwice.count += static_cast<int64_t>(copies.size()) - 1;
        for (const MonthFile* file : copies) {
            const LedgerEntry& run = *file->runs.back();
            audit.filesTwice.rows.push_back(
                {"extracted", run.path, run.runTime, run.family, std::to_string(run.records), fingerprint});
        }
    }
    for (int day = 1; day <= dates.days; ++day) {
        std::string date = dayText(dates.first, day);
        bool covered = std::any_of(files.begin(), files.end(),
                                   [&](const MonthFile& file) { return file.first <= date && file.last >= date; });
        if (!covered) {
            ++audit.daysWithoutFile.count;
            audit.daysWithoutFile.rows.push_back({date});
        }
    }
}

// Per folder and family, the running numbers of the month's files that skip.
void readRunningNumbers(const std::vector<MonthFile>& files, AuditCheck& gaps) {
    std::map<std::pair<std::string, std::string>, std::vector<std::string>> byFolder;
    for (const MonthFile& file : files) {
        const std::string& path = file.runs.front()->path;
        std::size_t slash = path.find_last_of("/\\");
        std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
        byFolder[{folder, file.runs.front()->family}].push_back(
            path.substr(slash == std::string::npos ? 0 : slash + 1));
    }
    for (const auto& [folder, names] : byFolder) {
        std::size_t left = static_cast<std::size_t>(kListedRows) - std::min(gaps.rows.size(), std::size_t(kListedRows));
        RunningNumberGaps found = missingRunningNumbers(names, left);
        addPerExchange(gaps, folder.first.empty() ? "." : folder.first, found.missing);
        for (const std::string& name : found.first) gaps.rows.push_back({folder.first, folder.second, name});
    }
}

// One import of the import's ledger.
struct ImportRow {
    std::string file, imported, user;
    int64_t records = 0;
    std::string fingerprint;  // empty in a row of a version that kept none
};

struct Imports {
    bool ledger = false;                     // the server holds the import's ledger
    std::vector<ImportRow> ofMonth;          // made from the month's first day to the end of the month after
    std::map<std::string, ImportRow> loads;  // the imports of the month's files' outputs, by fingerprint
    bool unfingerprinted = false;            // an import of the month without a fingerprint
};

// The import's ledger of the files loaded into raw.raw, when the server holds it: the
// imports made from the month's first day to the end of the month after are listed as
// the month's imports. The import refuses a content it holds already, and a content
// imported again on request takes the place of its row: a file imported twice shows in
// the duplicate calls, not here. The imports of the month's files' outputs (the
// extraction ledger names each output by the fingerprint the import's ledger keeps of
// the file it loaded) link the files to raw.raw. A ledger of a version that kept no
// fingerprint gets the column at the next import; until then none of its rows links.
Imports readImportLedger(Statements& db, const MonthDates& dates, const std::vector<MonthFile>& files) {
    Imports imports;
    if (db.count("select count(*) from information_schema.tables where table_schema='cdrhome'"
                 " and table_name='raw_imports'") == 0)
        return imports;
    imports.ledger = true;
    auto importOf = [](const DbRecordset& rows) {
        return ImportRow{rows.field(0).text(), rows.field(1).text(), rows.field(3).text(), rows.field(2).toInt(),
                         rows.field(4).isNull() ? std::string() : rows.field(4).text()};
    };
    const bool fingerprints = db.count(
                                  "select count(*) from information_schema.columns where table_schema='cdrhome'"
                                  " and table_name='raw_imports' and column_name='fingerprint'") > 0;
    const std::string columns =
        std::string("select file,imported,records,user,") + (fingerprints ? "fingerprint" : "null") + " from ";
    db.each("Files imported",
            columns + kImportLedger + " where imported>='" + dates.first + "' and imported<date_add('" + dates.next +
                "',interval 1 month) order by imported",
            [&](const DbRecordset& rows) { imports.ofMonth.push_back(importOf(rows)); });
    for (const ImportRow& import : imports.ofMonth) imports.unfingerprinted |= import.fingerprint.empty();
    std::set<std::string> outputs;
    for (const MonthFile& file : files)
        for (const LedgerEntry* run : file.runs)
            if (!run->outputFingerprint.empty()) outputs.insert(run->outputFingerprint);
    if (outputs.empty() || !fingerprints) return imports;
    std::string list;
    for (const std::string& output : outputs) list += (list.empty() ? "" : ",") + db.connection().quote(output);
    db.each("Files loaded", columns + kImportLedger + " where fingerprint in (" + list + ")",
            [&](const DbRecordset& rows) { imports.loads.emplace(rows.field(4).text(), importOf(rows)); });
    return imports;
}

// The records of the month each exchange has in the table and in raw.raw beside it.
struct ExchangeRecords {
    int64_t inTable = 0, inRawOnly = 0;
};

using DayKey = std::pair<std::string, int>;

// How many calls of each exchange and day of `keys` both the table and raw.raw hold:
// the calls of those dates matched one by one, grouped by their hash.
std::map<DayKey, int64_t> matchCalls(Statements& db, const Source& table, const Source& raw, const MonthDates& dates,
                                     const std::set<DayKey>& keys) {
    std::map<DayKey, int64_t> common;
    std::set<int> days;
    for (const DayKey& key : keys) days.insert(key.second);
    if (days.empty()) return common;
    std::string list;
    for (int day : days) list += (list.empty() ? "'" : ",'") + dayText(dates.first, day) + "'";
    const std::string hash = std::string("(crc32(") + kBalanceFields + ")<<32|crc32c(" + kBalanceFields + "))";
    db.each("Calls of raw.raw beside the table",
            "select g.exg,g.day,sum(least(g.t,g.r)) from (select u.exg,u.day,sum(u.s=0) t,sum(u.s=1) r from"
            " (select " +
                table.exchange + " exg,dayofmonth(a.date) day," + hash + " h,0 s from " + table.from +
                " where a.date in (" + list + ") union all select " + raw.exchange + ",dayofmonth(a.date)," + hash +
                ",1 from " + raw.from + " where a.date in (" + list +
                ")) u group by u.h,u.exg,u.day) g group by g.exg,g.day",
            [&](const DbRecordset& rows) {
                DayKey key{rows.field(0).text(), static_cast<int>(rows.field(1).toInt())};
                if (!rows.field(0).isNull() && keys.count(key)) common[key] = rows.field(2).toInt();
            });
    return common;
}

// Which of raw.raw's calls of the month the table holds, per exchange and day. A day
// whose calls are the same on both sides (count and sums), or that one side lacks,
// tells by itself. Before the clean-up raw.raw holds all of the table's calls of every
// day, so a day where raw.raw holds more calls than the table, and others, is matched
// call by call; after it, no day of raw.raw holds all of the table's calls of that day
// and every call of the month in raw.raw is one the table does not hold (also a copy of
// a billed call loaded again): a day where raw.raw holds fewer calls than the table is
// matched only when another day shows raw.raw before its clean-up. Returns how many of
// the table's calls raw.raw holds too (none once it is cleared).
int64_t matchRawToTable(Statements& db, const Source& table, const Source& raw, const MonthDates& dates,
                        const DaySums& inTable, const DaySums& inRaw, std::map<std::string, ExchangeRecords>& records,
                        std::vector<LateRecords>& late) {
    std::map<DayKey, int64_t> common;
    std::set<DayKey> keys, more, fewer;
    for (const auto& [key, sums] : inTable) keys.insert(key);
    for (const auto& [key, sums] : inRaw) keys.insert(key);
    auto sumsAt = [](const DaySums& side, const DayKey& key) {
        auto found = side.find(key);
        return found == side.end() ? CallSums{} : found->second;
    };
    for (const DayKey& key : keys) {
        CallSums t = sumsAt(inTable, key), r = sumsAt(inRaw, key);
        if (t.records == 0 || r.records == 0 || t == r)
            common[key] = t == r ? t.records : 0;
        else
            (r.records > t.records ? more : fewer).insert(key);
    }
    for (const auto& [key, both] : matchCalls(db, table, raw, dates, more)) common[key] = both;
    bool cleared = true;
    for (const DayKey& key : keys) {
        int64_t t = sumsAt(inTable, key).records;
        if (t > 0 && common[key] == t) cleared = false;
    }
    if (!cleared)
        for (const auto& [key, both] : matchCalls(db, table, raw, dates, fewer)) common[key] = both;
    int64_t held = 0;
    for (const DayKey& key : keys) {
        int64_t t = sumsAt(inTable, key).records, r = sumsAt(inRaw, key).records;
        int64_t both = cleared ? 0 : common[key];
        held += both;
        records[key.first].inTable += t;
        records[key.first].inRawOnly += r - both;
        if (r > both) late.push_back({key.first, key.second, r - both});
    }
    return held;
}

std::string byReasonText(const std::map<std::string, int64_t>& setAside) {
    std::string text;
    for (const auto& [reason, n] : setAside) text += (text.empty() ? "" : ", ") + reason + "=" + std::to_string(n);
    return text;
}

void addNote(BalanceLine& line, const std::string& note) { line.note += (line.note.empty() ? "" : "; ") + note; }

void flag(BalanceLine& line, const std::string& why) {
    line.difference = true;
    addNote(line, why);
}

// What the balance knows of one file of the month, from the run of it that it follows.
BalanceLine fileLine(MonthFile& file, const Imports& imports, MonthAudit& audit) {
    std::set<std::string> loaded;
    const LedgerEntry* chosen = nullptr;
    for (const LedgerEntry* run : file.runs) {
        bool isLoaded = imports.loads.count(run->outputFingerprint) > 0;
        if (isLoaded) loaded.insert(run->outputFingerprint);
        bool chosenLoaded = chosen && imports.loads.count(chosen->outputFingerprint) > 0;
        if (!chosen || (isLoaded && !chosenLoaded) || (isLoaded == chosenLoaded && run->runTime >= chosen->runTime))
            chosen = run;
    }
    file.chosen = chosen;
    BalanceLine line;
    line.name = chosen->path;
    line.status = ledgerStatusText(chosen->status);
    line.runs = static_cast<int>(file.runs.size());
    int64_t setAside = 0;
    for (const auto& [reason, n] : chosen->setAside) setAside += n;
    line.found = chosen->found;
    line.written = chosen->records;
    line.setAside = setAside;
    line.byReason = byReasonText(chosen->setAside);
    if (chosen->found != chosen->records + setAside)
        flag(line, "found " + std::to_string(chosen->found) + ", written and set aside " +
                       std::to_string(chosen->records + setAside));
    if (chosen->status == LedgerStatus::Partial)
        flag(line, "decoded in part: the records after the cut are not counted");
    else if (chosen->status == LedgerStatus::Damaged)
        flag(line, "damaged: the records after the damage are not counted");
    if (loaded.size() > 1) flag(line, "loaded " + std::to_string(loaded.size()) + " times, from outputs of its runs");
    if (!loaded.empty()) {
        const ImportRow& import = imports.loads.at(chosen->outputFingerprint);
        addNote(line, "loaded from " + import.file + " on " + import.imported);
    } else if (chosen->outputFingerprint.empty()) {
        addNote(line, "the ledger holds no fingerprint of its output: its loading cannot be followed");
    } else if (!imports.ledger) {
        addNote(line, "the server holds no import ledger");
    } else if (imports.unfingerprinted) {
        addNote(line, "its output " + chosen->output +
                          " is not linked: the import ledger holds imports of the month made before it kept "
                          "fingerprints");
    } else {
        addNote(line, "its output " + chosen->output +
                          " is not in the import ledger (not loaded, or loaded before the import ledger existed)");
    }
    audit.files.push_back(*chosen);
    audit.monthFiles.rows.push_back({"extracted", chosen->path, chosen->runTime, chosen->family,
                                     std::to_string(chosen->records), chosen->firstCall, chosen->lastCall, ""});
    return line;
}

// The lines written into one loaded output, by the ledger: the files of the latest run
// that wrote it (runs that wrote the same content wrote the same lines).
int64_t writtenInto(const std::vector<LedgerEntry>& all, const std::string& output) {
    std::string latest;
    for (const LedgerEntry& entry : all)
        if (entry.outputFingerprint == output) latest = std::max(latest, entry.runTime);
    int64_t written = 0;
    for (const LedgerEntry& entry : all)
        if (entry.outputFingerprint == output && entry.runTime == latest) written += entry.records;
    return written;
}

// The balance's lines of the month's files and of the imports of their outputs. Returns
// why the month's written records cannot be held against its records, if they cannot.
std::vector<std::string> addFileLines(MonthAudit& audit, const MonthDates& dates, const std::vector<LedgerEntry>& all,
                                      std::vector<MonthFile>& files, const Imports& imports) {
    RecordBalance& balance = audit.balance;
    const std::string last = dayText(dates.first, dates.days);
    bool everyFileLoaded = true, withinMonth = true;
    std::set<std::string> outputs;
    for (MonthFile& file : files) {
        balance.lines.push_back(fileLine(file, imports, audit));
        const BalanceLine& line = balance.lines.back();
        balance.found += *line.found;
        balance.setAside += *line.setAside;
        balance.written += *line.written;
        if (imports.loads.count(file.chosen->outputFingerprint))
            outputs.insert(file.chosen->outputFingerprint);
        else
            everyFileLoaded = false;
        withinMonth = withinMonth && file.first >= dates.first && file.last <= last;
    }
    for (const std::string& output : outputs) {
        const ImportRow& import = imports.loads.at(output);
        BalanceLine line;
        line.kind = BalanceLine::Kind::Import;
        line.name = import.file + " (imported " + import.imported + ")";
        line.written = writtenInto(all, output);
        line.loaded = import.records;
        balance.loaded += import.records;
        if (*line.written != *line.loaded)
            flag(line, "the extraction wrote " + std::to_string(*line.written) + " lines into it, the import loaded " +
                           std::to_string(*line.loaded) + " rows");
        balance.lines.push_back(line);
    }
    // The written records can be held against the month's records only when every
    // record of the month came through a file of the ledger, loaded once.
    std::vector<std::string> why;
    if (files.empty()) why.push_back("the extraction ledger holds no file of the month");
    if (!everyFileLoaded) why.push_back("not every file of the month was loaded through the import ledger");
    if (!withinMonth) why.push_back("a file of the month holds calls of other months too");
    for (const ImportRow& import : imports.ofMonth) {
        if (import.fingerprint.empty()) {
            why.push_back(import.file +
                          " was imported before the import ledger kept fingerprints: it cannot be "
                          "linked to a file of the extraction ledger");
            break;
        }
        bool ours = std::any_of(all.begin(), all.end(), [&](const LedgerEntry& entry) {
            return entry.outputFingerprint == import.fingerprint;
        });
        if (!ours) {
            why.push_back(import.file + " was loaded from elsewhere (no file of the extraction ledger wrote it)");
            break;
        }
    }
    return why;
}

// The balance's lines of the month's exchanges: their records in the table and in
// raw.raw beside it.
void addExchangeLines(MonthAudit& audit, const std::map<std::string, ExchangeRecords>& records) {
    RecordBalance& balance = audit.balance;
    for (const auto& [exchange, counts] : records) {
        BalanceLine line;
        line.kind = BalanceLine::Kind::Exchange;
        line.name = exchange.empty() ? "(none)" : exchange;
        if (!audit.rawOnly) line.inTable = counts.inTable;
        line.inRawOnly = counts.inRawOnly;
        balance.inTable += counts.inTable;
        balance.inRawOnly += counts.inRawOnly;
        if (audit.rawOnly)
            line.note = "the month has no table yet";
        else if (counts.inRawOnly > 0)
            flag(line, std::to_string(counts.inRawOnly) + " records of the month in raw.raw, not in the table");
        balance.lines.push_back(line);
    }
    if (audit.noExchange.count > 0 && !audit.rawOnly) {
        BalanceLine line;
        line.kind = BalanceLine::Kind::Exchange;
        line.name = "(no exchange)";
        line.inTable = 0;
        line.inRawOnly = audit.noExchange.count;
        balance.inRawOnly += audit.noExchange.count;
        flag(line, "records of the month in raw.raw whose number no exchange serves");
        balance.lines.push_back(line);
    }
}

// The record balance: the month's files, the imports of their outputs, the month's
// records of each exchange in the table and in raw.raw beside it, and the month's sums.
void buildBalance(MonthAudit& audit, const MonthDates& dates, const std::vector<LedgerEntry>& all,
                  std::vector<MonthFile>& files, const Imports& imports,
                  const std::map<std::string, ExchangeRecords>& records) {
    RecordBalance& balance = audit.balance;
    std::vector<std::string> why = addFileLines(audit, dates, all, files, imports);
    addExchangeLines(audit, records);
    BalanceLine month;
    month.kind = BalanceLine::Kind::Month;
    month.name = audit.period.text();
    if (!files.empty()) {
        month.found = balance.found;
        month.written = balance.written;
        month.setAside = balance.setAside;
        month.loaded = balance.loaded;
    }
    if (!audit.rawOnly) month.inTable = balance.inTable;
    month.inRawOnly = balance.inRawOnly;
    if (audit.rawOnly) why.push_back("the month has no table yet");
    if (why.empty()) {
        if (balance.written != balance.inTable + balance.inRawOnly)
            flag(month, "written " + std::to_string(balance.written) + ", in the table and raw.raw " +
                            std::to_string(balance.inTable + balance.inRawOnly));
    } else {
        std::string text;
        for (const std::string& reason : why) text += (text.empty() ? "" : "; ") + reason;
        month.note = "not compared with the written records: " + text;
    }
    balance.lines.push_back(month);
    for (const BalanceLine& line : balance.lines)
        if (line.difference) ++balance.differences;
}

// Whether raw.raw still holds the month's table (before the month's clean-up) or none
// of it (after): anything between is flagged.
void noteRawState(MonthAudit& audit, int64_t held) {
    RecordBalance& balance = audit.balance;
    if (audit.rawOnly || balance.inTable == 0) return;
    if (held == balance.inTable) {
        balance.notes.push_back("raw.raw still holds every record of " + audit.table +
                                " (the month is not cleared from raw.raw yet).");
    } else if (held > 0) {
        ++balance.differences;
        balance.notes.push_back("raw.raw holds " + std::to_string(held) + " of the " + std::to_string(balance.inTable) +
                                " records of " + audit.table +
                                ": neither all of them (before the clean-up) nor none (after it).");
    }
}

bool tableExists(Statements& db, const MonthTable& table) {
    return db.count("select count(*) from information_schema.tables where table_schema='cdr' and table_name=" +
                    db.connection().quote(table.name())) > 0;
}

void nameChecks(MonthAudit& audit) {
    audit.missingDays = check("Missing Days", "Missing days", {"EXCHANGE", "DATE", "CALLS"});
    audit.duplicates = check("Duplicate Calls", "Duplicate calls",
                             {"EXCHANGE", "DATE", "TIME", "CALLING", "CALLED", "DURATION", "UNITS", "COPIES"});
    audit.outsideMonth = check("Outside Month", "Calls outside the month", kCallHeadings);
    audit.zeroDuration = check("Zero Duration", "Billed calls of zero duration", kCallHeadings);
    audit.longerThanDay = check("Longer Than A Day", "Calls longer than a day", kCallHeadings);
    audit.noExchange = check("No Exchange", "Numbers of no exchange", kCallHeadings);
    audit.noDateOrTime = check("No Date Or Time", "Calls without a date or a time", kCallHeadings);
    audit.filesTwice = check("Files Twice", "Files extracted or imported twice",
                             {"HOW", "FILE", "RUN", "FAMILY", "RECORDS", "FINGERPRINT"});
    audit.daysWithoutFile = check("Days Without File", "Days no file covers", {"DATE"});
    audit.runningNumbers = check("Running Numbers", "Running numbers skipped", {"FOLDER", "FAMILY", "MISSING FILE"});
    audit.monthFiles = check("Files", "Files of the month",
                             {"HOW", "FILE", "WHEN", "FAMILY", "RECORDS", "FIRST CALL", "LAST CALL", "USER"});
}

// "Title:" and the count in the column of the checks' counts, then the list, if any.
std::string countLine(const std::string& title, int64_t count, const std::string& list) {
    std::string line = title + ":";
    line.resize(std::max<std::size_t>(line.size() + 1, 36), ' ');
    line += std::to_string(count);
    if (!list.empty()) line += "  (" + list + ")";
    return line;
}

// The field `field` of the first rows, joined.
std::string listOf(const std::vector<std::vector<std::string>>& rows, std::size_t field) {
    constexpr std::size_t kShown = 10;
    std::string list;
    for (std::size_t i = 0; i < rows.size() && i < kShown; ++i) list += (i ? ", " : "") + rows[i][field];
    return list + (rows.size() > kShown ? ", ..." : "");
}

// The balance in the summary: its sums, the late records, and each flagged line.
std::vector<std::string> balanceLines(const MonthAudit& audit) {
    const RecordBalance& balance = audit.balance;
    std::vector<std::string> lines;
    lines.push_back(countLine("Record balance", balance.differences, ""));
    if (!audit.files.empty())
        lines.push_back("  Files: found " + std::to_string(balance.found) + " = written " +
                        std::to_string(balance.written) + " + set aside " + std::to_string(balance.setAside) +
                        "; loaded into raw.raw " + std::to_string(balance.loaded));
    lines.push_back("  The month: in " + (audit.rawOnly ? std::string("no table") : audit.table) + " " +
                    std::to_string(balance.inTable) + " + in raw.raw, not in the table " +
                    std::to_string(balance.inRawOnly));
    if (!balance.lines.empty() && !balance.lines.back().difference && !balance.lines.back().note.empty())
        lines.push_back("  The month's records are " + balance.lines.back().note);
    if (!balance.late.empty()) {
        std::vector<std::vector<std::string>> late;
        for (const LateRecords& day : balance.late)
            late.push_back({(day.exchange.empty() ? "(none)" : day.exchange) + " " +
                            dayText(datesOf(audit.period).first, day.day) + " " + std::to_string(day.records)});
        lines.push_back("  In raw.raw, not in the table: " + listOf(late, 0));
    }
    constexpr int kFlaggedShown = 10;
    int shown = 0;
    for (const BalanceLine& line : balance.lines)
        if (line.difference && shown++ < kFlaggedShown) lines.push_back("  " + line.name + ": " + line.note);
    for (const std::string& note : balance.notes) lines.push_back("  " + note);
    return lines;
}

std::string formatNumber(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f", value);
    return text;
}

}  // namespace

std::vector<bool> missingDays(const std::vector<int64_t>& calls) {
    return missingDays(calls, std::vector<bool>(calls.size(), false));
}

std::vector<bool> missingDays(const std::vector<int64_t>& calls, const std::vector<bool>& live) {
    std::vector<bool> missing(calls.size(), false);
    std::vector<int64_t> busy;
    for (int64_t n : calls)
        if (n > 0) busy.push_back(n);
    if (busy.empty()) return missing;
    std::sort(busy.begin(), busy.end());
    int64_t usual = busy[busy.size() / 2];
    if (usual < kFewestCallsOfAUsualDay) return missing;
    auto first = std::find_if(calls.begin(), calls.end(), [](int64_t n) { return n > 0; }) - calls.begin();
    auto last = calls.rend() - std::find_if(calls.rbegin(), calls.rend(), [](int64_t n) { return n > 0; }) - 1;
    for (std::size_t day = 0; day < calls.size(); ++day) {
        bool inside = static_cast<std::ptrdiff_t>(day) >= first && static_cast<std::ptrdiff_t>(day) <= last;
        if (inside || (day < live.size() && live[day])) missing[day] = calls[day] * 10 < usual;
    }
    return missing;
}

std::string ledgerCallDate(const std::string& call) {
    auto digits = [&](std::size_t from, std::size_t count) {
        return call.size() >= from + count && std::all_of(call.begin() + static_cast<std::ptrdiff_t>(from),
                                                          call.begin() + static_cast<std::ptrdiff_t>(from + count),
                                                          [](char c) { return c >= '0' && c <= '9'; });
    };
    // EWSD writes its dates with slashes, every other family with dashes.
    auto separator = [&](std::size_t at) { return call.size() > at && (call[at] == '-' || call[at] == '/'); };
    if (!digits(0, 4) || !separator(4) || !digits(5, 2) || !separator(7) || !digits(8, 2)) return {};
    if (call.size() > 10 && call[10] != ',') return {};
    return call.substr(0, 4) + '-' + call.substr(5, 2) + '-' + call.substr(8, 2);
}

RunningNumberGaps missingRunningNumbers(const std::vector<std::string>& names, std::size_t listed) {
    // A series: the text before the number and the text after it; its numbers are
    // written as wide as the widest written with leading zeros.
    constexpr std::size_t kLongestNumber = 18;
    struct Numbers {
        std::set<int64_t> numbers;
        std::size_t width = 0;
    };
    std::map<std::pair<std::string, std::string>, Numbers> series;
    for (const std::string& name : names) {
        std::size_t dot = name.find_last_of('.');
        std::size_t end = dot == std::string::npos || dot == 0 ? name.size() : dot;
        std::size_t begin = end;
        while (begin > 0 && name[begin - 1] >= '0' && name[begin - 1] <= '9') --begin;
        if (begin == end || end - begin > kLongestNumber) continue;
        std::string number = name.substr(begin, end - begin);
        Numbers& found = series[{name.substr(0, begin), name.substr(end)}];
        found.numbers.insert(std::stoll(number));
        if (number.size() > 1 && number[0] == '0') found.width = std::max(found.width, number.size());
    }
    RunningNumberGaps gaps;
    for (const auto& [form, found] : series) {
        const std::set<int64_t>& numbers = found.numbers;
        // Names whose numbers leave out more than they hold count something else than
        // files (a date, as C-DOT's names carry, or a unit and a number): no series.
        int64_t left = *numbers.rbegin() - *numbers.begin() + 1 - static_cast<int64_t>(numbers.size());
        if (left > static_cast<int64_t>(numbers.size())) continue;
        for (auto next = numbers.begin(), at = next++; next != numbers.end(); at = next++) {
            gaps.missing += *next - *at - 1;
            for (int64_t n = *at + 1; n < *next && gaps.first.size() < listed; ++n) {
                std::string number = std::to_string(n);
                if (number.size() < found.width) number.insert(0, found.width - number.size(), '0');
                gaps.first.push_back(form.first + number + form.second);
            }
        }
    }
    return gaps;
}

std::vector<const AuditCheck*> MonthAudit::checks() const {
    return {&missingDays, &duplicates,   &outsideMonth, &zeroDuration,   &longerThanDay,
            &noExchange,  &noDateOrTime, &filesTwice,   &daysWithoutFile};
}

std::vector<AuditCheck*> MonthAudit::checks() {
    return {&missingDays, &duplicates,   &outsideMonth, &zeroDuration,   &longerThanDay,
            &noExchange,  &noDateOrTime, &filesTwice,   &daysWithoutFile};
}

bool MonthAudit::found() const {
    if (calls == 0 || runningNumbers.count > 0 || balance.differences > 0) return true;
    for (const AuditCheck* c : checks())
        if (c->count > 0) return true;
    return false;
}

std::vector<std::string> MonthAudit::summaryLines() const {
    std::vector<std::string> lines;
    lines.push_back("Month audit of " + table + " (" + period.text() + ")");
    if (!note.empty()) lines.push_back(note);
    lines.push_back("Exchanges " + std::to_string(exchanges.size()) + ", calls " + std::to_string(calls) +
                    ", minutes " + formatNumber(minutes) + ", units " + std::to_string(units));
    for (const AuditCheck* c : checks()) {
        std::string line = c->title + ":";
        line.resize(std::max<std::size_t>(line.size() + 1, 36), ' ');
        line += std::to_string(c->count);
        std::string by;
        for (const auto& [exchange, n] : c->perExchange)
            by += (by.empty() ? "" : ", ") + (exchange.empty() ? std::string("(none)") : exchange) + " " +
                  std::to_string(n);
        if (!by.empty() && c != &missingDays) line += "  (" + by + ")";
        if (c == &missingDays && !c->rows.empty()) {
            std::string list;
            for (std::size_t i = 0; i < c->rows.size() && i < 10; ++i)
                list += (i ? ", " : "") + c->rows[i][0] + " " + c->rows[i][1];
            line += "  (" + list + (c->rows.size() > 10 ? ", ..." : "") + ")";
        }
        lines.push_back(line);
    }
    lines.push_back(countLine(runningNumbers.title, runningNumbers.count, listOf(runningNumbers.rows, 2)));
    lines.push_back("Files of the month: " + std::to_string(files.size()) + " extracted, " + std::to_string(imports) +
                    " imported");
    if (!filesNote.empty()) lines.push_back(filesNote);
    for (std::string& line : balanceLines(*this)) lines.push_back(std::move(line));
    lines.push_back(found() ? "The audit found something to look at." : "The month is clean.");
    return lines;
}

namespace {

MonthAudit auditMonth(DbConnection& connection, const AuditOptions& options, RunView& view, DbConnection* second) {
    MonthAudit audit;
    audit.period = options.period;
    const MonthTable month = options.period.table();  // throws for a month that is none
    const MonthDates dates = datesOf(options.period);
    audit.daysInMonth = dates.days;
    nameChecks(audit);
    Statements db(connection, view);
    const std::string inMonth = "a.date>='" + dates.first + "' and a.date<'" + dates.next + "'";
    const Source raw{kRawWithExchange, kRawExchange, inMonth};
    Source source = raw;
    std::vector<Source> both = {raw};
    if (tableExists(db, month)) {
        audit.table = "cdr." + month.name();
        source = {audit.table + " a", "a.exg", inMonth};
        both = {source, raw};
    } else {
        audit.table = "raw.raw";
        audit.rawOnly = true;
        audit.note = "The month has no table cdr." + month.name() + ": this is the audit of raw.raw alone.";
    }
    // The one sort the duplicates need runs beside the passes over the month, on the
    // second connection when there is one.
    std::future<void> duplicates = std::async(second ? std::launch::async : std::launch::deferred, [&] {
        Statements sorting(second ? *second : connection, view);
        sorting.each("", "set session sort_buffer_size=" + std::to_string(kSortBuffer), [](const DbRecordset&) {});
        readDuplicates(sorting, source, audit.duplicates);
    });
    DaySums inTable, inRaw;
    readExchangeDays(db, source, dates, audit, audit.rawOnly ? inRaw : inTable);
    if (audit.calls == 0)
        audit.note += std::string(audit.note.empty() ? "" : " ") + "The month has no calls in " + audit.table + ".";
    if (audit.rawOnly)
        readNoExchangeInRaw(db, raw, audit);
    else
        readRawLeftOver(db, raw, dates, audit, inRaw);
    std::map<std::string, ExchangeRecords> records;
    // Without a table every record of the month is in raw.raw alone, as it should be.
    std::vector<LateRecords> late;
    int64_t held = matchRawToTable(db, source, raw, dates, inTable, inRaw, records, late);
    if (!audit.rawOnly) audit.balance.late = std::move(late);
    listRows(db, both, audit.noDateOrTime, "a.date is null or a.time is null");
    listRows(db, both, audit.outsideMonth, "a.date is not null and not (" + inMonth + ")");
    listRows(db, {source}, audit.zeroDuration, "a.duration=0 and a.units>0");
    listRows(db, {source}, audit.longerThanDay, "a.duration>86400");
    listRows(db, {raw}, audit.noExchange, inMonth + " and " + kRawExchange + " is null");
    duplicates.get();
    std::vector<LedgerEntry> ledger;
    std::vector<MonthFile> files;
    readFiles(options.ledgerFolder, dates, audit, ledger, files);
    readRunningNumbers(files, audit.runningNumbers);
    Imports imports = readImportLedger(db, dates, files);
    buildBalance(audit, dates, ledger, files, imports, records);
    for (const ImportRow& import : imports.ofMonth) {
        ++audit.imports;
        audit.monthFiles.rows.push_back(
            {"imported", import.file, import.imported, "", std::to_string(import.records), "", "", import.user});
    }
    audit.monthFiles.count = static_cast<int64_t>(audit.monthFiles.rows.size());
    noteRawState(audit, held);
    return audit;
}

}  // namespace

AuditResult runMonthAudit(DbConnection& connection, const AuditOptions& options, RunView& view, DbConnection* second) {
    AuditResult result;
    try {
        result.audit = auditMonth(connection, options, view, second);
        result.outcome = RunOutcome::Completed;
    } catch (const StopSeen&) {
        result.outcome = {RunOutcome::Cancelled, kAuditWasStopped};
    } catch (const DbException& failure) {
        result.outcome = {RunOutcome::Failed, failure.what()};
    } catch (const std::invalid_argument& noMonth) {
        result.outcome = {RunOutcome::Failed, noMonth.what()};
    }
    return result;
}

AuditCheck callsOfDay(DbConnection& connection, const MonthAudit& audit, const std::string& exchange, int day) {
    const MonthDates dates = datesOf(audit.period);
    Source source =
        audit.rawOnly ? Source{kRawWithExchange, kRawExchange, ""} : Source{audit.table + " a", "a.exg", ""};
    AuditCheck calls = check("Calls", "Calls of " + exchange + " on " + dayText(dates.first, day), kCallHeadings);
    QuietView quiet;
    Statements db(connection, quiet);
    db.each(calls.title,
            "select " + source.exchange + " as exg," + kCallColumns + " from " + source.from + " where " +
                source.exchange + "=" + connection.quote(exchange) + " and a.date=" +
                connection.quote(dayText(dates.first, day)) + " order by a.time limit " + std::to_string(kListedRows),
            [&](const DbRecordset& rows) { calls.rows.push_back(fieldsOf(rows)); });
    calls.count = static_cast<int64_t>(calls.rows.size());
    return calls;
}

}  // namespace tevra
