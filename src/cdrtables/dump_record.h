#pragma once
// The server writes a dump file under its final name and cannot rename one, so a dump
// cut short (a full disk on the server, a kill, a lost connection) leaves a file that
// looks like a whole one, and the server refuses to overwrite it. Each dump is therefore
// recorded in cdrhome.dump_files: as begun before its statement is sent and as whole
// once the server has answered it. A dump file that is there while its record still
// says begun is partial, and the next run says so.

#include <string>

namespace tevra {

class DbConnection;

enum class DumpState { Unrecorded, Begun, Whole };

struct DumpRecord {
    DumpState state = DumpState::Unrecorded;
    std::string begun;  // "YYYY-MM-DD hh:mm:ss" of the server
};

// The record of the file as the server names it. A server on which the record cannot
// be read gives Unrecorded.
DumpRecord readDumpRecord(DbConnection& connection, const std::string& file);
// Marks the dump of `file` begun now.
void recordDumpBegun(DbConnection& connection, const std::string& file);
// Marks it whole.
void recordDumpWhole(DbConnection& connection, const std::string& file);
// Puts back the record the file had before a dump that wrote nothing.
void restoreDumpRecord(DbConnection& connection, const std::string& file, const DumpRecord& previous);

// Whether a failed dump statement with this server error wrote nothing into its file:
// the file was refused before it was made.
bool dumpWroteNothing(int serverError);

}  // namespace tevra
