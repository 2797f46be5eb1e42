/*
 * Records each import into raw.raw as a row that outlives a kill, so that a later call can tell
 * from row counts whether the rows arrived. For one import, beginImportMove stores the count, the
 * rows go over (renameStageIntoRaw is one way), and endImportMove turns the move row into a ledger
 * row. settleInterruptedImports does the same for moves left behind, and takeCutShortImport later
 * hands out the note it leaves. The state shared between calls lies in the two cdrhome tables and
 * raw.raw_replaced, not in memory.
 */
#include "schema/raw_imports.h"

#include "schema/raw_leftovers.h"
#include "session/db.h"

#include <QCryptographicHash>
#include <QFile>

#include <vector>

namespace tevra {

namespace {

// A move row not yet settled. The field order matters: pendingImports fills it by position, with
// the move's began column going into imported.
struct PendingImport {
    std::string content;
    std::string file;
    std::string imported;
    long long records = 0;
    long long before = 0;
};

// The rows are read into a vector first, so the caller can update and delete in the same table
// while it loops. Moves already marked moved=1 are left out, which keeps a settled move from being
// judged again against a later row count. Without the table there is nothing pending.
std::vector<PendingImport> pendingImports(DbConnection& connection) {
    std::vector<PendingImport> pending;
    if (!tableExists(connection, kImportMoves)) return pending;
    DbRecordset rows;
    rows.open("select content,file,began,records,raw_before from cdrhome.raw_import_moves where moved=0", &connection);
    for (; !rows.eof(); rows.moveNext()) {
        pending.push_back({rows.field(0).text(), rows.field(1).text(), rows.field(2).text(), rows.field(3).toInt(),
                           rows.field(4).toInt()});
    }
    return pending;
}

// A ledger row from its move, column by column: the ledger's columns were added to over
// the versions, so a table's order is not relied upon.
constexpr const char* kLedgerColumns = "(content,file,records,imported,user,raw_before,fingerprint)";
// Pairs with kLedgerColumns by position: began becomes imported, and the literal null goes into
// raw_before. That null is what makes the row count as finished in findImport and keeps
// takeOverLedgerMoves from picking it up.
constexpr const char* kMoveColumns = "content,file,records,began,user,null,fingerprint";

// The server's refusals of a statement the user has no right to.
constexpr int kAccessDenied = 1044;
constexpr int kTableAccessDenied = 1142;

std::string replacedRawText(long long rows) {
    return std::string(kReplacedRaw) + " (" + std::to_string(rows) +
           " rows) is the raw.raw an interrupted import replaced; another client wrote these rows into raw.raw "
           "just before. Check whether they are in raw.raw; if they are not, insert into raw.raw select * from " +
           kReplacedRaw + "; then drop table " + kReplacedRaw + ".";
}

// Only builds the text; the statements in it are for the user to run. The replace stands before
// the delete because it reads the move row that the delete removes.
std::string blockingText(DbConnection& connection, const PendingImport& import, long long now) {
    std::string where = " where content=" + connection.quote(import.content);
    return "An import of " + import.file + " into raw.raw (" + std::to_string(import.records) +
           " rows) was cut short on " + import.imported + ": raw.raw held " + std::to_string(import.before) +
           " rows before it and holds " + std::to_string(now) + " now. Check whether its rows are in raw.raw, then " +
           "either replace into cdrhome.raw_imports" + kLedgerColumns + " select " + kMoveColumns + " from " +
           "cdrhome.raw_import_moves" + where + "; delete from cdrhome.raw_import_moves" + where +
           " (they are) or delete from cdrhome.raw_import_moves" + where + " (they are not).";
}

// The rows are in: the ledger row is the move's, taking the place of an earlier one.
void writeLedgerRow(DbConnection& connection, const std::string& where) {
    connection.execute(std::string("replace into cdrhome.raw_imports") + kLedgerColumns + " select " + kMoveColumns +
                       " from " + kImportMoves + where);
}

// An earlier version's move, kept in the ledger row itself, becomes a move. Each
// statement can be run again after a kill.
void takeOverLedgerMoves(DbConnection& connection) {
    if (!tableExists(connection, kImportLedger)) return;
    connection.execute(kCreateImportMoves);
    // Content is the primary key, so a second run after a kill skips the rows already copied and
    // goes on to the delete. A move that exists already for the same content is kept as it is.
    connection.execute(
        "insert ignore into cdrhome.raw_import_moves(content,file,records,began,user,raw_before,moved,fingerprint) "
        "select content,file,records,imported,user,raw_before,0,fingerprint from cdrhome.raw_imports "
        "where raw_before is not null");
    connection.execute("delete from cdrhome.raw_imports where raw_before is not null");
}

}  // namespace

std::string fileContentHash(const std::filesystem::path& path) {
    // The error_code overload does not throw, so a missing path gives false and ends in the same
    // exception as a directory or a pipe.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        throw std::runtime_error("The file " + path.string() + " is not a regular file");
    }
    QFile file(QString::fromStdString(path.string()));
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("Cannot read the file " + path.string());
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file)) throw std::runtime_error("Cannot read the file " + path.string());
    return hash.result().toHex().toStdString();
}

