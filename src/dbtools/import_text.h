#pragma once
// The data side of "Import Text File": one LOAD DATA LOCAL INFILE statement that has
// the server load a comma-separated text file of the workstation into a table.

#include <string>
#include <string_view>
#include <vector>

namespace tevra {

class DbConnection;

// How the lines of the file end: CR LF as the extraction writes them, or LF alone.
enum class LineEnd { CrLf, Lf };

struct TextImport {
    std::string path;  // a workstation path; "c:\..." leads into the work folder
    std::string database;
    std::string table;
    std::vector<std::string> columns;  // the file's fields go into these, in order
    LineEnd lineEnd = LineEnd::CrLf;   // importTextFile takes it from the file
    // raw.raw: import a content the ledger holds already (the user said so).
    bool again = false;
};

// LOAD DATA LOCAL INFILE '<path>' INTO TABLE `db`.`table` FIELDS TERMINATED BY ','
// LINES TERMINATED BY '\r\n' (`c1`,`c2`): the path with "/" for every "\" as a string
// literal, the names as quoted identifiers; '\n' for a file of LF lines.
std::string importStatement(const TextImport& import, const DbConnection& connection);
// The end of the file's first line: LF when it is a line feed without a carriage
// return before it; CR LF otherwise, also for a file without any line feed or one that
// cannot be read (the load then says why).
LineEnd fileLineEnd(const std::string& path);
// Runs the import, with the line end of the file, and returns the number of records
// the server inserted. Throws std::invalid_argument for an empty path or no column,
// DbException when the server or the file refuses (the text then adds the table's row
// count, since rows loaded before the failure stay in a table that is not
// transactional), RawTableBusy when the table is raw.raw and another writer holds it.
// Into raw.raw the import is all or nothing, and a file whose content was imported
// before throws AlreadyImported unless `again` is set (schema/raw_imports.h). When the
// server warned about the file's values (a number cut to fit its column, a line with
// too few fields), `warnings` receives a line saying so.
long long importTextFile(DbConnection& connection, const TextImport& import, std::string* warnings = nullptr);
// "N Records Imported".
std::string importedMessage(long long records);

// The columns of a table in the server's order (from "desc"). Throws DbException.
std::vector<std::string> tableColumns(DbConnection& connection, const std::string& database, const std::string& table);

}  // namespace tevra
