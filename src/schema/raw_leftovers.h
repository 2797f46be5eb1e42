#pragma once
// raw.raw is rewritten through a copy beside it: exchange identification builds
// raw.rawexg, the clean-up of a month raw.rawnew. While the copy is filled and put
// back, raw.raw is locked against every other client (LOCK TABLES), so that no write
// waits in vain or lands in a table about to be replaced: other writers wait and then
// write into the rewritten table. The copy goes back by emptying raw.raw and inserting
// the copy's rows, never by a rename, which the server does not allow under the lock.
//
// A kill at any statement leaves at most one copy beside raw.raw. The next writer of
// raw.raw (make-cdr, an import) settles it under the raw.raw lock before it begins:
//   raw.raw empty, the copy not: the kill came after raw.raw was emptied; the copy's
//     rows go back;
//   raw.raw holding at least as many rows as the copy: the copy was cut short or is
//     already back; it is dropped;
//   anything else (raw.raw holds rows written after the kill, or the server died while
//     the rows went back): nothing is touched, and the refusal says what to do.
// An import cut short is settled at the same time (schema/raw_imports.h).
// Tables an earlier version of the program left, raw.rawold and raw.rawexgold (the
// replaced table after a rename that went through), are dropped when raw.raw exists.

#include "session/raw_table_lock.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace tevra {

class DbConnection;

inline constexpr const char* kIdentifiedCopy = "raw.rawexg";
inline constexpr const char* kClearedCopy = "raw.rawnew";

// A leftover that cannot be settled without a person's decision.
class RawLeftoverBlocks : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One table left beside raw.raw by an interrupted step, and what happens to it.
struct RawLeftover {
    std::string table;    // raw.rawexg
    std::string message;  // what it is and what the next run, or the user, does
    bool settles = true;  // whether the next run clears it by itself
};

// The leftovers there are now, for the system tables check. Nothing is changed.
std::vector<RawLeftover> findRawLeftovers(DbConnection& connection);
// Settles every leftover as above; the caller holds the raw.raw lock. Throws
// RawLeftoverBlocks for one that cannot be settled, DbException when the server fails.
void settleRawLeftovers(DbConnection& connection);

// raw.raw held and its leftovers settled, for an action that empties or drops raw.raw
// or a month table (an emptied raw.raw beside a whole copy would take the copy's rows
// back at the next run). Throws RawTableBusy when another writer holds raw.raw,
// RawLeftoverBlocks naming a leftover that needs a person's decision, DbException.
class SettledRaw {
public:
    explicit SettledRaw(DbConnection& connection);

private:
    RawTableLock lock_;
};
// The same for work that only reads raw.raw or a month table, or writes a month
// table: raw.raw held by another writer is left to that writer, who settles first.
// Throws RawLeftoverBlocks, DbException.
void settleRawLeftoversIfFree(DbConnection& connection);

// Whether the table "database.table" exists. Throws DbException.
bool tableExists(DbConnection& connection, const std::string& qualifiedName);
// count(*) of a table. Throws DbException.
long long rowCount(DbConnection& connection, const std::string& table);

// "lock tables raw.raw write, raw.raw as a read, COPY write": raw.raw locked for the
// rewrite, read as `a` by the statement that fills the copy.
std::string lockRawWithCopy(const std::string& copy);

}  // namespace tevra
