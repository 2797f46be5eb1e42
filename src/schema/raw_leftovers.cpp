/*
 * Works out what becomes of the tables a cut-short rewrite or import left beside raw.raw, either
 * as a report or by acting on it. Both paths judge a copy by the same comparison of row counts, so
 * the report and the settling agree about it. Settling takes the copies first, and goes on to
 * replaced tables, interrupted imports and the import stage only when raw.raw exists. It expects
 * the raw.raw lock to be held, which SettledRaw takes before it starts.
 */
#include "schema/raw_leftovers.h"

#include "schema/raw_imports.h"
#include "session/db.h"

namespace tevra {

namespace {

constexpr const char* kReplacedTables[] = {"raw.rawexgold", "raw.rawold"};

enum class CopyState { Restore, Drop, Blocks };

struct CopyFinding {
    CopyState state;
    long long rawRows = 0;
    long long copyRows = 0;
    // Selects the advice in blockingText: with raw.raw gone there is no row count to compare, only
    // a table to rename.
    bool rawMissing = false;
};

// With 500 rows in the copy, raw.raw at 0 gives Restore, at 500 Drop and at 20 Blocks. Two empty
// tables give Drop, since there is nothing to put back.
CopyFinding classify(DbConnection& connection, const std::string& copy) {
    // Returns before raw.raw is counted, because count(*) on a missing table is a server error.
    if (!tableExists(connection, "raw.raw")) return {CopyState::Blocks, 0, rowCount(connection, copy), true};
    CopyFinding finding{CopyState::Drop, rowCount(connection, "raw.raw"), rowCount(connection, copy)};
    // Must be tested before the next branch: an empty raw.raw also holds fewer rows than the copy
    // and would end up as Blocks.
    if (finding.rawRows == 0 && finding.copyRows > 0) {
        finding.state = CopyState::Restore;
    } else if (finding.rawRows < finding.copyRows) {
        finding.state = CopyState::Blocks;
    }
    return finding;
}

std::string blockingText(const std::string& copy, const CopyFinding& finding) {
    if (finding.rawMissing) {
        return "raw.raw is missing and " + copy + " (" + std::to_string(finding.copyRows) +
               " rows) is left by an interrupted run. If it is whole, rename it: rename table " + copy + " to raw.raw.";
    }
    return copy + " (" + std::to_string(finding.copyRows) + " rows) is left by an interrupted rewrite of raw.raw, " +
           "which holds " + std::to_string(finding.rawRows) +
           " rows. Either raw.raw was written after the interruption (then add the copy's rows: insert into raw.raw " +
           "select * from " + copy + ") or the server stopped while the rows went back (then empty raw.raw first: " +
           "truncate table raw.raw; insert into raw.raw select * from " + copy + "); then drop table " + copy + ".";
}

}  // namespace

// Asks information_schema, so that an absent table gives 0 and not an error. The name needs its
// dot, as the part before it is the schema and the part after it the table.
bool tableExists(DbConnection& connection, const std::string& qualifiedName) {
    std::size_t dot = qualifiedName.find('.');
    DbRecordset found;
    found.open("select count(*) from information_schema.tables where table_schema=" +
                   connection.quote(qualifiedName.substr(0, dot)) +
                   " and table_name=" + connection.quote(qualifiedName.substr(dot + 1)),
               &connection);
    return found.field(0).toInt() > 0;
}

// The name goes into the statement unquoted, so it has to be one the program fixes itself.
long long rowCount(DbConnection& connection, const std::string& table) {
    DbRecordset count;
    count.open("select count(*) from " + table, &connection);
    return count.field(0).toInt();
}

// Under LOCK TABLES the server wants each alias locked by itself, hence the second entry for
// raw.raw.
std::string lockRawWithCopy(const std::string& copy) {
    return "lock tables raw.raw write, raw.raw as a read, " + copy + " write";
}

// Foretells what settleRawLeftovers would do, so a change to one has to be matched in the other.
std::vector<RawLeftover> findRawLeftovers(DbConnection& connection) {
    std::vector<RawLeftover> found;
    for (const char* copy : {kIdentifiedCopy, kClearedCopy}) {
        if (!tableExists(connection, copy)) continue;
        CopyFinding finding = classify(connection, copy);
        switch (finding.state) {
        case CopyState::Restore:
            found.push_back({copy, "Left by an interrupted run, raw.raw empty: the next make-cdr or import puts its " +
                                       std::to_string(finding.copyRows) + " rows back into raw.raw"});
            break;
        case CopyState::Drop:
            found.push_back({copy, "Left by an interrupted run: the next make-cdr or import drops it"});
            break;
        case CopyState::Blocks:
            found.push_back({copy, blockingText(copy, finding), false});
            break;
        }
    }
    bool rawPresent = tableExists(connection, "raw.raw");
    if (rawPresent) {
        for (const InterruptedImport& import : findInterruptedImports(connection)) {
            found.push_back({kImportLedger, import.message, import.settles});
        }
    }
    if (tableExists(connection, kImportStage)) {
        found.push_back({kImportStage, "The stage of an interrupted import: the next import or make-cdr drops it"});
    }
    if (std::optional<InterruptedImport> replaced = findReplacedRaw(connection)) {
        found.push_back({kReplacedRaw, replaced->message, replaced->settles});
    }
    for (const char* replaced : kReplacedTables) {
        if (!tableExists(connection, replaced)) continue;
        found.push_back({replaced,
                         rawPresent ? "The replaced raw.raw of an interrupted run: the next make-cdr or "
                                      "import drops it"
                                    : "raw.raw is missing: rename this table to raw.raw if it is the last "
                                      "raw.raw, or restore raw.raw from the dumps",
                         rawPresent});
    }
    return found;
}

void settleRawLeftovers(DbConnection& connection) {
    for (const char* copy : {kIdentifiedCopy, kClearedCopy}) {
        if (!tableExists(connection, copy)) continue;
        CopyFinding finding = classify(connection, copy);
        if (finding.state == CopyState::Blocks)
            throw RawLeftoverBlocks(blockingText(copy, finding) + " Nothing was changed.");
        if (finding.state == CopyState::Restore) {
            // Both tables are locked in one statement, since a session under LOCK TABLES can reach
            // only the tables it has locked.
            connection.execute(lockRawWithCopy(copy));
            try {
                connection.execute(std::string("insert into raw.raw select * from ") + copy);
            } catch (const DbException&) {
                // The table locks belong to the session and would outlive the exception. The copy
                // is still there for another attempt, as the drop is not reached.
                connection.execute("unlock tables");
                throw;
            }
            connection.execute("unlock tables");
        }
        // Reached for Restore and Drop alike. A kill just before it is harmless: both tables then
        // hold, say, 500 rows, and the next run classifies the copy as Drop.
        connection.execute(std::string("drop table ") + copy);
    }
    // Without raw.raw one of the replaced tables may hold its last rows, so none is dropped.
    if (!tableExists(connection, "raw.raw")) return;
    for (const char* replaced : kReplacedTables) connection.execute(std::string("drop table if exists ") + replaced);
    settleInterruptedImports(connection);
    connection.execute(std::string("drop table if exists ") + kImportStage);
}

// lock_ is initialised before the body runs, so settling happens under the lock. If settling
// throws, the member is destroyed with the failed construction.
SettledRaw::SettledRaw(DbConnection& connection) : lock_(connection) { settleRawLeftovers(connection); }

void settleRawLeftoversIfFree(DbConnection& connection) {
    try {
        // The object lives only to the end of this block, so raw.raw is not held once the function
        // returns.
        SettledRaw settled(connection);
    } catch (const RawTableBusy&) {
    }
}

}  // namespace tevra
