/*
 * Checks the way from a result grid to a workbook file. A ResultTableModel is filled with rows,
 * copyToWorkbook writes it as one sheet, and the file is read back: by the tests' own xlsx reader
 * for cells and styles, or by openpyxl in a Python process for the values. Two smaller tests cover
 * the choice of an unused file name and the error for a path that cannot be written. The test of
 * binary values also needs a database connection, because the marks for binary columns come from a
 * real result.
 */
#include "dbtools/result_workbook.h"
#include "dbtools/result_table_model.h"
#include "platform/workbook.h"

#include "cdrtables/xlsx_reader.h"
#include "session/db.h"
#include "support/test_server.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>

namespace tevra {
namespace {

namespace fs = std::filesystem;

class ResultWorkbookTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The tests use fixed file names such as copy.xlsx; the process id in the folder name
        // keeps runs at the same time apart.
        folder = fs::temp_directory_path() / ("tevra-result-workbook-" + std::to_string(::getpid()));
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }
    fs::path folder;
};

// The style number of a cell, from its s="N" attribute.
std::string styleOf(const std::string& xml, const std::string& ref) {
    std::smatch match;
    std::regex cell("<c r=\"" + ref + "\" s=\"([0-9]+)\"");
    // Expects s right behind r in the cell's tag. The result is empty if the cell is missing or
    // has no style, which is why the caller asserts on both styles before comparing them.
    return std::regex_search(xml, match, cell) ? match[1].str() : "";
}

TEST_F(ResultWorkbookTest, GridGoesIntoTheSheetQueryResultAsText) {
    ResultTableModel grid(ResultTableModel::Captions::SerialAndUpperCase);
    grid.setColumns({"calling_id", "note", "units"});
    ResultRows rows(3);
    rows.appendRow({"0452123456", "first\r\nline", "0007"});
    rows.appendRow({"4521234567", std::nullopt, "12"});
    // Eight rows in all make each row 12.5 percent of the work, so every other progress value is a
    // half that has to be rounded.
    for (int i = 0; i < 6; ++i) rows.appendRow({"1", "x", "1"});
    grid.appendRows(rows);
    std::vector<int> progress;

    const fs::path path = folder / "copy.xlsx";
    WorkbookCopy copy = copyToWorkbook(grid, path, [&progress](int percent) { progress.push_back(percent); });

    EXPECT_EQ(copy.rowsWritten, 8);
    EXPECT_FALSE(copy.cut);
    test::XlsxContents file = test::readXlsx(path.string());
    ASSERT_EQ(file.sheetNames, std::vector<std::string>{"Query Result"});
    test::XlsxSheet& sheet = file.sheets[0];
    // The grid's own caption for the first column is Sl.No; in the sheet the whole header row is
    // in capitals.
    for (const auto& [ref, text] :
         std::map<std::string, std::string>{{"A1", "SL.NO"}, {"B1", "CALLING_ID"}, {"C1", "NOTE"}, {"D1", "UNITS"}}) {
        EXPECT_EQ(sheet.cells[ref], text) << ref;
    }
    EXPECT_EQ(sheet.cells["A2"], "1");
    EXPECT_TRUE(sheet.numeric["A2"]) << "the serial number stays a number";
    EXPECT_EQ(sheet.cells["A9"], "8");
    EXPECT_EQ(sheet.cells["B2"], "0452123456");
    EXPECT_FALSE(sheet.numeric["B2"]) << "leading zeros stay: the value is text";
    EXPECT_EQ(sheet.cells["D2"], "0007");
    EXPECT_FALSE(sheet.numeric["D3"]) << "numbers of the grid are text too";
    EXPECT_EQ(sheet.cells["C2"], "first\nline") << "carriage returns removed";
    // Asked with count, since operator[] on a map would add an empty entry and hide the difference
    // between an empty cell and none.
    EXPECT_EQ(sheet.cells.count("C3"), 0u) << "NULL leaves the cell empty";

    const std::string header = styleOf(sheet.xml, "B1"), body = styleOf(sheet.xml, "B2");
    ASSERT_FALSE(header.empty());
    ASSERT_FALSE(body.empty());
    EXPECT_NE(header, body) << "row 1 is bold";
    EXPECT_NE(file.styles.find("<b/><sz val=\"8\"/>"), std::string::npos) << file.styles;
    // Counts the fonts of this size by searching on from one character past each hit. A third font
    // of 8 points would fail the test as well as a missing one.
    std::ptrdiff_t eightPoint = 0;
    for (std::size_t at = file.styles.find("<sz val=\"8\"/>"); at != std::string::npos;
         at = file.styles.find("<sz val=\"8\"/>", at + 1))
        ++eightPoint;
    EXPECT_EQ(eightPoint, 2) << "the bold and the plain font of the cells are both 8 points";
    // Compares only the start of the width, so any fraction behind the 12 passes.
    EXPECT_NE(sheet.xml.find("<col min=\"2\" max=\"2\" width=\"12"), std::string::npos)
        << "column B fitted to its ten-digit numbers: " << sheet.xml.substr(0, 600);

    // One call for each row: 12.5 gives 12 and 62.5 gives 62, but 37.5 gives 38 and 87.5 gives 88.
    EXPECT_EQ(progress, (std::vector<int>{12, 25, 38, 50, 62, 75, 88, 100})) << "halves round to even";
}

