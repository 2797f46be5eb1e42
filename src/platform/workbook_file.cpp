/*
 * Hands the workbook library a file name to write to and reports failures as WorkbookError. The
 * constructor opens the target, plus a temporary file when the target is direct; the library
 * writes to writingPath(), then commit() takes its result and finishes the target.
 */
#include "platform/workbook_file.h"

#include "core/text.h"
#include "platform/workbook.h"

#include <xlsxwriter.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <vector>

namespace tevra {

namespace {

// Called from the initializer list, where fail() cannot serve because file_ does not exist yet.
WholeFile openTarget(const std::string& path) {
    try {
        return WholeFile(path, FileAccess::OwnerOnly);
    } catch (const FileWriteError& failure) {
        throw WorkbookError("The workbook " + path + " cannot be written: " + failure.reason());
    }
}

// An empty file of the owner only in the temporary folder, which the library then
// opens by its name.
std::filesystem::path stagedFile() {
    std::string name = (std::filesystem::temp_directory_path() / "tevra-workbook-XXXXXX").string();
    std::vector<char> buffer(name.begin(), name.end());
    // mkstemp needs a terminated, writable buffer: it replaces the X's in place.
    buffer.push_back('\0');
    const int fd = ::mkstemp(buffer.data());
    if (fd < 0) return {};
    ::close(fd);
    return std::filesystem::path(buffer.data());
}

}  // namespace

WorkbookFile::WorkbookFile(const std::string& path) : file_(openTarget(path)) {
    if (!file_.direct()) return;
    staged_ = stagedFile();
    if (staged_.empty()) fail(errorText(errno));
}

WorkbookFile::~WorkbookFile() {
    if (!staged_.empty()) ::unlink(staged_.c_str());
}

const std::filesystem::path& WorkbookFile::writingPath() const {
    return staged_.empty() ? file_.writingPath() : staged_;
}

void WorkbookFile::commit(int libraryResult) {
    // Checked before the copy, so a direct target receives no bytes of a failed workbook.
    if (libraryResult != LXW_NO_ERROR) fail(lxw_strerror(static_cast<lxw_error>(libraryResult)));
    try {
        if (!staged_.empty()) {
            std::ifstream staged(staged_, std::ios::binary);
            char piece[1 << 16];
            // Tests gcount, since the last short read sets the fail state yet delivers bytes:
            // 70000 bytes arrive as 65536, then 4464, then 0.
            while (staged.read(piece, sizeof piece).gcount() > 0) {
                file_.write(piece, static_cast<std::size_t>(staged.gcount()));
            }
            if (staged.bad()) fail("The temporary workbook " + staged_.string() + " cannot be read");
        }
        file_.commit();
    } catch (const FileWriteError& failure) {
        fail(failure.reason());
    }
}

void WorkbookFile::fail(const std::string& reason) {
    file_.discard();
    throw WorkbookError("The workbook " + file_.path().string() + " cannot be written: " + reason);
}

}  // namespace tevra
