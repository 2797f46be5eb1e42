#pragma once
// A spreadsheet workbook built in memory and written as one .xlsx file, with the few
// operations the reports need. Sheets behave as in a spreadsheet program: a new
// workbook has the default sheets "Sheet1" to "Sheet3", a sheet added goes before the
// active sheet and becomes the active one, and the file keeps the sheets' order.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

namespace tevra {

class WorkbookError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Colours as the spreadsheet program's automation gives them: BGR in one number, so
// 16761192 (0xFFC168) is red 104, green 193, blue 255.
struct CellColour {
    int red = 0, green = 0, blue = 0;
    static CellColour fromBgr(long bgr);
    long rgb() const { return (static_cast<long>(red) << 16) | (green << 8) | blue; }
};

using CellValue = std::variant<std::string, double>;

// How a number shows in its cell. Automatic: a whole number without decimals (a count,
// never in the exponent form of the spreadsheet's General), any other as General does.
// TwoDecimals: exactly two decimals, for minutes.
enum class NumberFormat { Automatic, TwoDecimals };

// The width of a column fitted to its longest text, up to the widest a column can be.
double fittedColumnWidth(std::size_t longestText);

// How one cell looks in the written file.
struct CellLook {
    bool bold = false;
    long interior = -1;   // RGB, -1 for none
    double fontSize = 0;  // 0: the program's default
    bool border = false;
    bool wholeNumber = false;  // shown without decimals
    bool twoDecimals = false;  // shown with two decimals
    bool operator<(const CellLook& other) const {
        return std::tie(bold, interior, fontSize, border, wholeNumber, twoDecimals) <
               std::tie(other.bold, other.interior, other.fontSize, other.border, other.wholeNumber, other.twoDecimals);
    }
};

// A line chart drawn from cells of its own sheet: the categories down one column and
// one series per column over the same rows, placed with its top left corner at a cell.
struct LineChart {
    struct Series {
        std::string name;
        int column = 0;
        bool markersOnly = false;  // points without a line, for marked values
        // 0xRRGGBB of the line or the marks; empty: the chart's own.
        std::optional<uint32_t> colour = std::nullopt;
    };
    std::string title, categoryTitle, valueTitle;
    int categoryColumn = 1, firstRow = 1, lastRow = 1;
    std::vector<Series> series;
    int anchorRow = 1, anchorColumn = 1;
};

class Worksheet {
public:
    explicit Worksheet(std::string name) : name_(std::move(name)) {}

    const std::string& name() const { return name_; }
    // Throws WorkbookError for a name a sheet cannot have (empty, over 31
    // characters, or one of : \ / ? * [ ]).
    void setName(const std::string& name);
    // Rows and columns from 1, as in "A1".
    void setCell(int row, int column, const std::string& text);
    void setCell(int row, int column, double number, NumberFormat format = NumberFormat::Automatic);
    const CellValue* cell(int row, int column) const;
    void setRowBold(int row);
    // The interior colour of the cells from (row, firstColumn) to (row, lastColumn).
    void setInterior(int row, int firstColumn, int lastColumn, CellColour colour);
    // Column widths from the longest text of each column.
    void autoFitColumns();
    // The used range: font size and a thin border of colour index 1 (black).
    void formatUsedRange(double fontSize, int borderColourIndex);

    // The bottom row and right column of the used range.
    int lastRow() const;
    int lastColumn() const;
    const std::map<int, double>& columnWidths() const { return widths_; }
    CellLook lookAt(int row, int column) const;
    // A native chart of the workbook, written with the sheet.
    void addLineChart(LineChart chart) { charts_.push_back(std::move(chart)); }
    const std::vector<LineChart>& charts() const { return charts_; }
    // The row of headings that every printed page repeats (0: none).
    void setTitleRow(int row) { titleRow_ = row; }
    int titleRow() const { return titleRow_; }

private:
    std::string name_;
    std::map<std::pair<int, int>, CellValue> cells_;
    std::vector<int> boldRows_;
    struct Interior {
        int row, first, last;
        CellColour colour;
    };
    std::vector<Interior> interiors_;
    std::map<int, double> widths_;
    std::vector<LineChart> charts_;
    std::map<std::pair<int, int>, NumberFormat> numberFormats_;
    int titleRow_ = 0;
    double fontSize_ = 0;        // 0: the program's default
    int borderColourIndex_ = 0;  // 0: no borders
};

class Workbook {
public:
    // A new workbook with the sheets "Sheet1", "Sheet2", "Sheet3"; "Sheet1" active.
    Workbook();

    // A new sheet named "SheetN" before the active one; it becomes the active sheet.
    Worksheet& addSheet();
    Worksheet& activeSheet();
    // Throws WorkbookError when no sheet has the name, or for the last sheet (a
    // workbook keeps at least one).
    void deleteSheet(const std::string& name);
    std::vector<std::string> sheetNames() const;

    // Writes the file beside the target and puts it in place when whole, replacing one
    // that is there; on a failure the previous file stays as it was. Throws
    // WorkbookError naming the file when it cannot be written.
    void save(const std::string& path) const;

private:
    std::vector<std::unique_ptr<Worksheet>> sheets_;
    std::size_t active_ = 0;
    int nextSheetNumber_ = 4;
};

}  // namespace tevra
