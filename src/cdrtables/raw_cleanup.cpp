#include "cdrtables/raw_cleanup.h"

#include "cdrtables/raw_rewrite.h"
#include "schema/raw_leftovers.h"
#include "session/db.h"

#include <optional>
#include <stdexcept>

namespace tevra {

namespace {

long long countOf(DbConnection& connection, const std::string& query) {
    DbRecordset count;
    count.open(query, &connection);
    return count.field(0).toInt();
}

}  // namespace

void requireMonthTable(TaskRunner& runner, const CdrRunValues& values) {
    DbConnection& connection = runner.connection();
    std::string table = "cdr." + values.table.name();
    long long rawRows = countOf(
        connection, "select count(*) from raw.raw where exg is not null and date like '" + values.monthKey + "%'");
    if (!tableExists(connection, table)) {
        throw std::runtime_error("The table " + table + " does not exist, and raw.raw holds " +
                                 std::to_string(rawRows) + " identified records of " + values.monthKey +
                                 ". Nothing was cleared from raw.raw: build the month's table first.");
    }
    long long monthRows = rowCount(connection, table);
    if (monthRows < rawRows) {
        throw std::runtime_error("The table " + table + " holds " + std::to_string(monthRows) +
                                 " records, but raw.raw holds " + std::to_string(rawRows) + " identified records of " +
                                 values.monthKey + ". Nothing was cleared from raw.raw. To go on, drop " + table +
                                 " and build the month's table again with rows 1 to 10, or see in the month "
                                 "audit's balance (tevra audit) which records make the difference.");
    }
}

std::string keptRecordsMessage(const std::string& table, const std::string& monthKey, long long kept,
                               long long unidentified) {
    return std::to_string(kept) + " records of " + monthKey + " stay in raw.raw: " + table +
           " does not hold them (imported or changed after the table was built" +
           (unidentified > 0 ? ", or, " + std::to_string(unidentified) + " of them, without an exchange" : "") + ").";
}

namespace {

// A record is its seven values; the month's table holds a copy of each record it was
// built from.
constexpr const char* kRecordColumns[] = {"date", "time", "calling_id", "called_id", "duration", "units", "exg"};

std::string columnList(const char* alias) {
    std::string list;
    for (const char* column : kRecordColumns) list += std::string(list.empty() ? "" : ",") + alias + column;
    return list;
}

std::string sameRecord(const char* left, const char* right) {
    std::string condition;
    for (const char* column : kRecordColumns) {
        condition += std::string(condition.empty() ? "" : " and ") + left + column + "<=>" + right + column;
    }
    return condition;
}

// raw.raw's own columns, in its order, of the alias `r`.
std::string rawColumns(DbConnection& connection) {
    DbRecordset columns;
    columns.open("show columns from raw.raw", &connection);
    std::string list;
    for (; !columns.eof(); columns.moveNext())
        list += (list.empty() ? "r." : ",r.") + DbConnection::quoteName(columns.field(0).text());
    return list;
}

// The month's identified records of raw.raw that the month's table does not hold: of
// a record that raw.raw holds n times and the table m times, n - m copies (none when
// m >= n).
std::string unheldRecords(DbConnection& connection, const CdrRunValues& values, const std::string& table) {
    return "select " + rawColumns(connection) + " from (select a.*,row_number() over (partition by " +
           columnList("a.") + ") as tevra_copy from raw.raw a where a.exg is not null and a.date like '" +
           values.monthKey + "%') r left join (select " + columnList("") + ",count(*) as held from " + table +
           " group by " + columnList("") + ") t on " + sameRecord("r.", "t.") +
           " where r.tevra_copy > coalesce(t.held,0)";
}

// The count of the records `from` gives, and the sums of two 32-bit checksums of each
// (CRC-32 and CRC-32C, of different polynomials): equal for two sets of records only
// when they are the same records, as often each, but for a chance of about one in
// 2^64. Two checksums cost half of one MD5 brought to a number (a second a pass of
// two million records against two).
std::string recordsDigest(const std::string& from) {
    std::string values;
    for (const char* column : kRecordColumns)
        values += std::string(values.empty() ? "" : ",") + "quote(" + column + ")";
    const std::string record = "concat_ws(','," + values + ")";
    return "select count(*),sum(crc32(" + record + ")),sum(crc32c(" + record + ")) from " + from;
}

// Empty where the server cannot give it (CRC-32C came with MariaDB 10.8): the two are
// then compared record by record.
std::string digestOf(DbConnection& connection, const std::string& from) {
    try {
        DbRecordset digest;
        digest.open(recordsDigest(from), &connection);
        return digest.field(0).text() + "/" + digest.field(1).text() + "/" + digest.field(2).text();
    } catch (const DbException&) {
        return {};
    }
}

// The month's records that its table does not hold go into the copy too. The
// comparison of every record, a sort of both, is made only when the two differ: a
// month built and cleared without anything between is two reads.
void copyUnheldRecords(TaskRunner& runner, const CdrRunValues& values, const std::string& table) {
    DbConnection& connection = runner.connection();
    // A record without an exchange never went into the table.
    runner.execute(std::string("insert into ") + kClearedCopy + " select * from raw.raw a where a.exg is null and " +
                   "a.date like '" + values.monthKey + "%'");
    const std::string identified = "raw.raw a where a.exg is not null and a.date like '" + values.monthKey + "%'";
    const std::string digest = digestOf(connection, identified);
    if (!digest.empty() && digest == digestOf(connection, table)) return;
    runner.execute(std::string("insert into ") + kClearedCopy + " " + unheldRecords(connection, values, table));
}

// The month's records still in `from` after the clean-up, logged; the message for the
// user when there are any.
std::optional<std::string> keptRecords(TaskRunner& runner, const CdrRunValues& values, const std::string& table,
                                       const std::string& from) {
    DbRecordset counts;
    counts.open("select count(*),count(*)-count(exg) from " + from + " where date like '" + values.monthKey + "%'",
                &runner.connection());
    long long kept = counts.field(0).toInt();
    long long unidentified = counts.field(1).toInt();
    counts.close();
    if (kept == 0) return std::nullopt;
    std::string message = keptRecordsMessage(table, values.monthKey, kept, unidentified);
    runner.writeLogLine("Level 11. " + message);
    return message;
}

// Shown once raw.raw is let go.
void showKept(TaskRunner& runner, const std::optional<std::string>& message) {
    if (message) runner.view().showMessage(MessageIcon::Information, kProgramTitle, *message);
}

}  // namespace

// Row 11 replaces raw.raw's rows with those of other months and those of the month
// that its table does not hold (imported late, or written by another client while
// the table was built), through raw.rawnew, locked with the month's table against
// every other client from the copy to the last row put back. Kill at each statement
// (settled by the next make-cdr or import, see schema/raw_leftovers.h):
//   create raw.rawnew, lock, insert into raw.rawnew: raw.raw as it was, a partial
//     raw.rawnew that the next run drops;
//   truncate raw.raw: raw.raw empty, raw.rawnew whole: the next run puts it back;
//   insert into raw.raw, unlock, drop: the month cleared, raw.rawnew dropped next.
// Stop between the copy and the swap drops the copy: raw.raw as it was.
void clearRawMonth(TaskRunner& runner, const CdrRunValues& values, const std::function<bool()>& stopPoint) {
    std::optional<RawRewrite> rewrite;
    const std::string table = "cdr." + values.table.name();
    // A NULL date is no month's record: it stays for the operator to deal with.
    const std::string copy = std::string("insert into ") + kClearedCopy +
                             " select * from raw.raw a where a.date is null or a.date not like '" + values.monthKey +
                             "%'";
    if (runner.ticked(cdr_rows::kRawClear)) requireMonthTable(runner, values);
    bool inPlace = false;
    runner.runTask(
        cdr_rows::kRawClear,
        [&] {
            rewrite.emplace(runner, kClearedCopy, table + " read");
            inPlace = !rewrite->fill(copy);
            if (!inPlace) copyUnheldRecords(runner, values, table);
        },
        "Clearing RAW Table");
    if (stopPoint() || !rewrite) return;
    if (inPlace) {
        // Without the right to lock, the month's records that its table holds are
        // deleted in place: one statement, which no other client's write can slip
        // past. A record raw.raw holds more often than the table goes with the others;
        // one with a NULL value matches none and stays.
        runner.execute("delete from raw.raw where date like '" + values.monthKey + "%' and (" + columnList("") +
                       ") in (select " + columnList("") + " from " + table + ")");
        runner.writeLogLine("Level 11. Month Deleted from Raw in Place");
        showKept(runner, keptRecords(runner, values, table, "raw.raw"));
        return;
    }
    std::optional<std::string> kept = keptRecords(runner, values, table, kClearedCopy);
    rewrite->putBack([&] { runner.writeLogLine("Level 11. Raw Dropped"); });
    runner.writeLogLine("Level 11. Raw New Renamed to Raw");
    showKept(runner, kept);
}

}  // namespace tevra
