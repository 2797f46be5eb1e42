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
                                 values.monthKey + ". Nothing was cleared from raw.raw.");
    }
}

// Row 11 replaces raw.raw's rows with those of other months through raw.rawnew, locked
// against every other client from the copy to the last row put back. Kill at each
// statement (settled by the next make-cdr or import, see schema/raw_leftovers.h):
//   create raw.rawnew, lock, insert into raw.rawnew: raw.raw as it was, a partial
//     raw.rawnew that the next run drops;
//   truncate raw.raw: raw.raw empty, raw.rawnew whole: the next run puts it back;
//   insert into raw.raw, unlock, drop: the month cleared, raw.rawnew dropped next.
// Stop between the copy and the swap drops the copy: raw.raw as it was.
void clearRawMonth(TaskRunner& runner, const CdrRunValues& values, const std::function<bool()>& stopPoint) {
    std::optional<RawRewrite> rewrite;
    // A NULL date is no month's record: it stays for the operator to deal with.
    const std::string copy = std::string("insert into ") + kClearedCopy +
                             " select * from raw.raw a where a.date is null or a.date not like '" + values.monthKey +
                             "%'";
    if (runner.ticked(cdr_rows::kRawClear)) requireMonthTable(runner, values);
    bool inPlace = false;
    runner.runTask(
        cdr_rows::kRawClear,
        [&] {
            rewrite.emplace(runner, kClearedCopy);
            inPlace = !rewrite->fill(copy);
        },
        "Clearing RAW Table");
    if (stopPoint() || !rewrite) return;
    if (inPlace) {
        // Without the right to lock, the month's rows are deleted in place: one
        // statement, which no other client's write can slip past.
        runner.execute("delete from raw.raw where date like '" + values.monthKey + "%'");
        runner.writeLogLine("Level 11. Month Deleted from Raw in Place");
        return;
    }
    rewrite->putBack([&] { runner.writeLogLine("Level 11. Raw Dropped"); });
    runner.writeLogLine("Level 11. Raw New Renamed to Raw");
}

}  // namespace tevra
