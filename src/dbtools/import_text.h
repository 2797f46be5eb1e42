#pragma once
// The data side of "Import Text File": one LOAD DATA LOCAL INFILE statement that has
// the server load a comma-separated text file of the workstation into a table.

#include "core/run_view.h"
#include "platform/file_handle.h"
#include "schema/raw_imports.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tevra {

class DbConnection;

// How the lines of the file end: CR LF as the extraction writes them, or LF alone.
enum class LineEnd { CrLf, Lf };

// How the fields are written: with backslash escapes (\N for NULL) as the server's
// INTO OUTFILE and the CSV export write them, or RFC 4180 quoted as the quoted CSV
// export and spreadsheets write them (NULL as the bare word NULL).
enum class CsvForm { Escaped, Quoted };

struct TextImport {
    std::string path;  // a workstation path; "c:\..." leads into the work folder
    std::string database;
    std::string table;
    std::vector<std::string> columns;  // the file's fields go into these, in order
    LineEnd lineEnd = LineEnd::CrLf;   // importTextFile takes it from the file
    CsvForm form = CsvForm::Escaped;
    // raw.raw: import a content the ledger holds already (the user said so).
    bool again = false;
    // raw.raw: asked just before the rows move over from the stage; false (a Stop) ends
    // the import there as Cancelled, nothing imported. A face may cancel the load
    // before it, never the move.
    std::function<bool()> mayMove = nullptr;
};

// How an import ended and what it brought: Completed with the records the server
// inserted; Cancelled by a Stop before the rows moved into raw.raw ("Import Stopped.
// Nothing was imported into raw.raw."); Failed when raw.raw refused a content it holds
// already, with the text saying so.
struct ImportResult {
    RunOutcome outcome;
    long long records = 0;
    std::string warnings;             // the server's warnings about the file's values, empty when none
    LineEnd lineEnd = LineEnd::CrLf;  // the line end the file was read with
    // The import of the same content before, when refused for it: a face may ask whether
    // to import it once more. Unset for a refusal of one cut short that went through.
    std::optional<ImportedFile> earlier;
};

// LOAD DATA LOCAL INFILE '<path>' INTO TABLE `db`.`table` FIELDS TERMINATED BY ','
// LINES TERMINATED BY '\r\n' (`c1`,`c2`): the workstation path as a string literal,
// the names as quoted identifiers; '\n' for a file of LF lines; the quoted form adds
// OPTIONALLY ENCLOSED BY '"' ESCAPED BY '' to the fields.
std::string importStatement(const TextImport& import, const DbConnection& connection);
// The first bytes of the file the load is to read, read once: the file stays open and
// the load goes on from where they end, so that a pipe or a device is not read twice.
// No file when it cannot be opened (the load then says why).
struct FileHead {
    FileHandle file;
    std::string bytes;
};
// The line end is told from the first MiB, which holds thousands of records; no more
// of the file is held for it.
inline constexpr std::size_t kLineEndLook = std::size_t{1024} * 1024;
FileHead readFileHead(const std::string& path);
// The line end of most lines of a file's head: LF when more lines end in a line feed
// without a carriage return before it than with one; CR LF otherwise, also for a head
// without any line feed.
LineEnd lineEndOf(std::string_view head);
// "Lines Read as Ending in CR LF" or "... in LF": said with the count, so that a file
// loaded with the wrong line end is noticed.
std::string lineEndMessage(LineEnd lineEnd);

// Room for the separators, the line end and a field or two that the table has no
// column for; the widest number, date or time written as text.
inline constexpr std::size_t kImportLineSlack = 1024;
inline constexpr std::size_t kWidestPlainValue = 64;
// The longest line of a file that the import's columns could hold: each column's
// widest value, escaped, and the slack. A longer line ends the load.
std::size_t longestImportLine(DbConnection& connection, const TextImport& import);

// Runs the import, reading the file with the line end of most of its lines. Throws std::invalid_argument for
// an empty path or no column, DbException when the server or the file refuses (the
// text then adds the table's row count, since rows loaded before the failure stay in
// a table that is not transactional; a line longer than longestImportLine ends the
// load there, naming file and line, and the rest is not read), RawTableBusy when the
// table is raw.raw and another writer holds it, NonLocalEngine when raw.raw is on an
// engine that is not local. Into raw.raw the import is all or nothing, and a file
// whose content was imported before is refused (Failed) unless `again` is set. When
// the server warned about the file's values (a number cut to fit its column, a line
// with too few fields), the result's warnings hold a line saying so.
ImportResult importTextFile(DbConnection& connection, const TextImport& import);
// "N Records Imported".
std::string importedMessage(long long records);

// The columns of a table in the server's order (from "desc"). Throws DbException.
std::vector<std::string> tableColumns(DbConnection& connection, const std::string& database, const std::string& table);

}  // namespace tevra
