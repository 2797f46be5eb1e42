#include "cdrtables/dump_record.h"

#include "cdrtables/task_runner.h"
#include "session/db.h"

namespace tevra {

namespace {

// The table is made by the first dump that needs it, so that a system made before
// it existed needs no setup again. The key is binary: a dump path is a file name.
constexpr const char* kCreateDumpFiles =
    "create table if not exists cdrhome.dump_files (file varbinary(512) not null primary key, "
    "state char(5) not null, begun datetime not null) engine=MyISAM";

// A record that cannot be written leaves the dump as it was before this record: the
// run goes on; only a Stop's cancel ends it.
void recordQuietly(DbConnection& connection, const std::string& statement) {
    ignoringFailure([&] {
        connection.execute(kCreateDumpFiles);
        connection.execute(statement);
    });
}

}  // namespace

DumpRecord readDumpRecord(DbConnection& connection, const std::string& file) {
    DumpRecord record;
    ignoringFailure([&] {
        DbRecordset rows;
        rows.open("select state, begun from cdrhome.dump_files where file=" + connection.quote(file), &connection);
        if (!rows.eof()) {
            record.state = rows.field(0).text() == "whole" ? DumpState::Whole : DumpState::Begun;
            record.begun = rows.field(1).text();
        }
        rows.close();
    });
    return record;
}

void recordDumpBegun(DbConnection& connection, const std::string& file) {
    recordQuietly(connection, "replace into cdrhome.dump_files (file, state, begun) values (" + connection.quote(file) +
                                  ", 'begun', now())");
}

void recordDumpWhole(DbConnection& connection, const std::string& file) {
    recordQuietly(connection, "update cdrhome.dump_files set state='whole' where file=" + connection.quote(file));
}

void restoreDumpRecord(DbConnection& connection, const std::string& file, const DumpRecord& previous) {
    if (previous.state == DumpState::Unrecorded) {
        recordQuietly(connection, "delete from cdrhome.dump_files where file=" + connection.quote(file));
        return;
    }
    recordQuietly(connection, "replace into cdrhome.dump_files (file, state, begun) values (" + connection.quote(file) +
                                  ", '" + (previous.state == DumpState::Whole ? "whole" : "begun") + "', " +
                                  connection.quote(previous.begun) + ")");
}

bool dumpWroteNothing(int serverError) {
    switch (serverError) {
    case 1:     // Can't create/write to file
    case 1045:  // access denied (no FILE right)
    case 1054:  // unknown column
    case 1086:  // the file exists
    case 1142:  // command denied on the table
    case 1146:  // no such table
    case 1227:  // the FILE right is needed
    case 1290:  // --secure-file-priv forbids the folder
        return true;
    default:
        return false;
    }
}

}  // namespace tevra
