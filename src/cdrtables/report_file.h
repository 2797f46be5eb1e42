#pragma once
// A text report written beside its final name and put in place only when it is
// whole (WholeFile): a run that fails half-way leaves the previous report (or none)
// behind, never a cut one. Lines end with CR LF. A report lists calls and numbers, so
// a new one is readable by its owner only.

#include "platform/whole_file.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace tevra {

// A report that cannot be created, written or put in place; the text names the file.
using ReportFileError = FileWriteError;

class ReportFile {
public:
    // Creates the partial file beside `path`. Throws ReportFileError.
    explicit ReportFile(std::filesystem::path path);

    // Throws ReportFileError.
    void write(std::string_view text);
    void writeLine(std::string_view text);
    // Puts the file in place of any file of the report's name. Without commit the
    // partial file is removed. Throws ReportFileError.
    void commit();

    const std::filesystem::path& path() const { return file_.path(); }

private:
    void flush();

    WholeFile file_;
    std::string buffer_;
};

}  // namespace tevra
