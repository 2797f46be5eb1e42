/*
 * Checks the two layers behind a result grid. ResultRows stores the cells of many rows compactly
 * and gives each back as a view of its text or as NULL; ResultTableModel takes whole batches of
 * such rows and answers Qt's calls for captions and cells. The tests set the columns first and
 * append rows of the same width after that. The caption mode decides whether a serial column
 * stands in front, which moves the fields one column to the right.
 */
#include "dbtools/result_rows.h"
#include "dbtools/result_table_model.h"

#include <gtest/gtest.h>

namespace tevra {
namespace {

using Cells = std::vector<std::optional<std::string_view>>;

// The quotes keep three cases apart: an empty text prints as '', the stored word NULL as 'NULL',
// and a missing value as NULL without quotes.
std::string shown(const ResultRows& rows, std::size_t row, std::size_t column) {
    auto cell = rows.cell(row, column);
    return cell ? "'" + std::string(*cell) + "'" : "NULL";
}

TEST(ResultRows, CellsComeBackAsStoredWithNullApartFromEmpty) {
    const std::string wide(300, 'w');       // a length of two bytes
    const std::string huge(5u << 20, 'h');  // longer than one block
    // The cells are only views, so wide and huge must live as long as the cases. The binary cell
    // gives its length of 4 because its text begins with a NUL, where a plain literal would end.
    struct Case {
        const char* rule;
        Cells cells;
    } cases[] = {
        {"plain values", {"4521234567", "0099", "60"}},
        {"NULL and the empty text differ", {std::nullopt, "", std::nullopt}},
        {"a long cell between short ones", {"a", wide, "b"}},
        {"a cell longer than a block", {huge, std::nullopt, "tail"}},
        {"binary bytes and line breaks", {std::string_view("\0\r\n\xff", 4), "x", ""}},
    };
    ResultRows rows(3);
    for (const Case& c : cases) rows.appendRow(c.cells);
    // Appending the same five rows twice gives ten, so row i of the copy must equal case i modulo
    // 5. The second append starts behind rows already there.
    ResultRows copy(3);
    copy.append(rows);
    copy.append(rows);

    ASSERT_EQ(copy.rowCount(), 2 * std::size(cases));
    for (std::size_t i = 0; i < copy.rowCount(); ++i) {
        const Case& c = cases[i % std::size(cases)];
        for (std::size_t k = 0; k < 3; ++k) {
            EXPECT_EQ(shown(copy, i, k), c.cells[k] ? "'" + std::string(*c.cells[k]) + "'" : "NULL")
                << c.rule << ", row " << i << " column " << k;
        }
    }
    // The width is fixed when the rows are made: one cell, or a batch of two columns, does not fit
    // three.
    EXPECT_THROW(rows.appendRow({"only one"}), std::invalid_argument);
    EXPECT_THROW(rows.append(ResultRows(2)), std::invalid_argument);
}

TEST(ResultRows, AMillionRowsOfSixColumnsCostLittleMoreThanTheirText) {
    ResultRows rows(6);
    const Cells cells{"2009-01-05", "10:00:00", "4521234567", "0123456789", "60", "2"};
    std::size_t text = 0;
    for (const auto& cell : cells) text += cell->size();
    for (int i = 0; i < 1000000; ++i) rows.appendRow(cells);
    // The six texts add up to 41 bytes, so the average for a row must stay below 41 + 6 + 8 + 8 =
    // 63 bytes.
    const double perRow = static_cast<double>(rows.bytesHeld()) / 1e6;
    EXPECT_LT(perRow, static_cast<double>(text) + 6 + 8 + 8) << "text, a length byte per cell, the row start";
    EXPECT_EQ(shown(rows, 999999, 2), "'4521234567'");
}

TEST(ResultTableModel, QueryGridNumbersRowsAndCapitalisesTheFields) {
    ResultTableModel grid(ResultTableModel::Captions::SerialAndUpperCase);
    grid.setColumns({"calling_id", "Units", "exg"});
    ResultRows rows(3);
    rows.appendRow({"4521234567", "2", std::nullopt});
    rows.appendRow({"4521234568", "", "452"});
    grid.appendRows(rows);

    EXPECT_EQ(grid.captions(), (QStringList{"Sl.No", "CALLING_ID", "UNITS", "EXG"}));
    EXPECT_EQ(grid.headerData(1, Qt::Horizontal).toString(), "CALLING_ID");
    ASSERT_EQ(grid.rowCount(), 2);
    ASSERT_EQ(grid.columnCount(), 4);
    // Serial numbers count from 1 while model rows count from 0. Field k is found in column k + 1,
    // so exg is in column 3.
    EXPECT_EQ(grid.data(grid.index(0, 0)).toString(), "1");
    EXPECT_EQ(grid.data(grid.index(1, 0)).toString(), "2");
    EXPECT_EQ(grid.data(grid.index(0, 1)).toString(), "4521234567");
    EXPECT_EQ(grid.data(grid.index(0, 3)).toString(), "") << "NULL shows as an empty cell";
    EXPECT_EQ(grid.data(grid.index(1, 3)).toString(), "452");

    grid.setColumns({});
    EXPECT_EQ(grid.columnCount(), 0) << "a grid without fields has no serial column either";
}

TEST(ResultTableModel, ExplorerGridShowsTheFieldsAsNamed) {
    ResultTableModel grid(ResultTableModel::Captions::AsNamed);
    grid.setColumns({"Field", "Type"});
    ResultRows rows(2);
    rows.appendRow({"calling_id", std::nullopt});
    grid.appendRows(rows);
    EXPECT_EQ(grid.captions(), (QStringList{"Field", "Type"}));
    EXPECT_EQ(grid.data(grid.index(0, 0)).toString(), "calling_id");
    EXPECT_EQ(grid.data(grid.index(0, 1)).toString(), "");
    // Clearing drops the columns along with the rows, so new columns are needed before the next
    // result.
    grid.clear();
    EXPECT_EQ(grid.rowCount(), 0);
    EXPECT_EQ(grid.columnCount(), 0);
}

}  // namespace
}  // namespace tevra
