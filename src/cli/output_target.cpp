/*
 * Decides by device and inode, not by spelling, whether an output path is the process's own
 * stdout, and steers messages and binary workbooks by that answer.
 */
#include "cli/output_target.h"

#include <sys/stat.h>
#include <unistd.h>

#include <iostream>

namespace tevra::cli {

bool isStandardOutput(const std::string& path) {
    struct stat named {
    }, out{};
    // A file that does not exist yet fails the first stat and so counts as not standard output.
    return path == "-" || (::stat(path.c_str(), &named) == 0 && ::fstat(STDOUT_FILENO, &out) == 0 &&
                           named.st_dev == out.st_dev && named.st_ino == out.st_ino);
}

std::string outputPathOf(const std::string& given) { return given == "-" ? "/dev/stdout" : given; }

std::ostream& messageStream(const std::string& path) { return isStandardOutput(path) ? std::cerr : std::cout; }

bool workbookTargetAllowed(const std::string& path) {
    if (!isStandardOutput(path) || ::isatty(STDOUT_FILENO) == 0) return true;
    std::cerr << "A workbook is not written to a terminal: redirect stdout or give -o FILE" << std::endl;
    return false;
}

}  // namespace tevra::cli
