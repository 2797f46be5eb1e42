#include "cdrtables/data_dumps.h"

#include "cdrtables/dump_record.h"

#include "session/db.h"

#include <optional>

namespace tevra {

namespace {

// The area code list follows "in " with its own brackets. With ('452','451'), calling number
// 4522234567 is written as 2234567, while 4285123456, whose first three digits are not listed,
// becomes 123456.
constexpr const char* kSelectHead = "select exg,date_format(date,'%d-%m-%Y'),time, if(left(calling_id,3) in ";
// Calling numbers of the listed areas keep their last 7 characters, all others 6.
constexpr const char* kSelectShortened =
    ",right(calling_id,7),right(calling_id,6)),called_id,duration,units  into outfile ";
// The doubled backslashes leave \r\n in the SQL text, which the server itself turns into the line
// ending.
constexpr const char* kFileFormat = " fields terminated by ',' lines terminated by '\\r\\n' from cdr.";

constexpr const char* kStd = "called_id like '0%'";
constexpr const char* kStdAndNine = "called_id like '0%' or called_id like '9%'";

// Gives exactly one slash at the end: "/dump//" becomes "/dump/". The size test keeps the root "/"
// from being stripped to nothing.
std::string dumpFolder(const std::string& dumpDir) {
    std::string folder = dumpDir;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder == "/" ? folder : folder + "/";
}

// The condition of the unfiltered dump, and of each filtered one after its cycle test.
std::string callCondition(DumpChoice choice, bool afterCycle) {
    switch (choice) {
    case DumpChoice::StdCallsOnly:
        return afterCycle ? std::string(" and ") + kStd : std::string(" where ") + kStd;
    case DumpChoice::StdAndNineLevel:
        // The brackets matter because "and" binds tighter than "or": without them the monthly file
        // would also take every call to a "9" number, whatever its bill cycle.
        return afterCycle ? std::string(" and (") + kStdAndNine + ")" : std::string(" where ") + kStdAndNine;
    case DumpChoice::AllCalls:
    case DumpChoice::None:
        break;
    }
    // No call condition: the unfiltered dump then takes the whole table, and a filtered one keeps
    // just its cycle test.
    return {};
}

DumpStatement dumpStatement(const CdrRunValues& values, const QuoteLiteral& quote, const std::string& caption,
                            const std::string& suffix, const std::string& condition) {
    // For folder /dump, table jan09 and suffix "_mon.cdr" this gives /dump/jan09_mon.cdr. The same
    // text keys the dump record, so a changed folder spelling that survives dumpFolder counts as
    // another file.
    std::string file = dumpFolder(values.options.dumpDir) + values.table.name() + suffix;
    std::string statement = kSelectHead + values.areaCodeList + kSelectShortened + quote(file) + kFileFormat +
                            values.table.name() + condition;
    return {caption, file, statement};
}

}  // namespace

std::vector<DumpStatement> dumpStatements(const CdrRunValues& values, const QuoteLiteral& quote) {
    DumpChoice choice = values.options.dump;
    if (choice == DumpChoice::None) return {};
    if (!values.options.dumpFilteredOnly) {
        return {dumpStatement(values, quote, "Dumping Data", ".cdr", callCondition(choice, false))};
    }
    // Both statements rely on the cyc marks being set beforehand. A call whose cyc is neither M
    // nor B lands in neither file.
    return {dumpStatement(values, quote, "Dumping Monthly Data", "_mon.cdr",
                          " where cyc='M'" + callCondition(choice, true)),
            dumpStatement(values, quote, "Dumping Bimonthly Data", "_bi.cdr",
                          " where cyc='B'" + callCondition(choice, true))};
}

std::string dumpFileExistsMessage(const std::string& file) {
    return "The dump file " + file +
           " already exists and the server does not overwrite it. Move or delete it, then dump the month again.";
}

// The result has three meanings: no value (NULL) when the server writes no files, an empty text
// when it sets no folder limit, otherwise the one folder it allows.
std::optional<std::string> serverFileFolder(DbConnection& connection) {
    DbRecordset folder;
    folder.open("select @@global.secure_file_priv", &connection);
    return folder.field(0).value();
}

std::string serverDumpFolder(DbConnection& connection) {
    try {
        std::optional<std::string> folder = serverFileFolder(connection);
        // NULL falls through to the default folder as well; the refusal that follows is then
        // explained by dumpRefusedMessage.
        if (folder && !folder->empty()) return *folder;
    } catch (const DbException&) {
        // An older server without the variable writes wherever it may.
    }
    return kDefaultDumpFolder;
}

std::string dumpRefusedMessage(const std::string& file, const std::optional<std::string>& serverFolder) {
    const std::string refused = "The server refused to write the dump file " + file + ". ";
    if (!serverFolder) {
        return refused +
               "It writes no files at all (its setting secure_file_priv is NULL): the server's administrator "
               "must give it a folder for the dumps.";
    }
    if (serverFolder->empty()) {
        return refused +
               "The server may write anywhere its own user can; check that the folder exists on the "
               "server and that the server may write into it.";
    }
    return refused + "It writes files only into its own folder " + *serverFolder +
           " (its setting secure_file_priv) and the folders below it that exist. Choose that folder as the dump "
           "folder (--dump-dir, or the setting DumpFolder), or leave the dump folder unset.";
}

std::string partialDumpExistsMessage(const std::string& file, const std::string& begun) {
    return "The dump file " + file + " already exists and is partial: the dump begun " + begun +
           " was cut short. Delete it, then dump the month again.";
}

std::string dumpCutShortMessage(const std::string& file, const std::string& failure) {
    return "The dump into " + file + " was cut short: " + failure +
           ". A file the server left under that name is partial; delete it, then dump the month again.";
}

// A dump that failed after the server began its file leaves its record "begun", so that
// the next run calls the file partial; one refused before that puts the record back.
void dumpCalls(TaskRunner& runner, const CdrRunValues& values) {
    DbConnection& connection = runner.connection();
    auto quote = [&connection](std::string_view text) { return connection.quote(text); };
    for (const DumpStatement& dump : dumpStatements(values, quote)) {
        // Only a dump that runs changes its record: a run without row 10 leaves a dump
        // that was cut short "begun", so that the next dump still calls its file partial.
        if (!runner.ticked(cdr_rows::kDump)) {
            runner.runTask(cdr_rows::kDump, dump.statement, dump.caption);
            continue;
        }
        DumpRecord previous = readDumpRecord(connection, dump.file);
        recordDumpBegun(connection, dump.file);
        try {
            runner.runTask(cdr_rows::kDump, dump.statement, dump.caption);
        } catch (const DbException& failure) {
            if (isCancelledStatement(failure)) throw;
            if (!dumpWroteNothing(failure.number()))
                throw DbException(failure.number(), dumpCutShortMessage(dump.file, failure.what()));
            restoreDumpRecord(connection, dump.file, previous);
            if (failure.number() == kErrorServerFilesOnly) {
                std::optional<std::string> folder;
                try {
                    folder = serverFileFolder(connection);
                } catch (const DbException&) {
                    throw failure;
                }
                throw DbException(failure.number(), dumpRefusedMessage(dump.file, folder));
            }
            if (failure.number() == kErrorCannotCreateFile) {
                throw DbException(failure.number(), "The server could not create the dump file " + dump.file +
                                                        ": the folder must exist on the server's machine and the "
                                                        "server must be allowed to write into it (" +
                                                        failure.what() + ").");
            }
            if (failure.number() != kErrorFileExists) throw;
            throw DbException(failure.number(), previous.state == DumpState::Begun
                                                    ? partialDumpExistsMessage(dump.file, previous.begun)
                                                    : dumpFileExistsMessage(dump.file));
        }
        recordDumpWhole(connection, dump.file);
    }
}

}  // namespace tevra
