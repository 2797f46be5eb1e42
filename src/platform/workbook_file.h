#pragma once
// The file that the workbook library writes by its name, for Workbook and SheetWriter:
// a WholeFile beside the target, put in place only when the library says the
// workbook is whole. Workbooks list calls and numbers, so a new one is readable by its
// owner only.

#include "platform/whole_file.h"

#include <memory>
#include <string>

namespace tevra {

// Throws WorkbookError naming the file.
std::unique_ptr<WholeFile> openWorkbookFile(const std::string& path);
// Puts what the library wrote in place when its result is success; else the file is
// discarded and the previous one stays. Throws WorkbookError naming the file.
void commitWorkbookFile(WholeFile& file, int libraryResult);

}  // namespace tevra
