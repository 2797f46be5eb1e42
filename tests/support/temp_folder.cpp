/*
 * Makes uniquely named files and folders by handing a pattern to mkdtemp or mkstemp, which pick
 * the name and create the entry in one step. Failure to create one is thrown as a system_error,
 * while failure to remove a folder is ignored.
 */
#include "support/temp_folder.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <system_error>

namespace tevra::test {

namespace fs = std::filesystem;

namespace {

// A test's name may hold a "/" (a parameterised test's Name/0): it stays in the one name.
std::string uniquePattern(std::string prefix) {
    for (char& c : prefix) {
        if (c == '/') c = '-';
    }
    // The six X must end the pattern, as the system call overwrites them in place: "Name/0-"
    // becomes "Name-0-XXXXXX" here.
    return (fs::temp_directory_path() / (prefix + "XXXXXX")).string();
}

// Takes the reason from errno, so it must be called straight after the call that failed.
[[noreturn]] void fail(const std::string& what, const std::string& pattern) {
    throw std::system_error(errno, std::generic_category(), what + " " + pattern);
}

}  // namespace

TempFolder::TempFolder(const std::string& prefix) {
    std::string pattern = uniquePattern(prefix);
    if (::mkdtemp(pattern.data()) == nullptr) fail("cannot make the temporary folder", pattern);
    path_ = pattern;
}

TempFolder::~TempFolder() {
    // With an error code remove_all reports instead of throwing, which a destructor must not do.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

fs::path temporaryFile(const std::string& prefix) {
    std::string pattern = uniquePattern(prefix);
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) fail("cannot make the temporary file", pattern);
    ::close(fd);
    return pattern;
}

}  // namespace tevra::test
