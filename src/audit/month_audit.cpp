#include "audit/month_audit.h"

#include "core/calendar.h"
#include "schema/raw_imports.h"
#include "session/db.h"

#include <algorithm>
#include <cstdio>
#include <future>
#include <map>
#include <set>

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

class Statements {
public:
    Statements(DbConnection& connection, AuditView& view) : connection_(connection), view_(view) {}
    // Streams the rows of one statement to `row`.
    void each(const std::string& progress, const std::string& statement,
              const std::function<void(const DbRecordset&)>& row) {
        if (view_.stopRequested()) throw AuditStopped();
        view_.showProgress(progress);
        try {
            DbRecordset rows;
            rows.open(statement, connection_, DbFetch::Stream);
            for (; !rows.eof(); rows.moveNext()) row(rows);
            rows.close();
        } catch (const DbException& error) {
            if (error.number() == kInterrupted && view_.stopRequested()) throw AuditStopped();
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
    AuditView& view_;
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

// Calls, minutes and units per exchange and day, and the counts of the checks that a
// call shows by itself, in one pass over the month's calls: day 0 gathers the calls
// dated outside the month or not at all.
void readExchangeDays(Statements& db, const Source& source, const MonthDates& dates, MonthAudit& audit) {
    const std::string statement =
        "select " + source.exchange + " as exg, if(" + source.inMonth +
        ",dayofmonth(a.date),0) as day, count(*) as calls, sum(a.duration) as seconds, sum(a.units) as units,"
        " sum(a.date is null or a.time is null) as no_date,"
        " sum(a.date is not null and not (" +
        source.inMonth +
        ")) as outside,"
        " sum(a.duration=0 and a.units>0) as zero_billed, sum(a.duration>86400) as over_day"
        " from " +
        source.from + " group by 1,2 order by 1,2";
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
        auto& days = byExchange[exchange];
        if (days.empty()) {
            for (int d = 1; d <= dates.days; ++d) days.push_back({exchange, d});
        }
        ExchangeDay& entry = days[static_cast<std::size_t>(day - 1)];
        entry.calls = rows.field(2).toInt();
        entry.minutes = static_cast<double>(rows.field(3).toInt()) / 60.0;
        entry.units = rows.field(4).toInt();
    });
    for (auto& [exchange, days] : byExchange) {
        audit.exchanges.push_back(exchange);
        std::vector<int64_t> calls;
        for (const ExchangeDay& day : days) calls.push_back(day.calls);
        std::vector<bool> missing = missingDays(calls);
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

// The calls of raw.raw that the month's table does not hold: those of the month whose
// calling number no exchange serves, those dated outside the month or not at all.
// Beside a month's table they are read in a pass of their own.
void readRawLeftOver(Statements& db, const Source& raw, MonthAudit& audit) {
    db.each("Calls of raw.raw",
            "select sum(a.date is null or a.time is null), sum(a.date is not null and not (" + raw.inMonth +
                ")) from raw.raw a",
            [&](const DbRecordset& rows) {
                addPerExchange(audit.noDateOrTime, "raw.raw", rows.field(0).toInt());
                addPerExchange(audit.outsideMonth, "raw.raw", rows.field(1).toInt());
            });
    // The build has given every other call of the month its exchange: the prefixes are
    // looked up for the calls still without one only.
    addPerExchange(audit.noExchange, "raw.raw",
                   db.count("select count(*) from " + raw.from + " where a.exg is null and " + raw.inMonth + " and " +
                            kRawExchange + " is null"));
}

void readNoExchangeInRaw(Statements& db, const Source& raw, MonthAudit& audit) {
    audit.noExchange.count =
        db.count("select count(*) from " + raw.from + " where " + raw.inMonth + " and " + kRawExchange + " is null");
}

// The files of the ledger whose calls touch the month.
void readFiles(const std::string& ledgerFolder, const MonthDates& dates, MonthAudit& audit) {
    if (ledgerFolder.empty()) return;
    std::vector<LedgerEntry> all;
    try {
        all = ExtractionLedger(ledgerFolder).readAll();
    } catch (const LedgerError& error) {
        audit.filesNote = error.what();
        return;
    }
    const std::string last = dayText(dates.first, dates.days);
    for (const LedgerEntry& entry : all) {
        if (!entry.firstCall.empty() && entry.firstCall.substr(0, 10) <= last &&
            entry.lastCall.substr(0, 10) >= dates.first)
            audit.files.push_back(entry);
    }
    for (const LedgerEntry& entry : audit.files)
        audit.monthFiles.rows.push_back({"extracted", entry.path, entry.runTime, entry.family,
                                         std::to_string(entry.records), entry.firstCall, entry.lastCall, ""});
    if (audit.files.empty()) {
        audit.filesNote = "The extraction ledger " + ledgerFolder + " holds no file of the month.";
        return;
    }
    std::map<std::string, std::vector<const LedgerEntry*>> byFingerprint;
    for (const LedgerEntry& entry : audit.files) byFingerprint[entry.fingerprint].push_back(&entry);
    for (const auto& [fingerprint, entries] : byFingerprint) {
        if (entries.size() < 2) continue;
        audit.filesTwice.count += static_cast<int64_t>(entries.size()) - 1;
        for (const LedgerEntry* entry : entries)
            audit.filesTwice.rows.push_back(
                {"extracted", entry->path, entry->runTime, entry->family, std::to_string(entry->records), fingerprint});
    }
    for (int day = 1; day <= dates.days; ++day) {
        std::string date = dayText(dates.first, day);
        bool covered = std::any_of(audit.files.begin(), audit.files.end(), [&](const LedgerEntry& entry) {
            return entry.firstCall.substr(0, 10) <= date && entry.lastCall.substr(0, 10) >= date;
        });
        if (!covered) {
            ++audit.daysWithoutFile.count;
            audit.daysWithoutFile.rows.push_back({date});
        }
    }
}

// The import's ledger of the files loaded into raw.raw, when the server holds it: the
// imports made from the month's first day to the end of the month after are listed as
// the month's imports. The import refuses a content it holds already, and a content
// imported again on request takes the place of its row: a file imported twice shows in
// the duplicate calls, not here.
void readImportLedger(Statements& db, const MonthDates& dates, MonthAudit& audit) {
    if (db.count("select count(*) from information_schema.tables where table_schema='cdrhome'"
                 " and table_name='raw_imports'") == 0)
        return;
    db.each("Files imported",
            std::string("select file,imported,records,user from ") + kImportLedger + " where imported>='" +
                dates.first + "' and imported<date_add('" + dates.next + "',interval 1 month) order by imported",
            [&](const DbRecordset& rows) {
                ++audit.imports;
                audit.monthFiles.rows.push_back({"imported", rows.field(0).text(), rows.field(1).text(), "",
                                                 rows.field(2).text(), "", "", rows.field(3).text()});
            });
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
    audit.monthFiles = check("Files", "Files of the month",
                             {"HOW", "FILE", "WHEN", "FAMILY", "RECORDS", "FIRST CALL", "LAST CALL", "USER"});
}

std::string formatNumber(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f", value);
    return text;
}

}  // namespace

std::vector<bool> missingDays(const std::vector<int64_t>& calls) {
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
    for (auto day = first; day <= last; ++day)
        missing[static_cast<std::size_t>(day)] = calls[static_cast<std::size_t>(day)] * 10 < usual;
    return missing;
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
    if (calls == 0) return true;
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
    lines.push_back("Files of the month: " + std::to_string(files.size()) + " extracted, " + std::to_string(imports) +
                    " imported");
    if (!filesNote.empty()) lines.push_back(filesNote);
    lines.push_back(found() ? "The audit found something to look at." : "The month is clean.");
    return lines;
}

MonthAudit runMonthAudit(DbConnection& connection, const AuditOptions& options, AuditView& view, DbConnection* second) {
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
    readExchangeDays(db, source, dates, audit);
    if (audit.calls == 0)
        audit.note += std::string(audit.note.empty() ? "" : " ") + "The month has no calls in " + audit.table + ".";
    if (audit.rawOnly)
        readNoExchangeInRaw(db, raw, audit);
    else
        readRawLeftOver(db, raw, audit);
    listRows(db, both, audit.noDateOrTime, "a.date is null or a.time is null");
    listRows(db, both, audit.outsideMonth, "a.date is not null and not (" + inMonth + ")");
    listRows(db, {source}, audit.zeroDuration, "a.duration=0 and a.units>0");
    listRows(db, {source}, audit.longerThanDay, "a.duration>86400");
    listRows(db, {raw}, audit.noExchange, inMonth + " and " + kRawExchange + " is null");
    duplicates.get();
    readFiles(options.ledgerFolder, dates, audit);
    readImportLedger(db, dates, audit);
    audit.monthFiles.count = static_cast<int64_t>(audit.monthFiles.rows.size());
    return audit;
}

AuditCheck callsOfDay(DbConnection& connection, const MonthAudit& audit, const std::string& exchange, int day) {
    const MonthDates dates = datesOf(audit.period);
    Source source =
        audit.rawOnly ? Source{kRawWithExchange, kRawExchange, ""} : Source{audit.table + " a", "a.exg", ""};
    AuditCheck calls = check("Calls", "Calls of " + exchange + " on " + dayText(dates.first, day), kCallHeadings);
    AuditView quiet;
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
