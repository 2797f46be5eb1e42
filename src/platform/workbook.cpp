/*
 * Builds workbooks in memory and writes them as .xlsx files through libxlsxwriter. A Worksheet
 * only records what it is told, with rows and columns counted from 1; nothing reaches the library
 * until Workbook::save hands each sheet to writeSheet. There lookAt works out the look of each
 * cell from the recorded rows, bands and formats, and FormatCache turns equal looks into one
 * library format. Column widths are measured when autoFitColumns is called, so it belongs after
 * the last setCell.
 */
#include "platform/workbook.h"
#include "platform/sheet_print.h"
#include "platform/workbook_file.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <tuple>

namespace tevra {

namespace {

constexpr const char* kForbiddenNameCharacters = ":\\/?*[]";
constexpr std::size_t kLongestSheetName = 31;
// A chart is drawn 720 pixels wide, one and a half times the library's own width:
// wide enough for a month's days, narrow enough for a page.
constexpr double kLibraryChartWidth = 480;
// Both the scale given to the library (720 / 480 = 1.5) and the width reckoned for printing come
// from this value, so the two stay in step.
constexpr double kChartWidth = 1.5 * kLibraryChartWidth;

// The text a cell shows, for the column width.
std::size_t shownLength(const CellValue& value) {
    // Text counts in bytes. For a number, snprintf returns the length it wrote: 0.25 counts 4.
    // Fifteen digits with sign, point and exponent fit the buffer with room to spare.
    if (const auto* text = std::get_if<std::string>(&value)) return text->size();
    char shown[32];
    return static_cast<std::size_t>(std::snprintf(shown, sizeof shown, "%.15g", std::get<double>(value)));
}

// The libxlsxwriter format made for each look in use.
class FormatCache {
public:
    // The formats belong to this workbook, which frees them with itself, so a cache serves one
    // save and its pointers must not be used after the workbook is closed or freed.
    explicit FormatCache(lxw_workbook* workbook) : workbook_(workbook) {}
    lxw_format* format(const CellLook& look) {
        auto found = formats_.find(look);
        if (found != formats_.end()) return found->second;
        lxw_format* format = workbook_add_format(workbook_);
        if (look.bold) format_set_bold(format);
        // Black is 0 and a real fill; only a negative value means no interior.
        if (look.interior >= 0) {
            format_set_pattern(format, LXW_PATTERN_SOLID);
            format_set_bg_color(format, static_cast<lxw_color_t>(look.interior));
        }
        if (look.fontSize > 0) format_set_font_size(format, look.fontSize);
        if (look.border) {
            format_set_border(format, LXW_BORDER_THIN);
            format_set_border_color(format, LXW_COLOR_BLACK);
        }
        // lookAt sets at most one of these two. Were both set, the second call would win.
        if (look.wholeNumber) format_set_num_format(format, "0");
        if (look.twoDecimals) format_set_num_format(format, "0.00");
        formats_.emplace(look, format);
        return format;
    }

private:
    lxw_workbook* workbook_;
    std::map<CellLook, lxw_format*> formats_;
};

}  // namespace

// Ten bytes give 10 * 1.1 + 1 = 12, and an empty text gives 1. The cap takes effect from 231
// bytes, where the sum would be 255.1.
double fittedColumnWidth(std::size_t longestText) {
    constexpr double kWidestColumn = 255;
    return std::min(static_cast<double>(longestText) * 1.1 + 1.0, kWidestColumn);
}

// The lowest byte comes first: 0xFF8000 gives 0, 128, 255. Bits above the lowest 24 are dropped.
CellColour CellColour::fromBgr(long bgr) {
    return {static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF), static_cast<int>((bgr >> 16) & 0xFF)};
}

