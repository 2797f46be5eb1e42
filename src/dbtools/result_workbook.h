#pragma once
// "Copy to spreadsheet": the query grid as a workbook of one sheet "Query Result". Row 1
// holds the grid's captions in capitals, in bold; every cell is in 8 points and the
// columns are fitted to their contents. The serial numbers stay numbers; every other
// value is stored as text, so leading zeros stay, and loses its carriage returns;
// binary values are stored as hexadecimal text "0x...".

#include <filesystem>
#include <functional>
#include <string>

namespace tevra {

class ResultTableModel;

inline constexpr const char* kQueryResultSheet = "Query Result";
inline constexpr const char* kNothingToSave = "Nothing to Save";

struct WorkbookCopy {
    long long rowsWritten = 0;
    // The grid had more rows than a sheet holds; the first rowsWritten went in.
    bool cut = false;
};

// Writes the grid into the workbook `path`. `progress` receives the share of rows
// written in percent (rounded half to even) whenever it changes. Throws WorkbookError
// naming the file. The grid must not change while it is copied.
WorkbookCopy copyToWorkbook(const ResultTableModel& grid, const std::filesystem::path& path,
                            const std::function<void(int percent)>& progress = {});

// "Query Result 1.xlsx", or the next number not yet taken, in `folder`: a copy never
// replaces a workbook the user may still be working in.
std::filesystem::path freshWorkbookPath(const std::filesystem::path& folder);

// The text with every carriage return removed.
std::string withoutCarriageReturns(std::string_view text);
// Whether the bytes are text in UTF-8, as a workbook's XML must hold them.
bool isUtf8(std::string_view text);
// Bytes as the mariadb client shows them with --binary-as-hex: "0x" and two
// upper-case hexadecimal digits a byte.
std::string hexText(std::string_view bytes);
// What a workbook cell holds of a value: a binary field's bytes, or bytes that are no
// UTF-8 text, as hexadecimal text; text without its carriage returns and with a NUL,
// which XML cannot hold, written "\0" as the batch client writes it.
std::string workbookText(std::string_view value, bool binary);

}  // namespace tevra
