#include "cdrtables/report_file.h"

#include <cerrno>
#include <cstring>
#include <system_error>

namespace tevra {

namespace {

std::string describe(int error) { return std::error_code(error, std::generic_category()).message(); }

}  // namespace

ReportFile::ReportFile(std::filesystem::path path) : path_(std::move(path)) {
    partial_ = path_;
    partial_ += ".part";
    file_ = std::fopen(partial_.c_str(), "wb");
    if (!file_) fail("Cannot create " + path_.string());
}

ReportFile::~ReportFile() { discard(); }

void ReportFile::write(std::string_view text) {
    if (!file_) fail("Cannot write " + path_.string());
    if (std::fwrite(text.data(), 1, text.size(), file_) != text.size()) fail("Cannot write " + path_.string());
}

void ReportFile::writeLine(std::string_view text) {
    write(text);
    write("\r\n");
}

void ReportFile::commit() {
    if (!file_) fail("Cannot write " + path_.string());
    bool written = std::fflush(file_) == 0 && !std::ferror(file_);
    int error = errno;
    if (std::fclose(file_) != 0 && written) {
        written = false;
        error = errno;
    }
    file_ = nullptr;
    if (!written) {
        errno = error;
        fail("Cannot write " + path_.string());
    }
    std::error_code renamed;
    std::filesystem::rename(partial_, path_, renamed);
    if (renamed) {
        errno = renamed.value();
        fail("Cannot write " + path_.string());
    }
}

void ReportFile::fail(const std::string& what) {
    std::string reason = describe(errno);
    discard();
    throw ReportFileError(what + ": " + reason);
}

void ReportFile::discard() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    std::error_code ignored;
    std::filesystem::remove(partial_, ignored);
}

}  // namespace tevra