// A refused name leaves the old one in place. Whether another sheet already has the name is not
// checked here; that comes out in save, when the library refuses the second sheet.
void Worksheet::setName(const std::string& name) {
    if (name.empty() || name.size() > kLongestSheetName ||
        name.find_first_of(kForbiddenNameCharacters) != std::string::npos) {
        throw WorkbookError("'" + name + "' cannot be a sheet name");
    }
    name_ = name;
}

// A number format left by an earlier number in this cell stays recorded but has no effect, since
// lookAt reads formats only for cells that hold a number.
void Worksheet::setCell(int row, int column, const std::string& text) { cells_[{row, column}] = text; }

void Worksheet::setCell(int row, int column, double number, NumberFormat format) {
    cells_[{row, column}] = number;
    numberFormats_[{row, column}] = format;
}

// Null means the cell was never set; a cell set to an empty text is still found.
const CellValue* Worksheet::cell(int row, int column) const {
    auto found = cells_.find({row, column});
    return found == cells_.end() ? nullptr : &found->second;
}

// Boldness alone does not stretch the used range: lastRow looks at cells and interiors only.
void Worksheet::setRowBold(int row) { boldRows_.push_back(row); }

void Worksheet::setInterior(int row, int firstColumn, int lastColumn, CellColour colour) {
    interiors_.push_back({row, firstColumn, lastColumn, colour});
}

// Columns without cells keep the width they had; a fitted column's earlier width is replaced.
void Worksheet::autoFitColumns() {
    std::map<int, std::size_t> longest;
    for (const auto& [position, value] : cells_) {
        longest[position.second] = std::max(longest[position.second], shownLength(value));
    }
    for (const auto& [column, length] : longest) widths_[column] = fittedColumnWidth(length);
}

// Only recorded here. At save it applies to every cell from row 1, column 1 to the last row and
// column, including cells set after this call. An index above 0 turns the borders on.
void Worksheet::formatUsedRange(double fontSize, int borderColourIndex) {
    fontSize_ = fontSize;
    borderColourIndex_ = borderColourIndex;
}

// Interiors count too, so a coloured band below the last cell is still written. An empty sheet
// gives 0, and the loops in writeSheet then do nothing.
int Worksheet::lastRow() const {
    int last = 0;
    for (const auto& [position, value] : cells_) last = std::max(last, position.first);
    for (const Interior& interior : interiors_) last = std::max(last, interior.row);
    return last;
}

int Worksheet::lastColumn() const {
    int last = 0;
    for (const auto& [position, value] : cells_) last = std::max(last, position.second);
    for (const Interior& interior : interiors_) last = std::max(last, interior.last);
    return last;
}

Workbook::Workbook() {
    for (const char* name : {"Sheet1", "Sheet2", "Sheet3"}) sheets_.push_back(std::make_unique<Worksheet>(name));
}

Worksheet& Workbook::addSheet() {
    // The number only grows, so deleting a sheet does not free its number for the next one.
    auto sheet = std::make_unique<Worksheet>("Sheet" + std::to_string(nextSheetNumber_++));
    // The new sheet goes in front of the active one and takes over its index, which makes it
    // active without changing active_. With active_ 0, the former first sheet moves to index 1.
    // The sheets are held by pointer, so references to the others survive the move.
    sheets_.insert(sheets_.begin() + static_cast<long>(active_), std::move(sheet));
    return *sheets_[active_];
}

Worksheet& Workbook::activeSheet() { return *sheets_[active_]; }

// Both checks come before any change, so a refused deletion leaves the workbook as it was. At
// least one sheet always remains, which activeSheet relies on. References to the deleted sheet end
// here.
void Workbook::deleteSheet(const std::string& name) {
    auto found = std::find_if(sheets_.begin(), sheets_.end(), [&](const auto& sheet) { return sheet->name() == name; });
    if (found == sheets_.end()) throw WorkbookError("The workbook has no sheet '" + name + "'");
    if (sheets_.size() == 1) throw WorkbookError("The sheet '" + name + "' is the workbook's last sheet");
    // The active sheet stays active; when it is the one deleted, its neighbour is.
    std::size_t index = static_cast<std::size_t>(found - sheets_.begin());
    sheets_.erase(found);
    // With three sheets and active_ 2, deleting index 0 moves active_ to 1, the same sheet as
    // before. Deleting index 2 instead leaves active_ at 2, which the next line brings down to 1,
    // the left neighbour. A deleted active sheet that is not the last gives way to its right
    // neighbour.
    if (index < active_) --active_;
    active_ = std::min(active_, sheets_.size() - 1);
}

