#pragma once
// How every sheet of a workbook prints, for Workbook and SheetWriter alike: on A4, one
// page wide and as many pages tall as it takes, landscape when its columns and charts
// are wider than a portrait page, its title row repeated on every page, and a footer
// with the sheet's name and the page.

#include <vector>

struct lxw_worksheet;

namespace tevra {

// The print layout of the sheet. `columnWidths` are the widths of its used columns in
// the spreadsheet's units (characters of the default font), `chartPixels` the widest
// extent of a chart from the left edge (0: none), `titleRow` the row every page
// repeats (from 1, 0: none).
void setUpPrinting(lxw_worksheet* sheet, const std::vector<double>& columnWidths, double chartPixels, int titleRow);

// A column's width in the pixels a spreadsheet draws it with at the default font.
double columnPixels(double width);

}  // namespace tevra
