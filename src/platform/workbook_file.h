#pragma once
// The file that the workbook library writes by its name, for Workbook and SheetWriter:
// a WholeFile beside the target, put in place only when the library says the
// workbook is whole. Workbooks list calls and numbers, so a new one is readable by its
// owner only.

#include "platform/whole_file.h"

#include <filesystem>
#include <string>

namespace tevra {

class WorkbookFile {
public:
    // Throws WorkbookError naming the file.
    explicit WorkbookFile(const std::string& path);
    ~WorkbookFile();
    WorkbookFile(const WorkbookFile&) = delete;
    WorkbookFile& operator=(const WorkbookFile&) = delete;

    // The name the library is given.
    const std::filesystem::path& writingPath() const;
    // Puts what the library wrote in place when its result is success; else the file is
    // discarded and the previous one stays. Throws WorkbookError naming the file.
    void commit(int libraryResult);

private:
    [[noreturn]] void fail(const std::string& reason);

    WholeFile file_;
    // The library seeks back over what it wrote, which a pipe or stdout cannot do: for
    // a target written directly it writes a private temporary file, whose bytes then
    // go to the target in one stream.
    std::filesystem::path staged_;
};

}  // namespace tevra