std::vector<std::string> Workbook::sheetNames() const {
    std::vector<std::string> names;
    for (const auto& sheet : sheets_) names.push_back(sheet->name());
    return names;
}

// The look of a cell of the written file: its row's boldness, its interior, and the
// used range's font size and borders.
CellLook Worksheet::lookAt(int row, int column) const {
    CellLook look;
    look.bold = std::find(boldRows_.begin(), boldRows_.end(), row) != boldRows_.end();
    // The search goes on after a match, so where bands overlap the one set last wins.
    for (const Interior& band : interiors_) {
        if (band.row == row && column >= band.first && column <= band.last) look.interior = band.colour.rgb();
    }
    look.fontSize = fontSize_;
    look.border = borderColourIndex_ > 0;
    const CellValue* value = cell(row, column);
    if (const double* number = value ? std::get_if<double>(value) : nullptr) {
        auto format = numberFormats_.find({row, column});
        look.twoDecimals = format != numberFormats_.end() && format->second == NumberFormat::TwoDecimals;
        // 42 gets the format "0", while 42.5 keeps the general one. Without this a whole number of
        // twelve digits or more would be shown with an exponent. From 1e15 up the general format
        // stays; infinities and NaN fail the tests as well.
        look.wholeNumber = !look.twoDecimals && std::abs(*number) < 1e15 && *number == std::trunc(*number);
    }
    return look;
}

