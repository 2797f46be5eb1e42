#include "dbtools/result_workbook.h"

#include "dbtools/result_table_model.h"
#include "platform/sheet_writer.h"

#include <algorithm>
#include <cmath>

namespace tevra {

namespace {

constexpr double kFontSize = 8;

// e * 100 / r rounded to a whole number, halves to the even neighbour.
int percentDone(long long done, long long total) {
    return static_cast<int>(std::nearbyint(static_cast<double>(done) * 100.0 / static_cast<double>(total)));
}

}  // namespace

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
            if (value.find('\r') == std::string_view::npos)
                sheet.writeText(row, column, value);
            else
                sheet.writeText(row, column, withoutCarriageReturns(value));
        }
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
        if (!std::filesystem::exists(candidate, error)) return candidate;
    }
}

}  // namespace tevra
