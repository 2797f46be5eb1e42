#include "platform/sheet_print.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cmath>

namespace tevra {

namespace {

constexpr int kPaperA4 = 9;
// What portrait A4 holds between the default margins of 0.7 inch, at 96 pixels an inch.
constexpr double kPortraitPixels = (8.27 - 1.4) * 96;

}  // namespace

double columnPixels(double width) { return std::floor(width * 7 + 5); }

void setUpPrinting(lxw_worksheet* sheet, const std::vector<double>& columnWidths, double chartPixels, int titleRow) {
    double pixels = 0;
    for (double width : columnWidths) pixels += columnPixels(width);
    worksheet_set_paper(sheet, kPaperA4);
    if (std::max(pixels, chartPixels) > kPortraitPixels) worksheet_set_landscape(sheet);
    // The spreadsheet program scales the sheet to the page's width itself, charts
    // included, with its own measure of the columns.
    worksheet_fit_to_pages(sheet, 1, 0);
    if (titleRow > 0) {
        worksheet_repeat_rows(sheet, static_cast<lxw_row_t>(titleRow - 1), static_cast<lxw_row_t>(titleRow - 1));
    }
    worksheet_set_footer(sheet, "&L&A&RPage &P of &N");
}

}  // namespace tevra
