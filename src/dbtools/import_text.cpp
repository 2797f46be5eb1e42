#include "dbtools/import_text.h"

#include "platform/work_folder.h"
#include "schema/raw_imports.h"
#include "schema/raw_leftovers.h"
#include "schema/table_engines.h"
#include "session/db.h"
#include "session/raw_table_lock.h"
#include "session/statement_mode.h"
#include "session/try_execute.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <stdexcept>

namespace tevra {

namespace {

std::string columnList(const std::vector<std::string>& columns) {
    std::string list;
    for (const std::string& column : columns) list += (list.empty() ? "" : ",") + DbConnection::quoteName(column);
    return list;
}

// The server loads what it can and only warns about values it had to change; those
// are named so that no cut number goes unnoticed.
std::string warningSummary(DbConnection& connection, unsigned count) {
    std::string summary = std::to_string(count) + (count == 1 ? " Warning" : " Warnings") + " from the Server";
    try {
        DbRecordset first;
        first.open("show warnings limit 1", &connection);
        if (!first.eof()) summary += ", the first: " + first.field("Message").text();
    } catch (const DbException&) {
        // The count alone still tells the user to look at the file.
    }
    return summary;
}

// A load that fails part-way leaves the rows it loaded: the count now tells the user
// not to load the whole file again on top of them.
std::string rowsLeftBehind(DbConnection& connection, const TextImport& import) {
    std::string table = import.database + "." + import.table;
    std::string text = ". Part of the file may be in " + table + " already";
    try {
        DbRecordset count;
        count.open("select count(*) from " + DbConnection::quoteName(import.database) + "." +
                       DbConnection::quoteName(import.table),
                   &connection);
        return text + ": the table now holds " + count.field(0).text() + " rows.";
    } catch (const DbException&) {
        return text + "; its row count could not be read.";
    }
}

}  // namespace

std::string importStatement(const TextImport& import, const DbConnection& connection) {
    const std::string path = workPath(import.path).string();
    return "LOAD DATA LOCAL INFILE " + connection.quote(path) + " INTO TABLE " +
           DbConnection::quoteName(import.database) + "." + DbConnection::quoteName(import.table) +
           " FIELDS TERMINATED BY ',' LINES TERMINATED BY " + (import.lineEnd == LineEnd::Lf ? "'\\n'" : "'\\r\\n'") +
           " (" + columnList(import.columns) + ")";
}

// The first MiB holds thousands of records: enough to tell the files' own line end
// from a bare LF inside a field.
LineEnd fileLineEnd(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    char piece[64 * 1024];
    char previous = 0;
    long long crLf = 0, lf = 0;
    for (int pieces = 0; pieces < 16 && file.read(piece, sizeof piece).gcount() > 0; ++pieces) {
        std::string_view text(piece, static_cast<std::size_t>(file.gcount()));
        for (std::size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1)) {
            ++((at > 0 ? text[at - 1] : previous) == '\r' ? crLf : lf);
        }
        previous = text.back();
    }
    return lf > crLf ? LineEnd::Lf : LineEnd::CrLf;
}

std::size_t longestImportLine(DbConnection& connection, const TextImport& import) {
    // A server that stores names in lower case lists them so.
    DbRecordset columns;
    columns.open(
        "select column_name,coalesce(character_octet_length,0) from information_schema.columns where "
        "table_schema in (" +
            connection.quote(import.database) + ",lower(" + connection.quote(import.database) +
            ")) and table_name in (" + connection.quote(import.table) + ",lower(" + connection.quote(import.table) +
            "))",
        &connection);
    std::size_t longest = kImportLineSlack;
    for (; !columns.eof(); columns.moveNext()) {
        const std::string name = columns.field(0).text();
        auto sameName = [&name](const std::string& column) {
            return column.size() == name.size() &&
                   std::equal(column.begin(), column.end(), name.begin(), [](char a, char b) {
                       return std::tolower(static_cast<unsigned char>(a)) ==
                              std::tolower(static_cast<unsigned char>(b));
                   });
        };
        if (std::none_of(import.columns.begin(), import.columns.end(), sameName)) continue;
        // Every byte of a value may come escaped; a number, date or time is written in
        // fewer than kWidestPlainValue characters.
        const auto octets = static_cast<std::size_t>(std::max(columns.field(1).toInt(), 0LL));
        longest += 2 * std::max<std::size_t>(octets, kWidestPlainValue) + 1;
    }
    return longest;
}

std::string lineEndMessage(LineEnd lineEnd) {
    return lineEnd == LineEnd::Lf ? "Lines Read as Ending in LF" : "Lines Read as Ending in CR LF";
}

