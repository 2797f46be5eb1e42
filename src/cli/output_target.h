#pragma once
// Where a command's -o sends its data: "-" is standard output, and the command's
// messages then go to stderr so that the data stays clean.

#include <iosfwd>
#include <string>

namespace tevra::cli {

// "-", or a path that names the file standard output goes to (/dev/stdout).
bool isStandardOutput(const std::string& path);
// The path the file writer is given: "-" becomes /dev/stdout, which it writes through
// the process's own descriptor; any other path stays as given.
std::string outputPathOf(const std::string& given);
// stdout for the command's information lines, stderr when its data goes to stdout.
std::ostream& messageStream(const std::string& path);
// A workbook is binary: to standard output only when that is no terminal. Prints why
// and returns false otherwise.
bool workbookTargetAllowed(const std::string& path);

}  // namespace tevra::cli
