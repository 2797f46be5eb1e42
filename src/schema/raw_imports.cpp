/*
 * Records which file contents went into raw.raw and decides, after an import was cut short,
 * whether its rows arrived. An importer hashes the file, asks findImport, and puts beginImportMove
 * and endImportMove around the move of the rows. Between those two calls raw_before is set, which
 * marks the ledger row as pending. findInterruptedImports describes pending rows and
 * settleInterruptedImports resolves them, both by comparing raw.raw's present row count with the
 * recorded one.
 */
#include "schema/raw_imports.h"

#include "schema/raw_leftovers.h"
#include "session/db.h"

#include <QCryptographicHash>
#include <QFile>

#include <vector>

namespace tevra {

namespace {

struct PendingImport {
    std::string content;
    std::string file;
    std::string imported;
    long long records = 0;
    long long before = 0;
};

std::vector<PendingImport> pendingImports(DbConnection& connection) {
    std::vector<PendingImport> pending;
    // No ledger means nothing is pending. Unlike findImport, this does not create the table, so
    // the check leaves the database as it was.
    if (!tableExists(connection, kImportLedger)) return pending;
    DbRecordset rows;
    // Null, not zero, is the mark of a finished import: a move into an empty raw.raw is pending
    // with raw_before 0.
    rows.open("select content,file,imported,records,raw_before from cdrhome.raw_imports where raw_before is not null",
              &connection);
    for (; !rows.eof(); rows.moveNext()) {
        pending.push_back({rows.field(0).text(), rows.field(1).text(), rows.field(2).text(), rows.field(3).toInt(),
                           rows.field(4).toInt()});
    }
    return pending;
}

std::string blockingText(DbConnection& connection, const PendingImport& import, long long now) {
    std::string where = " where content=" + connection.quote(import.content);
    return "An import of " + import.file + " into raw.raw (" + std::to_string(import.records) +
           " rows) was cut short on " + import.imported + ": raw.raw held " + std::to_string(import.before) +
           " rows before it and holds " + std::to_string(now) + " now. Check whether its rows are in raw.raw, then " +
           "either update cdrhome.raw_imports set raw_before=null" + where +
           " (they are) or delete from cdrhome.raw_imports" + where + " (they are not).";
}

}  // namespace

std::string fileContentHash(const std::filesystem::path& path) {
    std::error_code error;
    // With the error argument a missing path gives false instead of a filesystem exception, so it
    // ends in the same message as a directory or a pipe.
    if (!std::filesystem::is_regular_file(path, error)) {
        throw std::runtime_error("The file " + path.string() + " is not a regular file");
    }
    QFile file(QString::fromStdString(path.string()));
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("Cannot read the file " + path.string());
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // addData reads to the end of the file and returns false if reading fails, so a partly read
    // file yields no hash.
    if (!hash.addData(&file)) throw std::runtime_error("Cannot read the file " + path.string());
    return hash.result().toHex().toStdString();
}

std::string alreadyImportedMessage(const std::string& file, const ImportedFile& earlier) {
    return file + " was imported into raw.raw on " + earlier.imported + " by " + earlier.user + " (" +
           std::to_string(earlier.records) + " rows). Nothing was imported.";
}

std::optional<ImportedFile> findImport(DbConnection& connection, const std::string& content) {
    DbRecordset home;
    // Asked first because the create table below would fail without the database, with a server
    // error that does not mention the setup.
    home.open("select count(*) from information_schema.schemata where schema_name='cdrhome'", &connection);
    if (home.field(0).toInt() == 0) {
        throw std::runtime_error(
            "The database cdrhome, which keeps the ledger of the files imported into raw.raw, "
            "is missing: run tevra setup first. Nothing was imported.");
    }
    home.close();
    connection.execute(kCreateImportLedger);
    DbRecordset row;
    // Pending rows are left out, so an import that was cut short does not count as done. content
    // is the primary key, so at most one row comes back.
    row.open("select file,records,imported,user from cdrhome.raw_imports where raw_before is null and content=" +
                 connection.quote(content),
             &connection);
    if (row.eof()) return std::nullopt;
    return ImportedFile{row.field(0).text(), row.field(1).toInt(), row.field(2).text(), row.field(3).text()};
}

void beginImportMove(DbConnection& connection, const std::string& content, const std::string& file, long long records) {
    // replace overwrites the row of an earlier import of the same content, which the primary key
    // would otherwise refuse. raw.raw is counted here, so nobody else may write to it between this
    // call and the move. With 1000 rows there and 200 to come, the row holds records 200 and
    // raw_before 1000; the values follow the column order of kCreateImportLedger.
    connection.execute("replace into cdrhome.raw_imports values(" + connection.quote(content) + "," +
                       connection.quote(file) + "," + std::to_string(records) + ",now(),user()," +
                       std::to_string(rowCount(connection, "raw.raw")) + ")");
}

void endImportMove(DbConnection& connection, const std::string& content) {
    connection.execute("update cdrhome.raw_imports set raw_before=null where content=" + connection.quote(content));
}

std::vector<InterruptedImport> findInterruptedImports(DbConnection& connection) {
    std::vector<InterruptedImport> found;
    for (const PendingImport& import : pendingImports(connection)) {
        long long now = rowCount(connection, "raw.raw");
        // Both counts are clear cases, so settles keeps its default of true.
        if (now == import.before || now == import.before + import.records) {
            found.push_back({"An import of " + import.file + " was cut short: the next import or make-cdr settles it"});
        } else {
            found.push_back({blockingText(connection, import, now), false});
        }
    }
    return found;
}

void settleInterruptedImports(DbConnection& connection) {
    for (const PendingImport& import : pendingImports(connection)) {
        long long now = rowCount(connection, "raw.raw");
        std::string where = " where content=" + connection.quote(import.content);
        // With raw_before 1000 and records 200, a count of 1200 marks the import done, 1000
        // deletes its row so that the file can be imported again, and 1100 throws. An import of 0
        // rows fits both tests and is marked done, as this one comes first.
        if (now == import.before + import.records) {
            endImportMove(connection, import.content);
        } else if (now == import.before) {
            connection.execute("delete from cdrhome.raw_imports" + where);
        } else {
            throw RawLeftoverBlocks(blockingText(connection, import, now) + " Nothing was changed.");
        }
    }
}

}  // namespace tevra
