#include "cdrtables/raw_cleanup.h"

namespace tevra {

namespace {

constexpr const char* kSwap = "rename table raw.raw to raw.rawold, raw.rawnew to raw.raw";
constexpr const char* kDropOld = "drop table raw.rawold";

}  // namespace

void copyOtherMonths(TaskRunner& runner, const CdrRunValues& values) {
    // A NULL date is no month's record: it stays for the operator to deal with. The
    // new staging table keeps the MyISAM engine of the one it replaces.
    runner.runTask(cdr_rows::kRawClear,
                   "create table raw.rawnew engine=MyISAM select * from raw.raw where date is null or date not like '" +
                       values.monthKey + "%'",
                   "Clearing RAW Table");
}

void swapRawTables(TaskRunner& runner) {
    runner.execute(kSwap);
    runner.writeLogLine("Level 11. Raw New Renamed to Raw");
    runner.execute(kDropOld);
    runner.writeLogLine("Level 11. Raw Dropped");
}

}  // namespace tevra
