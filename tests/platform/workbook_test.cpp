/*
 * Builds workbooks in memory with Workbook and Worksheet, saves them, and reads the xlsx files
 * back to compare sheet order, cell types and styles. Sheets are reached by reference or through
 * activeSheet, and refused operations throw WorkbookError. The last test covers SheetWriter, which
 * takes its path and sheet name at once and leaves a file only after close.
 */
#include "platform/workbook.h"
#include "platform/sheet_writer.h"

#include "cdrtables/xlsx_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

namespace tevra {
namespace {

namespace fs = std::filesystem;

class WorkbookTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test runs going on at the same time out of each other's folder.
        folder_ = fs::temp_directory_path() / ("tevra-workbook-" + std::to_string(::getpid()));
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }
    std::string path(const std::string& name) const { return (folder_ / name).string(); }

    fs::path folder_;
};

TEST_F(WorkbookTest, SheetsAddedBeforeTheActiveOneAndWrittenInThatOrder) {
    Workbook workbook;
    EXPECT_EQ(workbook.sheetNames(), (std::vector<std::string>{"Sheet1", "Sheet2", "Sheet3"}));
    // A new sheet goes in front of the active one and becomes active itself. CENTREX lands before
    // Sheet1, then BUSINESS GROUP before CENTREX, so the sheet added last comes first in the file.
    workbook.addSheet().setName("CENTREX - JAN 2009");
    workbook.activeSheet().setCell(1, 1, "first");
    Worksheet& second = workbook.addSheet();
    second.setName("BUSINESS GROUP - JAN 2009");
    EXPECT_EQ(&workbook.activeSheet(), &second);
    // The reference to the second sheet is used after these deletions, so deleting other sheets
    // must not move it.
    for (const char* name : {"Sheet3", "Sheet2", "Sheet1"}) workbook.deleteSheet(name);
    second.setCell(2, 3, "4521234567");
    second.setCell(2, 1, 17.0);

    workbook.save(path("order.xlsx"));

    test::XlsxContents file = test::readXlsx(path("order.xlsx"));
    ASSERT_EQ(file.sheetNames, (std::vector<std::string>{"BUSINESS GROUP - JAN 2009", "CENTREX - JAN 2009"}));
    // setCell takes row, then column, counted from 1: (2, 3) is C2.
    EXPECT_EQ(file.sheets[0].cells["C2"], "4521234567");
    EXPECT_FALSE(file.sheets[0].numeric["C2"]) << "text stays text";
    EXPECT_EQ(file.sheets[0].cells["A2"], "17");
    EXPECT_TRUE(file.sheets[0].numeric["A2"]) << "numbers are written as numbers";
    EXPECT_EQ(file.sheets[1].cells["A1"], "first");
}

TEST_F(WorkbookTest, RefusalsAreReported) {
    Workbook workbook;
    EXPECT_THROW(workbook.deleteSheet("Sheet9"), WorkbookError);
    workbook.deleteSheet("Sheet1");
    workbook.deleteSheet("Sheet2");
    EXPECT_THROW(workbook.deleteSheet("Sheet3"), WorkbookError) << "a workbook keeps one sheet";
    for (const char* bad : {"", "a:b", "a/b", "[x]", "a name far longer than thirty-one characters"}) {
        EXPECT_THROW(workbook.activeSheet().setName(bad), WorkbookError) << bad;
    }
    Workbook twins;
    // setName accepts the duplicate; the clash with the existing Sheet2 is refused only at save.
    twins.activeSheet().setName("Sheet2");
    EXPECT_THROW(twins.save(path("twins.xlsx")), WorkbookError) << "two sheets of one name";
    try {
        workbook.save(path("no such folder/report.xlsx"));
        FAIL() << "saved into a missing folder";
    } catch (const WorkbookError& refusal) {
        EXPECT_NE(std::string(refusal.what()).find("report.xlsx"), std::string::npos) << refusal.what();
    }
}

TEST_F(WorkbookTest, DeletingKeepsTheActiveSheet) {
    Workbook workbook;
    workbook.deleteSheet("Sheet3");
    Worksheet& added = workbook.addSheet();  // before Sheet1, active
    workbook.deleteSheet("Sheet1");
    EXPECT_EQ(&workbook.activeSheet(), &added);
    Worksheet& next = workbook.addSheet();
    // The second new sheet went in front of the first, and of the three starting sheets only
    // Sheet2 was not deleted.
    EXPECT_EQ(workbook.sheetNames(), (std::vector<std::string>{next.name(), added.name(), "Sheet2"}));
}

