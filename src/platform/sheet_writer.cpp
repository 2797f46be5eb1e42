/*
 * Writes a single sheet row by row to a workbook file, with the library in its constant-memory
 * mode so that large sheets need not fit in memory. That mode flushes a row once a later one
 * begins, so rows must come in ascending order. Each write also records the longest cell of its
 * column, from which close() sets the widths and the print layout before it commits the file.
 * close() comes last, and nothing may be written after it.
 */
#include "platform/sheet_writer.h"
#include "platform/sheet_print.h"
#include "platform/workbook_file.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cstdio>

namespace tevra {

namespace {

// The longest prefix of at most `limit` bytes that does not cut a UTF-8 sequence.
std::size_t cutLength(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return text.size();
    // The text is longer than the limit here, so text[length] exists. For "abcé" (5 bytes) and
    // limit 4, text[4] is the second byte of "é", so the cut moves back to 3 and leaves "abc".
    std::size_t length = limit;
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
    return length;
}

}  // namespace

SheetWriter::SheetWriter(const std::string& path, const std::string& sheetName, double fontSize) : path_(path) {
    Worksheet(sheetName).setName(sheetName);  // the same rules as the in-memory sheets
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.use_zip64 = LXW_TRUE;
    file_ = std::make_unique<WorkbookFile>(path);
    workbook_ = workbook_new_opt(file_->writingPath().c_str(), &options);
    if (!workbook_) throw WorkbookError("The workbook " + path + " cannot be written");
    sheet_ = workbook_add_worksheet(workbook_, sheetName.c_str());
    plain_ = workbook_add_format(workbook_);
    bold_ = workbook_add_format(workbook_);
    format_set_bold(bold_);
    // A size of 0 or less keeps the library's default font size.
    if (fontSize > 0) {
        format_set_font_size(plain_, fontSize);
        format_set_font_size(bold_, fontSize);
    }
}

// Frees a workbook that close() never took; close() clears the pointer.
SheetWriter::~SheetWriter() {
    if (workbook_) lxw_workbook_free(workbook_);
}

lxw_format* SheetWriter::format(bool bold) { return bold ? bold_ : plain_; }

void SheetWriter::check(int result, int row) {
    if (result == LXW_NO_ERROR) return;
    throw WorkbookError("The workbook " + path_ + " cannot take row " + std::to_string(row) + ": " +
                        lxw_strerror(static_cast<lxw_error>(result)));
}

void SheetWriter::noteLength(int column, std::size_t length) {
    std::size_t& longest = longest_[column];
    longest = std::max(longest, length);
}

void SheetWriter::writeText(int row, int column, std::string_view text, bool bold) {
    // The copy also supplies the terminating null that the library's C string needs and a
    // string_view may lack.
    cellText_.assign(text.data(), cutLength(text, kLongestText));
    noteLength(column, cellText_.size());
    // Rows and columns count from 1 here but from 0 in the library: row 1, column 1 is cell A1.
    check(worksheet_write_string(sheet_, static_cast<lxw_row_t>(row - 1), static_cast<lxw_col_t>(column - 1),
                                 cellText_.c_str(), format(bold)),
          row);
}

void SheetWriter::writeNumber(int row, int column, double number, bool bold) {
    char shown[32];
    // snprintf returns the length of the text: 1234.5 counts as 6.
    noteLength(column, static_cast<std::size_t>(std::snprintf(shown, sizeof shown, "%.15g", number)));
    check(worksheet_write_number(sheet_, static_cast<lxw_row_t>(row - 1), static_cast<lxw_col_t>(column - 1), number,
                                 format(bold)),
          row);
}

void SheetWriter::close() {
    std::vector<double> widths;
    // A column that was never written has no entry, so it keeps its default width.
    for (const auto& [column, length] : longest_) {
        auto c = static_cast<lxw_col_t>(column - 1);
        worksheet_set_column(sheet_, c, c, fittedColumnWidth(length), nullptr);
        widths.push_back(fittedColumnWidth(length));
    }
    // The first row holds the captions.
    setUpPrinting(sheet_, widths, 0, 1);
    // This frees the workbook too, so the pointer is cleared before the commit, lest the
    // destructor free it again.
    lxw_error result = workbook_close(workbook_);
    workbook_ = nullptr;
    file_->commit(result);
}

}  // namespace tevra
