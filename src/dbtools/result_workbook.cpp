/*
 * Copies a result grid into a workbook sheet in one pass over its packed rows. Row 1 takes the
 * captions, so result row e lands on sheet row e + 1. Values that need no change go to the writer
 * straight from the grid's memory; the others pass through workbookText, which chooses between
 * hexadecimal and cleaned text with the help of isUtf8 and hexText.
 */
#include "dbtools/result_workbook.h"

#include "core/rounding.h"
#include "dbtools/result_table_model.h"
#include "platform/sheet_writer.h"

#include <algorithm>

namespace tevra {

namespace {

constexpr double kFontSize = 8;

// e * 100 / r rounded to a whole number, halves to the even neighbour.
int percentDone(long long done, long long total) {
    // The total is never zero here, since the only caller is inside a loop that runs for at least
    // one row. 1 of 8 is 12.5 and gives 12; 3 of 8 is 37.5 and gives 38.
    return static_cast<int>(roundedQuotient(static_cast<uint64_t>(done) * 100, static_cast<uint64_t>(total)));
}

}  // namespace

bool isUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The high bits of the lead byte give the length of the sequence: 0xC3 is 110 00011, so 2.
        // A continuation byte in lead position, such as 0x80, matches no pattern and gives 0.
        const std::size_t length = lead < 0x80           ? 1
                                   : (lead >> 5) == 0x6  ? 2
                                   : (lead >> 4) == 0xE  ? 3
                                   : (lead >> 3) == 0x1E ? 4
                                                         : 0;
        // Tested before the inner loop, which would otherwise read past the end of a sequence cut
        // short.
        if (length == 0 || i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        }
        i += length;
    }
    return true;
}

std::string hexText(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text = "0x";
    text.reserve(2 + 2 * bytes.size());
    for (char c : bytes) {
        // Without the cast a byte from 0x80 up could be negative where char is signed, and the
        // shift would index outside kDigits.
        const auto byte = static_cast<unsigned char>(c);
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0xF];
    }
    return text;
}

std::string workbookText(std::string_view value, bool binary) {
    if (binary || !isUtf8(value)) return hexText(value);
    std::string text;
    text.reserve(value.size());
    for (char c : value) {
        if (c == '\r') continue;
        if (c == '\0')
            text += "\\0";
        else
            text += c;
    }
    return text;
}

std::string withoutCarriageReturns(std::string_view text) {
    std::string plain(text);
    plain.erase(std::remove(plain.begin(), plain.end(), '\r'), plain.end());
    return plain;
}

WorkbookCopy copyToWorkbook(const ResultTableModel& grid, const std::filesystem::path& path,
                            const std::function<void(int percent)>& progress) {
    SheetWriter sheet(path.string(), kQueryResultSheet, kFontSize);
    const QStringList& captions = grid.captions();
    for (int k = 0; k < captions.size(); ++k) sheet.writeText(1, k + 1, captions[k].toUpper().toStdString(), true);

    const ResultRows& rows = grid.rows();
    WorkbookCopy copy;
    const long long total = static_cast<long long>(rows.rowCount());
    // One row less than the sheet holds, because the captions take the first.
    const long long fits = SheetWriter::kMaxRows - 1;
    copy.cut = total > fits;
    const long long count = std::min(total, fits);
    const int firstValueColumn = grid.numbersRows() ? 2 : 1;
    int shown = -1;
    for (long long e = 1; e <= count; ++e) {
        const int row = static_cast<int>(e) + 1;
        if (grid.numbersRows()) sheet.writeNumber(row, 1, static_cast<double>(e));
        for (std::size_t k = 0; k < rows.columnCount(); ++k) {
            const std::string_view value = rows.cell(static_cast<std::size_t>(e - 1), k).value_or(std::string_view());
            const int column = firstValueColumn + static_cast<int>(k);
            // The explicit length 2 keeps the NUL in the search set; as a plain C string the set
            // would end before it.
            const bool plain = !grid.binaryField(k) &&
                               value.find_first_of(std::string_view("\r\0", 2)) == std::string_view::npos &&
                               isUtf8(value);
            if (plain)
                sheet.writeText(row, column, value);
            else
                sheet.writeText(row, column, workbookText(value, grid.binaryField(k)));
        }
        // Measured against all rows of the grid, not those that fit. With 200 rows, row 1 reports
        // 0 because shown starts at -1, row 2 reports 1, row 3 (1.5) reports 2, and row 4 stays
        // silent.
        const int percent = percentDone(e, total);
        if (progress && percent != shown) {
            shown = percent;
            progress(percent);
        }
    }
    sheet.close();
    copy.rowsWritten = count;
    return copy;
}

std::filesystem::path freshWorkbookPath(const std::filesystem::path& folder) {
    for (int number = 1;; ++number) {
        std::filesystem::path candidate = folder / ("Query Result " + std::to_string(number) + ".xlsx");
        std::error_code error;
        // The first gap is taken: with 1 and 3 present the answer is 2. Nothing is created here,
        // so the name stays free until the workbook is written.
        if (!std::filesystem::exists(candidate, error)) return candidate;
    }
}

}  // namespace tevra
