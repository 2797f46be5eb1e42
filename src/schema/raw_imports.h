#pragma once
// The ledger of the files imported into raw.raw, cdrhome.raw_imports: one row per
// content (the SHA-256 of the file's bytes, whatever its name), with the name it was
// imported under, the rows it brought, when and by whom, and the file's fingerprint
// (the XXH3-128 of its bytes) under which the extraction ledger names the output that
// a run wrote: the month audit follows an extracted file into raw.raw by it. A file whose content is in
// the ledger is refused unless the user asks for it again, so that a month is never
// loaded twice.
//
// An import loads the file into the stage raw.raw_import and moves the rows over with
// one INSERT ... SELECT only when the whole file is in. Just before the move the move
// itself is written down in cdrhome.raw_import_moves with raw.raw's row count
// (`raw_before`); the ledger row is written (or, for a content imported again, takes the
// place of the earlier one) only once the rows are in, so that an earlier import's row
// is never lost to a move that did not happen. Kill at each statement:
//   create or load the stage: raw.raw as it was, the stage left; the next import drops it;
//   the move written down: raw.raw as it was; the next writer of raw.raw finds raw.raw
//     at `raw_before` rows and forgets the move; the earlier ledger row stays;
//   insert into raw.raw: the server finishes the statement; the next writer finds
//     raw.raw at `raw_before` + `records` rows, writes the ledger row and keeps the move
//     as `moved`; the next import of that content is refused once, saying so, since
//     nobody was told that the rows went in (also under --again, which would put them
//     in a second time);
//   dropping the stage, writing the ledger row, forgetting the move: the same.
// Into an empty raw.raw the stage takes raw.raw's place in one RENAME TABLE instead of
// the INSERT (the old, empty raw.raw leaves as raw.raw_replaced); a kill after it is
// the same as one after the INSERT, and the next writer drops raw.raw_replaced. Rows
// another client wrote into raw.raw just before the rename are in raw.raw_replaced:
// they are put into the new raw.raw before it is dropped; should a kill leave it
// with rows, nobody can tell whether they went over, and it is named, not guessed at.
// Any other count (raw.raw changed outside Tevra since) is named, not guessed at.
// An earlier version kept the move in the ledger row itself (`raw_before` not null):
// such a row is taken over as a move before the leftovers are settled.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tevra {

class DbConnection;

inline constexpr const char* kImportLedger = "cdrhome.raw_imports";
inline constexpr const char* kImportMoves = "cdrhome.raw_import_moves";
inline constexpr const char* kImportStage = "raw.raw_import";
// The empty raw.raw that the stage took the place of, dropped at once.
inline constexpr const char* kReplacedRaw = "raw.raw_replaced";

inline constexpr const char* kCreateImportLedger =
    "create table if not exists cdrhome.raw_imports("
    "content char(64) not null primary key,"  // SHA-256 of the file's bytes, in hex
    "file varchar(1000) not null,"            // the name it was imported under
    "records bigint not null,"                // the rows it brought
    "imported datetime not null,"
    "user varchar(300) not null,"      // the server's user() of the importing session
    "raw_before bigint default null,"  // kept NULL: an earlier version's move, see above
    // XXH3-128 of the file's bytes, in hex; NULL in a row of a version before it was kept
    "fingerprint char(32) default null"
    ") engine=MyISAM";

inline constexpr const char* kCreateImportMoves =
    "create table if not exists cdrhome.raw_import_moves("
    "content char(64) not null primary key,"
    "file varchar(1000) not null,"
    "records bigint not null,"
    "began datetime not null,"
    "user varchar(300) not null,"
    "raw_before bigint not null,"        // raw.raw's rows before the move
    "moved tinyint not null default 0,"  // found through after a kill, not yet told
    "fingerprint char(32) default null"
    ") engine=MyISAM";

struct ImportedFile {
    std::string file;
    long long records = 0;
    std::string imported;  // YYYY-MM-DD HH:MM:SS
    std::string user;
};

// "FILE was imported into raw.raw on DATE by USER (N rows). Nothing was imported."
std::string alreadyImportedMessage(const std::string& file, const ImportedFile& earlier);

// The SHA-256 of the file's bytes in lower-case hex. Throws std::runtime_error when
// it cannot be read or is not a regular file (a stream has no content to remember).
std::string fileContentHash(const std::filesystem::path& path);

// The ledgers of a version that kept no fingerprint get the column, their rows NULL
// there. Throws DbException.
void addFingerprintColumns(DbConnection& connection);

// The ledger row of a finished import of this content, if any. Creates the ledger
// when it is missing, or adds its fingerprint column. Throws DbException.
std::optional<ImportedFile> findImport(DbConnection& connection, const std::string& content);
// Whether an import of this content was cut short after its rows went in (found so by
// settleInterruptedImports) and nobody has been told; the note is taken away.
bool takeCutShortImport(DbConnection& connection, const std::string& content);
// " That import was cut short after its rows went into raw.raw; it is complete."
std::string cutShortImportMessage();
// The move written down, just before the rows move over; gives raw.raw's row count.
// `fingerprint`: the file's, as fileFingerprint gives it.
long long beginImportMove(DbConnection& connection, const std::string& content, const std::string& fingerprint,
                          const std::string& file, long long records);
// The rows are in: the ledger row is written, the move forgotten.
void endImportMove(DbConnection& connection, const std::string& content);

// An import whose move was cut short, for the system tables check: what it is and
// what to do, and whether the next writer of raw.raw settles it by itself.
struct InterruptedImport {
    std::string message;
    bool settles = true;
};
std::vector<InterruptedImport> findInterruptedImports(DbConnection& connection);
// Settles it as above; the caller holds the raw.raw lock. Throws
// RawLeftoverBlocks when raw.raw's count fits neither side, or raw.raw_replaced holds rows.
void settleInterruptedImports(DbConnection& connection);
// What raw.raw_replaced is, for the system tables check; nothing when it is not there.
std::optional<InterruptedImport> findReplacedRaw(DbConnection& connection);
// The stage takes the place of the empty raw.raw (raw.raw_replaced dropped once its
// rows, normally none, are in the new raw.raw). False, nothing changed, when the
// server does not let the user rename the tables.
bool renameStageIntoRaw(DbConnection& connection);

}  // namespace tevra
