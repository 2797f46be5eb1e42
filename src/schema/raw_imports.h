#pragma once
// The ledger of the files imported into raw.raw, cdrhome.raw_imports: one row per
// content (the SHA-256 of the file's bytes, whatever its name), with the name it was
// imported under, the rows it brought, when and by whom. A file whose content is in
// the ledger is refused unless the user asks for it again, so that a month is never
// loaded twice.
//
// An import loads the file into the stage raw.raw_import and moves the rows over with
// one INSERT ... SELECT only when the whole file is in. Its ledger row is written just
// before the move with raw.raw's row count (`raw_before`), and that count is cleared
// once the move is through. Kill at each statement:
//   create or load the stage: raw.raw as it was, the stage left; the next import drops it;
//   the ledger row: raw.raw as it was, the row pending; the next writer of raw.raw
//     finds raw.raw at `raw_before` rows and deletes it;
//   insert into raw.raw: the server finishes the statement; the next writer finds
//     raw.raw at `raw_before` + `records` rows and marks the import done;
//   clearing `raw_before`, dropping the stage: the import done, the stage dropped next.
// Any other count (raw.raw changed outside Tevra since) is named, not guessed at.

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace tevra {

class DbConnection;

inline constexpr const char* kImportLedger = "cdrhome.raw_imports";
inline constexpr const char* kImportStage = "raw.raw_import";

inline constexpr const char* kCreateImportLedger =
    "create table if not exists cdrhome.raw_imports("
    "content char(64) not null primary key,"  // SHA-256 of the file's bytes, in hex
    "file varchar(1000) not null,"            // the name it was imported under
    "records bigint not null,"                // the rows it brought
    "imported datetime not null,"
    "user varchar(300) not null,"     // the server's user() of the importing session
    "raw_before bigint default null"  // raw.raw's rows before the move, while it runs
    ") engine=MyISAM";

struct ImportedFile {
    std::string file;
    long long records = 0;
    std::string imported;  // YYYY-MM-DD HH:MM:SS
    std::string user;
};

// "FILE was imported into raw.raw on DATE by USER (N rows). Nothing was imported."
std::string alreadyImportedMessage(const std::string& file, const ImportedFile& earlier);

// The file's content was imported before and the user did not ask for it again. It
// carries the earlier import, so that a face can ask whether to import it once more.
class AlreadyImported : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    AlreadyImported(const std::string& file, ImportedFile earlier)
        : std::runtime_error(alreadyImportedMessage(file, earlier)), earlier_(std::move(earlier)) {}
    const ImportedFile& earlier() const { return earlier_; }

private:
    ImportedFile earlier_;
};

// The SHA-256 of the file's bytes in lower-case hex. Throws std::runtime_error when
// it cannot be read or is not a regular file (a stream has no content to remember).
std::string fileContentHash(const std::filesystem::path& path);

// The ledger row of a finished import of this content, if any. Creates the ledger
// when it is missing. Throws DbException.
std::optional<ImportedFile> findImport(DbConnection& connection, const std::string& content);
// The pending ledger row, written just before the move.
void beginImportMove(DbConnection& connection, const std::string& content, const std::string& file, long long records);
// The move is through.
void endImportMove(DbConnection& connection, const std::string& content);

// An import whose move was cut short, for the system tables check: what it is and
// what to do, and whether the next writer of raw.raw settles it by itself.
struct InterruptedImport {
    std::string message;
    bool settles = true;
};
std::vector<InterruptedImport> findInterruptedImports(DbConnection& connection);
// Settles it as above; the caller holds the raw.raw lock. Throws
// RawLeftoverBlocks when raw.raw's count fits neither side.
void settleInterruptedImports(DbConnection& connection);

}  // namespace tevra