void addFingerprintColumns(DbConnection& connection) {
    for (const char* table : {kImportLedger, kImportMoves}) {
        if (!tableExists(connection, table)) continue;
        // The part after the dot, "raw_imports" from "cdrhome.raw_imports", since
        // information_schema keeps database and table names in separate columns.
        const std::string name = std::string(table).substr(std::string(table).find('.') + 1);
        DbRecordset column;
        column.open("select count(*) from information_schema.columns where table_schema='cdrhome' and table_name='" +
                        name + "' and column_name='fingerprint'",
                    &connection);
        if (column.field(0).toInt() > 0) continue;
        column.close();
        connection.execute(std::string("alter table ") + table + " add column fingerprint char(32) default null");
    }
}

std::string alreadyImportedMessage(const std::string& file, const ImportedFile& earlier) {
    return file + " was imported into raw.raw on " + earlier.imported + " by " + earlier.user + " (" +
           std::to_string(earlier.records) + " rows). Nothing was imported.";
}

// The order counts: the database is checked first to give a clear message instead of a failed
// create, and the columns are added last because "create table if not exists" leaves an existing
// table's columns alone. A ledger row with raw_before set is a move, not a finished import, and is
// not returned.
std::optional<ImportedFile> findImport(DbConnection& connection, const std::string& content) {
    DbRecordset home;
    home.open("select count(*) from information_schema.schemata where schema_name='cdrhome'", &connection);
    if (home.field(0).toInt() == 0) {
        throw std::runtime_error(
            "The database cdrhome, which keeps the ledger of the files imported into raw.raw, "
            "is missing: run tevra setup first. Nothing was imported.");
    }
    home.close();
    connection.execute(kCreateImportLedger);
    connection.execute(kCreateImportMoves);
    addFingerprintColumns(connection);
    DbRecordset row;
    row.open("select file,records,imported,user from cdrhome.raw_imports where raw_before is null and content=" +
                 connection.quote(content),
             &connection);
    if (row.eof()) return std::nullopt;
    return ImportedFile{row.field(0).text(), row.field(1).toInt(), row.field(2).text(), row.field(3).text()};
}

// The note can be taken once: the row is deleted, so a second call for the same content returns
// false. A move still at moved=0 is not touched.
bool takeCutShortImport(DbConnection& connection, const std::string& content) {
    const std::string where = " where moved=1 and content=" + connection.quote(content);
    DbRecordset found;
    found.open("select count(*) from cdrhome.raw_import_moves" + where, &connection);
    if (found.field(0).toInt() == 0) return false;
    found.close();
    connection.execute("delete from cdrhome.raw_import_moves" + where);
    return true;
}

std::string cutShortImportMessage() {
    return " That import was cut short after its rows went into raw.raw; it is complete.";
}