namespace {

void writeChart(lxw_workbook* workbook, lxw_worksheet* out, const Worksheet& sheet, const LineChart& line) {
    lxw_chart* chart = workbook_add_chart(workbook, LXW_CHART_LINE);
    if (!chart) throw WorkbookError("The chart '" + line.title + "' cannot be added");
    const char* name = sheet.name().c_str();
    // The library counts from 0 in unsigned types, so a row or column of 0 would wrap round to a
    // huge index instead of failing.
    auto row = [](int r) { return static_cast<lxw_row_t>(r - 1); };
    auto col = [](int c) { return static_cast<lxw_col_t>(c - 1); };
    for (const LineChart::Series& series : line.series) {
        // No range formulas are passed, because the next two calls set the ranges by number. The
        // series refers to cells of the sheet by its name and holds no values of its own.
        lxw_chart_series* drawn = chart_add_series(chart, nullptr, nullptr);
        chart_series_set_categories(drawn, name, row(line.firstRow), col(line.categoryColumn), row(line.lastRow),
                                    col(line.categoryColumn));
        chart_series_set_values(drawn, name, row(line.firstRow), col(series.column), row(line.lastRow),
                                col(series.column));
        chart_series_set_name(drawn, series.name.c_str());
        if (series.colour) {
            lxw_chart_line coloured{};
            lxw_chart_fill filled{};
            coloured.color = filled.color = *series.colour;
            chart_series_set_line(drawn, &coloured);
            chart_series_set_marker_fill(drawn, &filled);
        }
        // Must follow the colour block: this line setting replaces the coloured line, while the
        // marker fill set there remains. A coloured series of markers only thus shows filled
        // circles and no line.
        if (series.markersOnly) {
            lxw_chart_line none{};
            none.none = LXW_TRUE;
            chart_series_set_line(drawn, &none);
            chart_series_set_marker_type(drawn, LXW_CHART_MARKER_CIRCLE);
            chart_series_set_marker_size(drawn, 8);
        }
    }
    chart_title_set_name(chart, line.title.c_str());
    chart_axis_set_name(chart->x_axis, line.categoryTitle.c_str());
    chart_axis_set_name(chart->y_axis, line.valueTitle.c_str());
    lxw_chart_options options{};
    options.x_scale = kChartWidth / kLibraryChartWidth;
    options.y_scale = 1.5;
    worksheet_insert_chart_opt(out, row(line.anchorRow), col(line.anchorColumn), chart, &options);
}

// The width of a column as the file gives it: fitted, or the spreadsheet's default.
double columnWidth(const Worksheet& sheet, int column) {
    constexpr double kDefaultWidth = 8.43;
    auto found = sheet.columnWidths().find(column);
    return found == sheet.columnWidths().end() ? kDefaultWidth : found->second;
}

void printSheet(lxw_worksheet* out, const Worksheet& sheet) {
    std::vector<double> widths;
    for (int column = 1; column <= sheet.lastColumn(); ++column) widths.push_back(columnWidth(sheet, column));
    double chartPixels = 0;
    for (const LineChart& chart : sheet.charts()) {
        double left = 0;
        // Adds up the columns left of the anchor: a chart anchored at column 3 starts after the
        // widths of columns 1 and 2. Its right edge may lie beyond the last column with cells, so
        // printing is told of it separately.
        for (int column = 1; column < chart.anchorColumn; ++column) left += columnPixels(columnWidth(sheet, column));
        chartPixels = std::max(chartPixels, left + kChartWidth);
    }
    setUpPrinting(out, widths, chartPixels, sheet.titleRow());
}

void writeSheet(lxw_workbook* workbook, FormatCache& formats, const Worksheet& sheet) {
    lxw_worksheet* out = workbook_add_worksheet(workbook, sheet.name().c_str());
    if (!out) throw WorkbookError("Two sheets of the workbook are named '" + sheet.name() + "'");
    for (const auto& [column, width] : sheet.columnWidths()) {
        auto c = static_cast<lxw_col_t>(column - 1);
        worksheet_set_column(out, c, c, width, nullptr);
    }
    int lastRow = sheet.lastRow(), lastColumn = sheet.lastColumn();
    for (int row = 1; row <= lastRow; ++row) {
        for (int column = 1; column <= lastColumn; ++column) {
            // Every position of the used range is visited, even without a value, because fonts,
            // borders and interiors must show on empty cells too.
            lxw_format* format = formats.format(sheet.lookAt(row, column));
            auto r = static_cast<lxw_row_t>(row - 1);
            auto c = static_cast<lxw_col_t>(column - 1);
            const CellValue* value = sheet.cell(row, column);
            if (!value) {
                worksheet_write_blank(out, r, c, format);
            } else if (const auto* text = std::get_if<std::string>(value)) {
                worksheet_write_string(out, r, c, text->c_str(), format);
            } else {
                worksheet_write_number(out, r, c, std::get<double>(*value), format);
            }
        }
    }
    for (const LineChart& chart : sheet.charts()) writeChart(workbook, out, sheet, chart);
    printSheet(out, sheet);
}

}  // namespace

void Workbook::save(const std::string& path) const {
    WorkbookFile file(path);
    lxw_workbook* workbook = workbook_new(file.writingPath().c_str());
    if (!workbook) throw WorkbookError("The workbook " + path + " cannot be written");
    FormatCache formats(workbook);
    try {
        for (const auto& sheet : sheets_) writeSheet(workbook, formats, *sheet);
    } catch (const WorkbookError&) {
        // On this path workbook_close is not reached, so the library's workbook has to be freed by
        // hand.
        lxw_workbook_free(workbook);
        throw;
    }
    // workbook_close writes the file to the writing path and frees the workbook, even when it
    // fails. Neither the workbook nor the cached formats may be used afterwards; its result goes
    // to commit.
    file.commit(workbook_close(workbook));
}

}  // namespace tevra
