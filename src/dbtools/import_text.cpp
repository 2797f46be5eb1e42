#include "dbtools/import_text.h"

#include "extraction/extraction_ledger.h"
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
#include <cstdio>
#include <filesystem>
#include <future>
#include <optional>
#include <stdexcept>
#include <tuple>
#include <utility>

namespace tevra {

namespace {

std::string columnList(const std::vector<std::string>& columns) {
    std::string list;
    for (const std::string& column : columns) list += (list.empty() ? "" : ",") + DbConnection::quoteName(column);
    return list;
}

// The server loads what it can and only warns about values it had to change; those
// are named so that no cut number goes unnoticed. The protocol carries the count in 16
// bits: a count at its top is asked for in full, else said to be at least that.
std::string warningSummary(DbConnection& connection, unsigned count) {
    constexpr unsigned kProtocolCountLimit = 0xFFFF;
    std::string counted = std::to_string(count);
    if (count >= kProtocolCountLimit) {
        try {
            DbRecordset all;
            all.open("show count(*) warnings", &connection);
            counted = all.field(0).text();
        } catch (const DbException&) {
            counted = "At least " + counted;
        }
    }
    std::string summary = counted + (count == 1 ? " Warning" : " Warnings") + " from the Server";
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
           " FIELDS TERMINATED BY ','" +
           (import.form == CsvForm::Quoted ? std::string(" OPTIONALLY ENCLOSED BY '\"' ESCAPED BY ''") : "") +
           " LINES TERMINATED BY " + (import.lineEnd == LineEnd::Lf ? "'\\n'" : "'\\r\\n'") + " (" +
           columnList(import.columns) + ")";
}

FileHead readFileHead(const std::string& path) {
    FileHead head{FileHandle(std::fopen(path.c_str(), "rb")), {}};
    if (!head.file) return head;
    head.bytes.resize(kLineEndLook);
    head.bytes.resize(std::fread(head.bytes.data(), 1, kLineEndLook, head.file.get()));
    return head;
}

// The first MiB holds thousands of records: enough to tell the file's own line end from
// a bare LF inside a field. A line feed or carriage return after a backslash is part of
// a value, as LOAD DATA reads it, and is not counted.
LineEnd lineEndOf(std::string_view head) {
    bool escaped = false, bareCr = false;
    long long crLf = 0, lf = 0;
    for (char c : head) {
        if (c == '\n' && !escaped) ++(bareCr ? crLf : lf);
        bareCr = c == '\r' && !escaped;
        escaped = c == '\\' && !escaped;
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

// The server's warning for a value its column cannot take as written; "Incorrect
// string value" is a character that the column's character set has no place for, which
// an ascii column keeps as '?' (an incorrect integer is a number the file left empty).
constexpr int kIncorrectString = 1366;
constexpr std::string_view kIncorrectStringText = "Incorrect string value";

struct LoadedRows {
    long long records = 0;
    std::string warnings;  // empty when the server had none
    // The server's text of its first warning kIncorrectString ("... at row 3"), empty
    // when it listed none.
    std::string incorrectString;
    // The server lists its first @@max_error_count warnings only; a value kept as '?'
    // may be among those it did not list.
    bool allWarningsListed = true;
};

void readIncorrectString(DbConnection& connection, unsigned count, LoadedRows& outcome) {
    DbRecordset list;
    list.open("show warnings", &connection);
    unsigned listed = 0;
    for (; !list.eof(); list.moveNext(), ++listed) {
        std::string message = list.field("Message").text();
        if (outcome.incorrectString.empty() && list.field("Code").toInt() == kIncorrectString &&
            message.rfind(kIncorrectStringText, 0) == 0) {
            outcome.incorrectString = std::move(message);
        }
    }
    outcome.allWarningsListed = listed >= count;
}

// The warnings are read at once: the next statement clears them. The load reads the
// file from its head on, through the handle the head was read with.
LoadedRows load(DbConnection& connection, const TextImport& load, FileHead& head) {
    const std::size_t longest = longestImportLine(connection, load);
    DbRecordset result;
    connection.limitLocalFileLines(longest);
    if (head.file) connection.readLocalFileFrom(std::move(head.file), std::move(head.bytes));
    result.open(importStatement(load, connection), &connection);
    LoadedRows outcome;
    outcome.records = result.affectedRows();
    unsigned count = result.warningCount();
    result.close();
    if (count > 0) {
        outcome.warnings = warningSummary(connection, count);
        readIncorrectString(connection, count, outcome);
    }
    return outcome;
}

// A '?' in a text column of the stage, where the server may have put it for a
// character that raw.raw has no place for.
bool stageHoldsQuestionMark(DbConnection& connection) {
    DbRecordset found;
    found.open(std::string("select 1 from ") + kImportStage +
                   " where calling_id like '%?%' or called_id like '%?%' or exg like '%?%' limit 1",
               &connection);
    return !found.eof();
}

// A value kept as '?' is a number changed without a word: the stage does not go into
// raw.raw.
void requireValuesAsWritten(DbConnection& connection, const TextImport& import, const LoadedRows& outcome) {
    if (!outcome.incorrectString.empty()) {
        throw DbException(kIncorrectString, import.path +
                                                " holds a value with a character that is not ASCII, which raw.raw "
                                                "would keep only as '?' (" +
                                                outcome.incorrectString + "). Nothing was imported into raw.raw.");
    }
    if (!outcome.allWarningsListed && stageHoldsQuestionMark(connection)) {
        throw DbException(kIncorrectString, import.path +
                                                " holds a '?' in a number, and the server did not list all its "
                                                "warnings: it may be a character that is not ASCII, which raw.raw "
                                                "keeps only as '?'. Nothing was imported into raw.raw.");
    }
}

// The copies an interrupted rewrite left beside an empty raw.raw, which the settling
// puts back: the kill may have come after the rewrite emptied raw.raw, or raw.raw may
// have been emptied on purpose since; only the user can tell which.
std::vector<std::string> copiesToPutBack(DbConnection& connection) {
    std::vector<std::string> copies;
    for (const char* copy : {kIdentifiedCopy, kClearedCopy}) {
        if (tableExists(connection, copy) && rowCount(connection, "raw.raw") == 0 && rowCount(connection, copy) > 0) {
            copies.emplace_back(copy);
        }
    }
    return copies;
}

// The leftovers of an interrupted run are settled before the file goes in. Rows put
// back into an empty raw.raw stop the import there: had raw.raw been emptied on purpose,
// the file would go in beside the month it was emptied of (twice, for a file imported
// again).
void settleBeforeImport(DbConnection& connection) {
    const std::vector<std::string> putBack = copiesToPutBack(connection);
    settleRawLeftovers(connection);
    if (putBack.empty()) return;
    std::string copies;
    for (const std::string& copy : putBack) copies += (copies.empty() ? "" : " and ") + copy;
    throw RawLeftoverBlocks("raw.raw was empty, and the rows of " + copies +
                            ", left beside it by an interrupted make-cdr, were put back into it: raw.raw now holds " +
                            std::to_string(rowCount(connection, "raw.raw")) +
                            " rows. Nothing was imported. If raw.raw had been emptied on purpose, empty it again; "
                            "then import the file.");
}

// raw.raw all or nothing: the file goes into the stage, and its rows move over in one
// statement only when the whole file is in (schema/raw_imports.h says what a kill
// leaves). A content imported before is refused unless asked for again.
// An import that went to its end or was refused: the rows loaded and the server's
// warnings about them go with it.
ImportResult resultOf(RunOutcome outcome, const LoadedRows& rows, LineEnd lineEnd) {
    return {std::move(outcome), rows.records, rows.warnings, lineEnd, std::nullopt};
}

ImportResult importIntoRaw(DbConnection& connection, const TextImport& import, TextImport staged, FileHead& head) {
    settleBeforeImport(connection);
    // A file that is not there is left to the load, which names the reason.
    std::filesystem::path file = workPath(import.path);
    const bool present = static_cast<bool>(head.file);
    // The file's hashes are taken on a thread of its own while the server loads the file
    // into the stage (the hash of a month's file costs about a tenth of its load); a
    // content imported before is refused once both are done, and its stage dropped. The
    // fingerprint is the one the extraction ledger names the output of a run by.
    std::future<std::pair<std::string, std::string>> hashing = std::async(std::launch::async, [present, file] {
        if (!present) return std::pair<std::string, std::string>();
        return std::pair(fileContentHash(file), fileFingerprint(file.string()));
    });
    // Only on the way out of a failure, which is the one reported; a stage left
    // behind is dropped by the next import before it begins.
    const auto dropStage = [&connection] {
        (void)tryExecute(connection, std::string("drop table if exists ") + kImportStage);
    };
    connection.execute(std::string("drop table if exists ") + kImportStage);
    connection.execute(std::string("create table ") + kImportStage + " like raw.raw");
    staged.database = "raw";
    staged.table = "raw_import";
    LoadedRows outcome;
    try {
        outcome = load(connection, staged, head);
    } catch (const DbException& failure) {
        hashing.wait();
        dropStage();
        throw DbException(failure.number(), failure.what() + std::string(". Nothing was imported into raw.raw."));
    }
    std::string content, fingerprint;
    std::optional<ImportResult> refusal;
    try {
        requireValuesAsWritten(connection, import, outcome);
        std::tie(content, fingerprint) = hashing.get();
        if (std::optional<ImportedFile> earlier = findImport(connection, content)) {
            // Nobody was told that the cut-short import went through: not even --again
            // puts its rows in a second time before the user has heard so.
            if (takeCutShortImport(connection, content)) {
                refusal = ImportResult{
                    {RunOutcome::Failed, alreadyImportedMessage(import.path, *earlier) + cutShortImportMessage()},
                    0,
                    {},
                    staged.lineEnd,
                    std::nullopt};
            } else if (!import.again) {
                refusal = ImportResult{{RunOutcome::Failed, alreadyImportedMessage(import.path, *earlier)},
                                       0,
                                       {},
                                       staged.lineEnd,
                                       earlier};
            }
        }
    } catch (...) {
        dropStage();
        throw;
    }
    if (refusal) {
        dropStage();
        return *refusal;
    }
    // A file without a record brings nothing that could be doubled: it is not recorded.
    if (outcome.records == 0) {
        connection.execute(std::string("drop table ") + kImportStage);
        return resultOf(RunOutcome::Completed, outcome, staged.lineEnd);
    }
    if (import.mayMove && !import.mayMove()) {
        dropStage();
        return {{RunOutcome::Cancelled, "Import Stopped. Nothing was imported into raw.raw."},
                0,
                {},
                staged.lineEnd,
                std::nullopt};
    }
    // Into an empty raw.raw the whole stage becomes raw.raw at once: made like raw.raw,
    // it has its engine and indexes, and no row is copied a second time.
    if (beginImportMove(connection, content, fingerprint, import.path, outcome.records) > 0 ||
        !renameStageIntoRaw(connection)) {
        connection.execute(std::string("insert into raw.raw select * from ") + kImportStage);
        connection.execute(std::string("drop table ") + kImportStage);
    }
    endImportMove(connection, content);
    return resultOf(RunOutcome::Completed, outcome, staged.lineEnd);
}

}  // namespace

ImportResult importTextFile(DbConnection& connection, const TextImport& import) {
    if (import.path.empty()) throw std::invalid_argument("Please Select Input Text File");
    // The server would only reject the empty column list with a syntax error.
    if (import.columns.empty()) throw std::invalid_argument("Please Select the Fields to Import");
    StatementSqlMode sqlMode(connection);
    const std::filesystem::path file = workPath(import.path);
    const bool intoRaw = isRawTable(import.database, import.table);
    // raw.raw remembers the file by its content, so it takes only a file that can be
    // read twice; anything else is refused before a byte of it is read.
    std::error_code missing;
    if (intoRaw && std::filesystem::exists(file, missing) && !std::filesystem::is_regular_file(file, missing)) {
        fileContentHash(file);
    }
    FileHead head = readFileHead(file.string());
    TextImport staged = import;
    staged.lineEnd = lineEndOf(head.bytes);
    if (intoRaw) {
        // Loaded while a run copies raw.raw for its clean-up, the records would land in
        // the table about to be emptied.
        RawTableLock rawLock(connection);
        requireLocalEngines(connection, {"raw.raw"});
        return importIntoRaw(connection, import, staged, head);
    }
    LoadedRows outcome;
    try {
        outcome = load(connection, staged, head);
    } catch (const DbException& failure) {
        // A file that cannot be opened brought no row.
        throw DbException(failure.number(), failure.what() + (failure.number() == kErrorLocalFileNotFound
                                                                  ? std::string(". Nothing was imported.")
                                                                  : rowsLeftBehind(connection, import)));
    }
    return resultOf(RunOutcome::Completed, outcome, staged.lineEnd);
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
