#pragma once
// A workbook of one sheet written row by row straight into its .xlsx file, for results
// too big to be held as a Workbook in memory (a million rows of a query). Rows go in
// ascending order; each row's cells are kept only until the next row starts. Column
// widths are fitted to the longest text of each column, as Worksheet::autoFitColumns
// fits them.

#include "platform/workbook.h"
#include "platform/workbook_file.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

namespace tevra {

class SheetWriter {
public:
    // The most rows and the longest text a sheet can hold.
    static constexpr int kMaxRows = 1048576;
    static constexpr std::size_t kLongestText = 32767;

    // Every cell is written in `fontSize` points (0: the program's default). Throws
    // WorkbookError naming the file when it cannot be started, or for a bad sheet name.
    SheetWriter(const std::string& path, const std::string& sheetName, double fontSize);
    // A writer not closed leaves no file behind, and the previous file as it was.
    ~SheetWriter();
    SheetWriter(const SheetWriter&) = delete;
    SheetWriter& operator=(const SheetWriter&) = delete;

    // Rows and columns from 1, rows in ascending order. A text longer than a cell
    // holds is cut at kLongestText bytes. Throws WorkbookError.
    void writeText(int row, int column, std::string_view text, bool bold = false);
    void writeNumber(int row, int column, double number, bool bold = false);

    // Fits the column widths and writes the file. Throws WorkbookError naming the file.
    void close();

private:
    lxw_format* format(bool bold);
    void check(int result, int row);
    void noteLength(int column, std::size_t length);

    std::string path_;
    std::unique_ptr<WorkbookFile> file_;
    lxw_workbook* workbook_ = nullptr;
    lxw_worksheet* sheet_ = nullptr;
    lxw_format* plain_ = nullptr;
    lxw_format* bold_ = nullptr;
    std::string cellText_;
    std::map<int, std::size_t> longest_;
};

}  // namespace tevra
