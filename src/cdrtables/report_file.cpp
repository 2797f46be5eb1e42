/*
 * Gathers report text in memory and passes it on in blocks, so that many short lines cost few
 * writes.
 */
#include "cdrtables/report_file.h"

namespace tevra {

namespace {

constexpr std::size_t kBufferSize = 1 << 16;

}  // namespace

ReportFile::ReportFile(std::filesystem::path path) : file_(std::move(path), FileAccess::OwnerOnly) {
    buffer_.reserve(kBufferSize);
}

void ReportFile::write(std::string_view text) {
    buffer_.append(text);
    if (buffer_.size() >= kBufferSize) flush();
}

void ReportFile::writeLine(std::string_view text) {
    write(text);
    write("\r\n");
}

void ReportFile::commit() {
    // The tail still in the buffer must reach the file before it is put in place.
    flush();
    file_.commit();
}

void ReportFile::flush() {
    file_.write(buffer_);
    buffer_.clear();
}

}  // namespace tevra