// Must run before any row goes over, as the stored count is the base for settling. With 1000 rows
// before and 250 records, a later count of 1250 means the rows are in, 1000 that they are not, and
// 1100 fits neither. The replace also drops an earlier move of the same content, whatever its
// moved value.
long long beginImportMove(DbConnection& connection, const std::string& content, const std::string& fingerprint,
                          const std::string& file, long long records) {
    const long long before = rowCount(connection, "raw.raw");
    connection.execute(
        "replace into cdrhome.raw_import_moves(content,file,records,began,user,raw_before,moved,fingerprint) values(" +
        connection.quote(content) + "," + connection.quote(file) + "," + std::to_string(records) + ",now(),user()," +
        std::to_string(before) + ",0," + connection.quote(fingerprint) + ")");
    return before;
}

// Needs raw.raw_replaced to be absent, or the rename fails; settleInterruptedImports clears an
// empty one. Only the two missing-right errors give false, and any other failure is thrown on.
bool renameStageIntoRaw(DbConnection& connection) {
    try {
        connection.execute(std::string("rename table raw.raw to ") + kReplacedRaw + ", " + kImportStage +
                           " to raw.raw");
    } catch (const DbException& failure) {
        if (failure.number() != kAccessDenied && failure.number() != kTableAccessDenied) throw;
        return false;
    }
    // Counted after the rename, when raw.raw already names the new table, so rows written up to
    // the rename are seen here.
    if (rowCount(connection, kReplacedRaw) > 0) {
        connection.execute(std::string("insert into raw.raw select * from ") + kReplacedRaw);
    }
    connection.execute(std::string("drop table ") + kReplacedRaw);
    return true;
}

// The ledger row is selected from the move row, so the delete has to come second. A kill between
// the two leaves the move to be settled, which writes the same ledger row again.
void endImportMove(DbConnection& connection, const std::string& content) {
    const std::string where = " where content=" + connection.quote(content);
    writeLedgerRow(connection, where);
    connection.execute("delete from cdrhome.raw_import_moves" + where);
}

// Changes nothing; it applies the same two count tests as settleInterruptedImports so that the
// report matches what settling would do.
std::vector<InterruptedImport> findInterruptedImports(DbConnection& connection) {
    std::vector<InterruptedImport> found;
    for (const PendingImport& import : pendingImports(connection)) {
        long long now = rowCount(connection, "raw.raw");
        if (now == import.before || now == import.before + import.records) {
            found.push_back({"An import of " + import.file + " was cut short: the next import or make-cdr settles it"});
        } else {
            found.push_back({blockingText(connection, import, now), false});
        }
    }
    return found;
}

std::optional<InterruptedImport> findReplacedRaw(DbConnection& connection) {
    if (!tableExists(connection, kReplacedRaw)) return std::nullopt;
    const long long rows = rowCount(connection, kReplacedRaw);
    if (rows > 0) return InterruptedImport{replacedRawText(rows), false};
    return InterruptedImport{"The empty raw.raw an interrupted import replaced: the next import or make-cdr drops it"};
}

// Columns come first, because the take-over and the ledger row both read fingerprint. The caller's
// lock keeps the counts meaningful between reading and deciding.
void settleInterruptedImports(DbConnection& connection) {
    addFingerprintColumns(connection);
    takeOverLedgerMoves(connection);
    for (const PendingImport& import : pendingImports(connection)) {
        long long now = rowCount(connection, "raw.raw");
        std::string where = " where content=" + connection.quote(import.content);
        // Tested before the unchanged count, so a move of zero records, which fits both, is
        // treated as arrived. The ledger row is written before moved is set: a kill in between
        // leaves the move pending, and the next call repeats both steps with the same result.
        if (now == import.before + import.records) {
            writeLedgerRow(connection, where);
            connection.execute("update cdrhome.raw_import_moves set moved=1" + where);
        } else if (now == import.before) {
            connection.execute("delete from cdrhome.raw_import_moves" + where);
        } else {
            throw RawLeftoverBlocks(blockingText(connection, import, now) + " Nothing was changed.");
        }
    }
    if (std::optional<InterruptedImport> replaced = findReplacedRaw(connection)) {
        if (!replaced->settles) throw RawLeftoverBlocks(replaced->message + " Nothing was changed.");
        connection.execute(std::string("drop table ") + kReplacedRaw);
    }
}

}  // namespace tevra