namespace {

struct LoadOutcome {
    long long records = 0;
    std::string warnings;  // empty when the server had none
};

// The warnings are read at once: the next statement clears them.
LoadOutcome load(DbConnection& connection, const TextImport& load) {
    const std::size_t longest = longestImportLine(connection, load);
    DbRecordset result;
    connection.limitLocalFileLines(longest);
    result.open(importStatement(load, connection), &connection);
    LoadOutcome outcome{result.affectedRows(), {}};
    unsigned count = result.warningCount();
    result.close();
    if (count > 0) outcome.warnings = warningSummary(connection, count);
    return outcome;
}

// raw.raw all or nothing: the file goes into the stage, and its rows move over in one
// statement only when the whole file is in (schema/raw_imports.h says what a kill
// leaves). A content imported before is refused unless asked for again.
LoadOutcome importIntoRaw(DbConnection& connection, const TextImport& import, TextImport staged) {
    settleRawLeftovers(connection);
    // A file that is not there is left to the load, which names the reason.
    std::filesystem::path file = workPath(import.path);
    std::error_code missing;
    const bool present = std::filesystem::exists(file, missing);
    // Anything but a regular file (a pipe would hold the load) is refused before the load.
    if (present && !std::filesystem::is_regular_file(file, missing)) fileContentHash(file);
    // The file's hash is taken on a thread of its own while the server loads the file
    // into the stage (the hash of a month's file costs about a tenth of its load); a
    // content imported before is refused once both are done, and its stage dropped.
    std::future<std::string> hashing =
        std::async(std::launch::async, [present, file] { return present ? fileContentHash(file) : std::string(); });
    // Only on the way out of a failure, which is the one reported; a stage left
    // behind is dropped by the next import before it begins.
    const auto dropStage = [&connection] {
        (void)tryExecute(connection, std::string("drop table if exists ") + kImportStage);
    };
    connection.execute(std::string("drop table if exists ") + kImportStage);
    connection.execute(std::string("create table ") + kImportStage + " like raw.raw");
    staged.database = "raw";
    staged.table = "raw_import";
    LoadOutcome outcome;
    try {
        outcome = load(connection, staged);
    } catch (const DbException& failure) {
        hashing.wait();
        dropStage();
        throw DbException(failure.number(), failure.what() + std::string(". Nothing was imported into raw.raw."));
    }
    std::string content;
    try {
        content = hashing.get();
        if (std::optional<ImportedFile> earlier = findImport(connection, content); earlier && !import.again) {
            throw AlreadyImported(alreadyImportedMessage(import.path, *earlier));
        }
    } catch (...) {
        dropStage();
        throw;
    }
    // A file without a record brings nothing that could be doubled: it is not recorded.
    if (outcome.records == 0) {
        connection.execute(std::string("drop table ") + kImportStage);
        return outcome;
    }
    beginImportMove(connection, content, import.path, outcome.records);
    connection.execute(std::string("insert into raw.raw select * from ") + kImportStage);
    endImportMove(connection, content);
    connection.execute(std::string("drop table ") + kImportStage);
    return outcome;
}

}  // namespace

long long importTextFile(DbConnection& connection, const TextImport& import, std::string* warnings, LineEnd* lineEnd) {
    if (import.path.empty()) throw std::invalid_argument("Please Select Input Text File");
    // The server would only reject the empty column list with a syntax error.
    if (import.columns.empty()) throw std::invalid_argument("Please Select the Fields to Import");
    StatementSqlMode sqlMode(connection);
    TextImport staged = import;
    staged.lineEnd = fileLineEnd(workPath(import.path).string());
    if (lineEnd) *lineEnd = staged.lineEnd;
    LoadOutcome outcome;
    if (isRawTable(import.database, import.table)) {
        // Loaded while a run copies raw.raw for its clean-up, the records would land in
        // the table about to be emptied.
        RawTableLock rawLock(connection);
        requireLocalEngines(connection, {"raw.raw"});
        outcome = importIntoRaw(connection, import, staged);
    } else {
        try {
            outcome = load(connection, staged);
        } catch (const DbException& failure) {
            throw DbException(failure.number(), failure.what() + rowsLeftBehind(connection, import));
        }
    }
    if (warnings) *warnings = outcome.warnings;
    return outcome.records;
}

std::string importedMessage(long long records) { return std::to_string(records) + " Records Imported"; }

std::vector<std::string> tableColumns(DbConnection& connection, const std::string& database, const std::string& table) {
    DbRecordset fields;
    fields.open("desc " + DbConnection::quoteName(database) + "." + DbConnection::quoteName(table), &connection);
    std::vector<std::string> columns;
    for (; !fields.eof(); fields.moveNext()) columns.push_back(fields.field(0).text());
    fields.close();
    return columns;
}

}  // namespace tevra
