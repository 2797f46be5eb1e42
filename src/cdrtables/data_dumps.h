#pragma once
// Row 10: the server writes the month's calls, or a chosen part of them, into
// comma-separated files in its dump folder.

#include "cdrtables/cdr_run_values.h"
#include "cdrtables/task_runner.h"

#include <optional>
#include <string>
#include <vector>

namespace tevra {

struct DumpStatement {
    std::string caption;  // "Dumping Data", "Dumping Monthly Data", "Dumping Bimonthly Data"
    std::string file;     // the dump file as the server names it: DUMP/jan09.cdr
    std::string statement;
};

// The one or two dump statements of the run's choice (none without a choice).
std::vector<DumpStatement> dumpStatements(const CdrRunValues& values, const QuoteLiteral& quote);
// Each through runTask on row 10. A file that is already there ends the run with a
// message naming it, and saying whether an earlier dump left it partial.
void dumpCalls(TaskRunner& runner, const CdrRunValues& values);

// The server's "File ... already exists": it never overwrites a dump.
inline constexpr int kErrorFileExists = 1086;
std::string dumpFileExistsMessage(const std::string& file);
// The same for a file whose dump, begun at `begun`, never ended whole.
std::string partialDumpExistsMessage(const std::string& file, const std::string& begun);
// A dump that failed once the server had begun its file.
std::string dumpCutShortMessage(const std::string& file, const std::string& failure);

// The server's "running with the --secure-file-priv option so it cannot execute this
// statement": it writes files only into its own folder, or none at all.
inline constexpr int kErrorServerFilesOnly = 1290;
// The server's "Can't create/write to file": the folder is missing there, or closed to it.
inline constexpr int kErrorCannotCreateFile = 1;
inline constexpr const char* kDefaultDumpFolder = "/dump";
// The folder the server writes its files into (@@secure_file_priv): empty when it may
// write anywhere, nothing (NULL) when it writes no files at all.
std::optional<std::string> serverFileFolder(DbConnection& connection);
// The dump folder when none is chosen: the server's own folder where it names one,
// else /dump.
std::string serverDumpFolder(DbConnection& connection);
// What the server allows, in plain words, when it refuses to write `file`.
std::string dumpRefusedMessage(const std::string& file, const std::optional<std::string>& serverFolder);

}  // namespace tevra
