#pragma once
// A text report written beside its final name and put in place only when it is
// whole: a run that fails half-way leaves the previous report (or none) behind, never
// a cut one. Lines end with CR LF.

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tevra {

// A report that cannot be created, written or put in place; the text names the file.
class ReportFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ReportFile {
public:
    // Creates the partial file beside `path`. Throws ReportFileError.
    explicit ReportFile(std::filesystem::path path);
    // Without commit the partial file is removed.
    ~ReportFile();
    ReportFile(const ReportFile&) = delete;
    ReportFile& operator=(const ReportFile&) = delete;

    // Throws ReportFileError.
    void write(std::string_view text);
    void writeLine(std::string_view text);
    // Closes the file and puts it in place of any file of the report's name. Throws
    // ReportFileError.
    void commit();

    const std::filesystem::path& path() const { return path_; }

private:
    [[noreturn]] void fail(const std::string& what);
    void discard();

    std::filesystem::path path_;
    std::filesystem::path partial_;
    std::FILE* file_ = nullptr;
};

}  // namespace tevra