TEST_F(ResultWorkbookTest, FreshPathNeverReplacesAWorkbook) {
    // Numbers start at 1, and the first one without a file is taken. Once Query Result 1 exists,
    // the next call has to move on to 2.
    EXPECT_EQ(freshWorkbookPath(folder), folder / "Query Result 1.xlsx");
    std::ofstream(folder / "Query Result 1.xlsx") << "kept";
    EXPECT_EQ(freshWorkbookPath(folder), folder / "Query Result 2.xlsx");
}

TEST_F(ResultWorkbookTest, UnwritableFolderIsReportedWithTheFile) {
    ResultTableModel grid(ResultTableModel::Captions::SerialAndUpperCase);
    grid.setColumns({"a"});
    ResultRows rows(1);
    rows.appendRow({"1"});
    grid.appendRows(rows);
    // The parent folder does not exist, so the write fails whatever rights the user has.
    const fs::path path = folder / "no such folder" / "copy.xlsx";
    try {
        copyToWorkbook(grid, path);
        FAIL() << "a workbook that cannot be written is an error";
    } catch (const WorkbookError& error) {
        EXPECT_NE(std::string(error.what()).find(path.string()), std::string::npos) << error.what();
    }
}

// The cells of row 2 as openpyxl reads them back, one line per cell "REF=repr" of row 2.
std::string readBackWithOpenpyxl(const fs::path& path) {
    const fs::path script = path.parent_path() / "read.py";
    // ascii() escapes whatever lies outside ASCII, so the output does not depend on the locale: ü
    // prints as \xfc. It also puts quotes around texts, which tells them from the plain number in
    // A2.
    std::ofstream(script) << "import sys, openpyxl\n"
                             "ws = openpyxl.load_workbook(sys.argv[1])['Query Result']\n"
                             "for cell in ws[2]:\n"
                             "    print(cell.coordinate + '=' + ascii(cell.value))\n";
    const fs::path out = path.parent_path() / "read.txt";
    // Debian's own Python, which the package python3-openpyxl is installed for.
    const std::string command =
        "/usr/bin/python3 '" + script.string() + "' '" + path.string() + "' > '" + out.string() + "' 2>&1";
    // Error output goes into the same file, so a Python failure also shows in the text the caller
    // compares.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(out);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Binary values of every kind the server has go in as hexadecimal text, as the mariadb
// client shows them with --binary-as-hex; text stays text, a NUL no longer cuts it,
// and the workbook is one that a spreadsheet library reads.
TEST_F(ResultWorkbookTest, BinaryValuesAsHexadecimalTextReadBackByASpreadsheetLibrary) {
    auto connection = test::connectTestConnection();
    DbRecordset result;
    result.open(
        "select cast(0x80ff00 as binary(3)) as bin, _binary'abc' as ascii_bytes, b'101' as bits,"
        " ST_GeomFromText('POINT(1 2)') as geometry, 'a\\0b' as with_nul, 'f\xc3\xbcnf' as umlaut,"
        " concat('a',char(1 using utf8mb4),'b') as control, 0x41 as hex_literal,"
        " hex(ST_GeomFromText('POINT(1 2)')) as geometry_hex",
        *connection);
    // The mark follows the type of the field and not its content: _binary'abc' is marked although
    // its bytes are plain letters, while the text with a NUL inside is not.
    EXPECT_EQ(result.binaryFields(), (std::vector<bool>{true, true, true, true, false, false, false, true, false}));
    ResultTableModel grid(ResultTableModel::Captions::SerialAndUpperCase);
    grid.setColumns(result.fieldNames(), result.binaryFields());
    ResultRows rows(static_cast<std::size_t>(result.fieldCount()));
    std::vector<std::optional<std::string>> values;
    for (int k = 0; k < result.fieldCount(); ++k) values.push_back(result.field(k).value());
    // These are views into values, so values must be complete before they are made and must not
    // change until appendRow has run.
    std::vector<std::optional<std::string_view>> cells(values.begin(), values.end());
    rows.appendRow(cells);
    grid.appendRows(rows);
    // The server's own hexadecimal form of the same point, from the last column. It gives the
    // expected text for the geometry, so its bytes need not be spelled out here.
    const std::string geometryHex = *values[8];

    const fs::path path = folder / "binary.xlsx";
    copyToWorkbook(grid, path);
    // The serial number takes A2, so the nine fields stand in B2 to J2. The bits 101 are the
    // number 5 in one byte, hence 0x05. E2 has the geometry with 0x in front because its column is
    // binary; J2 has the same digits without it, as hex() already returned text.
    EXPECT_EQ(readBackWithOpenpyxl(path),
              "A2=1\n"
              "B2='0x80FF00'\n"
              "C2='0x616263'\n"
              "D2='0x05'\n"
              "E2='0x" +
                  geometryHex +
                  "'\n"
                  "F2='a\\\\0b'\n"
                  "G2='f\\xfcnf'\n"
                  // the format's own escape of a control character,
                  // which a spreadsheet program shows as the character
                  "H2='a_x0001_b'\n"
                  "I2='0x41'\n"
                  "J2='" +
                  geometryHex + "'\n");
    // The hexadecimal form is taken here although the second argument is false: the byte 0x80
    // cannot begin a character in UTF-8.
    EXPECT_EQ(workbookText(std::string_view("\x80\x00", 2), false), "0x8000") << "bytes that are no UTF-8 text";
}

}  // namespace
}  // namespace tevra