TEST_F(WorkbookTest, SavingReplacesAnEarlierFile) {
    Workbook first;
    first.activeSheet().setCell(1, 1, "old");
    first.save(path("again.xlsx"));
    Workbook second;
    second.activeSheet().setCell(1, 1, "new");
    second.save(path("again.xlsx"));
    EXPECT_EQ(test::readXlsx(path("again.xlsx")).sheets[0].cells["A1"], "new");
}

TEST_F(WorkbookTest, HeadingFormatAndUsedRange) {
    // 16761192 is 0xFFC168, with blue in the high byte and red in the low one; rgb() gives the
    // reverse order, 0x68C1FF.
    EXPECT_EQ(CellColour::fromBgr(16761192).rgb(), 0x68C1FF) << "red 104, green 193, blue 255";
    Workbook workbook;
    Worksheet& sheet = workbook.activeSheet();
    sheet.setCell(1, 1, "Sl.No");
    sheet.setCell(1, 2, "DIRECTORY NUMBER");
    sheet.setCell(2, 2, "45");
    sheet.setRowBold(1);
    // Colours columns 1 to 3 of row 1. Column 3 has no text, so only the colour widens the used
    // range to it.
    sheet.setInterior(1, 1, 3, CellColour::fromBgr(16761192));
    sheet.autoFitColumns();
    sheet.formatUsedRange(8, 1);
    EXPECT_EQ(sheet.lastColumn(), 3) << "the coloured range belongs to the used range";
    EXPECT_TRUE(sheet.lookAt(1, 2).bold);
    EXPECT_FALSE(sheet.lookAt(2, 2).bold);
    EXPECT_EQ(sheet.lookAt(1, 3).interior, 0x68C1FF);
    // -1 stands for a cell without a fill; a real colour is not negative.
    EXPECT_EQ(sheet.lookAt(2, 1).interior, -1);
    // Cell (2, 3) was never set, yet gets a border because it lies inside the used range.
    EXPECT_TRUE(sheet.lookAt(2, 3).border);
    EXPECT_GT(sheet.columnWidths().at(2), sheet.columnWidths().at(1)) << "widths follow the longest text";

    workbook.save(path("format.xlsx"));

    test::XlsxContents file = test::readXlsx(path("format.xlsx"));
    // The file stores colours with alpha in front, so the opaque fill reads FF followed by 68C1FF.
    EXPECT_NE(file.styles.find("FF68C1FF"), std::string::npos);
    EXPECT_NE(file.styles.find("<sz val=\"8\"/>"), std::string::npos);
    EXPECT_NE(file.styles.find("<b/>"), std::string::npos);
    EXPECT_NE(file.styles.find("style=\"thin\""), std::string::npos);
    EXPECT_TRUE(std::regex_search(file.sheets[0].xml, std::regex("<col min=\"2\" max=\"2\" width=")));
}

// A text column may hold more than a cell takes; the cut keeps whole characters, and
// a text too long must not cost the rest of the copy.
TEST_F(WorkbookTest, SheetWriterCutsTooLongTextsAtACharacter) {
    std::string umlauts;
    for (int i = 0; i < 20000; ++i) umlauts += "\xC3\xA4";  // 40000 bytes of two-byte characters
    SheetWriter sheet(path("long.xlsx"), "Query Result", 8);
    sheet.writeText(1, 1, "A", true);
    sheet.writeText(2, 1, umlauts);
    sheet.writeText(3, 1, "after");
    sheet.close();

    // The reader's patterns do not take a cell this long; the sheet is searched as it stands.
    int error = 0;
    zip_t* archive = zip_open(path("long.xlsx").c_str(), ZIP_RDONLY, &error);
    ASSERT_NE(archive, nullptr);
    const std::string xml = test::readZipEntry(archive, "xl/worksheets/sheet1.xml");
    zip_close(archive);
    // A cell takes 32767, an odd number, and each character here has two bytes. Cutting there
    // would split the 16384th character, so 16383 whole ones, 32766 bytes, stay.
    EXPECT_NE(xml.find("<t>" + umlauts.substr(0, 32766) + "</t>"), std::string::npos);
    EXPECT_NE(xml.find("<t>after</t>"), std::string::npos);
    EXPECT_THROW(SheetWriter(path("bad.xlsx"), "a/b", 8), WorkbookError);
    // The unnamed writer is destroyed at the end of this statement without close, which sets up
    // the check below.
    EXPECT_NO_THROW(SheetWriter(path("dropped.xlsx"), "Query Result", 8));
    EXPECT_FALSE(fs::exists(path("dropped.xlsx"))) << "a writer not closed leaves no file";
}

}  // namespace
}  // namespace tevra
