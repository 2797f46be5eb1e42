/*
 * Fills workbooks through Workbook, Worksheet and SheetWriter, saves them and reads the xlsx files
 * back, parsed by readXlsx or as raw XML from the archive, so that what counts is the written file
 * and not only the objects in memory. A new workbook has three sheets; addSheet puts the new one
 * before the active sheet and makes it active, which decides the order in the file. Refused steps
 * must surface as WorkbookError. SheetWriter writes a single sheet directly to its path and leaves
 * a file only once it is closed.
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
        // The process id keeps parallel test programs apart. Tests of one process use the same
        // folder one after another, each removing it when done.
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
    workbook.addSheet().setName("CENTREX - JAN 2009");
    workbook.activeSheet().setCell(1, 1, "first");
    // The reference is used again after three sheets are deleted, so deleting other sheets must
    // not move this one. At this point the order is second, CENTREX, Sheet1, Sheet2, Sheet3.
    Worksheet& second = workbook.addSheet();
    second.setName("BUSINESS GROUP - JAN 2009");
    EXPECT_EQ(&workbook.activeSheet(), &second);
    for (const char* name : {"Sheet3", "Sheet2", "Sheet1"}) workbook.deleteSheet(name);
    // Arguments are row, then column, so this is C2. The digits are passed as a string and must
    // not turn into a number, while 17.0 in A2 must be written as "17" without a decimal point.
    second.setCell(2, 3, "4521234567");
    second.setCell(2, 1, 17.0);

    workbook.save(path("order.xlsx"));

    test::XlsxContents file = test::readXlsx(path("order.xlsx"));
    // An ASSERT, because the lines below index both sheets and would read past the end of a
    // shorter list.
    ASSERT_EQ(file.sheetNames, (std::vector<std::string>{"BUSINESS GROUP - JAN 2009", "CENTREX - JAN 2009"}));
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
    // Renaming Sheet1 to a name already taken is accepted here; the clash is reported only by
    // save, so names may collide for a while during renaming.
    twins.activeSheet().setName("Sheet2");
    EXPECT_THROW(twins.save(path("twins.xlsx")), WorkbookError) << "two sheets of one name";
    try {
        workbook.save(path("no such folder/report.xlsx"));
        FAIL() << "saved into a missing folder";
    } catch (const WorkbookError& refusal) {
        // The missing folder is the only obstacle: the bad names refused above must have left the
        // sheet with its old, valid name.
        EXPECT_NE(std::string(refusal.what()).find("report.xlsx"), std::string::npos) << refusal.what();
    }
}

TEST_F(WorkbookTest, DeletingKeepsTheActiveSheet) {
    Workbook workbook;
    workbook.deleteSheet("Sheet3");
    Worksheet& added = workbook.addSheet();  // before Sheet1, active
    workbook.deleteSheet("Sheet1");
    EXPECT_EQ(&workbook.activeSheet(), &added);
    // The order goes from Sheet1, Sheet2 to added, Sheet1, Sheet2, then to added, Sheet2 once
    // Sheet1 is deleted. The next sheet lands in front only if added is still the active one.
    Worksheet& next = workbook.addSheet();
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
    // 16761192 is 0xFFC168: blue 0xFF in the high byte, green 0xC1, red 0x68 in the low byte.
    // rgb() gives the same colour with red first.
    EXPECT_EQ(CellColour::fromBgr(16761192).rgb(), 0x68C1FF) << "red 104, green 193, blue 255";
    Workbook workbook;
    Worksheet& sheet = workbook.activeSheet();
    sheet.setCell(1, 1, "Sl.No");
    sheet.setCell(1, 2, "DIRECTORY NUMBER");
    sheet.setCell(2, 2, "45");
    sheet.setRowBold(1);
    // Colours row 1 from column 1 to column 3, though only two columns hold text. This widens the
    // used range, so the empty cell in row 2, column 3 gets a border too; the fill therefore comes
    // before formatUsedRange.
    sheet.setInterior(1, 1, 3, CellColour::fromBgr(16761192));
    sheet.autoFitColumns();
    sheet.formatUsedRange(8, 1);
    EXPECT_EQ(sheet.lastColumn(), 3) << "the coloured range belongs to the used range";
    EXPECT_TRUE(sheet.lookAt(1, 2).bold);
    EXPECT_FALSE(sheet.lookAt(2, 2).bold);
    EXPECT_EQ(sheet.lookAt(1, 3).interior, 0x68C1FF);
    // -1 stands for no fill, since 0 would be black.
    EXPECT_EQ(sheet.lookAt(2, 1).interior, -1);
    EXPECT_TRUE(sheet.lookAt(2, 3).border);
    // Column 2 holds the 16 characters of "DIRECTORY NUMBER", column 1 the five of "Sl.No".
    EXPECT_GT(sheet.columnWidths().at(2), sheet.columnWidths().at(1)) << "widths follow the longest text";

    workbook.save(path("format.xlsx"));

    test::XlsxContents file = test::readXlsx(path("format.xlsx"));
    // The style sheet stores colours with an alpha byte in front, here FF for opaque.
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
    // A cell takes at most 32767, an odd number, and the text has two bytes per character: a cut
    // there would split one. The expected text ends at 32766 bytes, 16383 whole characters, and
    // the closing tag in the search pins the cut to that place.
    EXPECT_NE(xml.find("<t>" + umlauts.substr(0, 32766) + "</t>"), std::string::npos);
    EXPECT_NE(xml.find("<t>after</t>"), std::string::npos);
    EXPECT_THROW(SheetWriter(path("bad.xlsx"), "a/b", 8), WorkbookError);
    // The writer is a temporary, destroyed at the end of this statement without a close.
    EXPECT_NO_THROW(SheetWriter(path("dropped.xlsx"), "Query Result", 8));
    EXPECT_FALSE(fs::exists(path("dropped.xlsx"))) << "a writer not closed leaves no file";
}

// The number format a cell of the written file shows its number in ("General" when
// none is set).
std::string numberFormatOf(const test::XlsxContents& file, std::size_t sheet, const std::string& cell) {
    std::smatch style, xfs;
    const std::string& xml = file.sheets.at(sheet).xml;
    if (!std::regex_search(xml, style, std::regex("<c r=\"" + cell + "\" s=\"([0-9]+)\""))) return "General";
    // Only the cellXfs block is searched, since the xf entries of cellStyleXfs would shift the
    // index.
    std::regex_search(file.styles, xfs, std::regex("<cellXfs[^>]*>(.*?)</cellXfs>"));
    // A copy that must outlive the loop, as the iterators and the match point into it.
    std::string list = xfs[1];
    std::vector<std::string> ids;
    std::smatch xf;
    for (auto at = list.cbegin(); std::regex_search(at, list.cend(), xf, std::regex("<xf numFmtId=\"([0-9]+)\""));
         at = xf.suffix().first)
        ids.push_back(xf[1]);
    const std::string id = ids.at(std::stoul(style[1]));
    if (id == "0") return "General";
    std::smatch code;
    std::regex_search(file.styles, code, std::regex("<numFmt numFmtId=\"" + id + "\" formatCode=\"([^\"]*)\""));
    return code[1];
}

// Counts show as whole numbers (never in the exponent form), minutes with two
// decimals; every sheet prints on A4 one page wide, landscape when wide, its title row
// on every page and its name and page in the footer.
TEST_F(WorkbookTest, NumbersShowAsTheCommandLineShowsThemAndEverySheetPrints) {
    Workbook workbook;
    Worksheet& narrow = workbook.activeSheet();
    narrow.setName("Narrow");
    narrow.setCell(1, 1, "CALLS");
    // A spreadsheet shows a number of twelve digits in the exponent form under "General", so whole
    // numbers are expected to get the format "0". The 120.0 below is whole too, but a format that
    // was asked for wins; 0.25 is not whole and stays "General".
    narrow.setCell(2, 1, 123456789012.0);
    narrow.setCell(3, 1, 11671.533333333334, NumberFormat::TwoDecimals);
    narrow.setCell(4, 1, 120.0, NumberFormat::TwoDecimals);
    narrow.setCell(5, 1, 0.25);
    narrow.setTitleRow(1);
    // Added in front of Narrow, so in the file Wide is sheet 0 and Narrow is sheet 1; the indexes
    // and localSheetId values below rely on this.
    Worksheet& wide = workbook.addSheet();
    wide.setName("Wide");
    // Twelve columns of 20 characters, fitted to their text, are too much for a portrait page.
    for (int column = 1; column <= 12; ++column) wide.setCell(1, column, std::string(20, 'x'));
    wide.autoFitColumns();
    workbook.deleteSheet("Sheet2");
    workbook.deleteSheet("Sheet3");
    workbook.save(path("print.xlsx"));

    test::XlsxContents file = test::readXlsx(path("print.xlsx"));
    ASSERT_EQ(file.sheetNames, (std::vector<std::string>{"Wide", "Narrow"}));
    EXPECT_EQ(numberFormatOf(file, 1, "A2"), "0");
    EXPECT_EQ(numberFormatOf(file, 1, "A3"), "0.00");
    EXPECT_EQ(numberFormatOf(file, 1, "A4"), "0.00");
    EXPECT_EQ(numberFormatOf(file, 1, "A5"), "General");
    struct Case {
        std::size_t sheet;
        const char* orientation;
    };
    for (Case c : {Case{0, "landscape"}, Case{1, "portrait"}}) {
        const std::string& xml = file.sheets[c.sheet].xml;
        EXPECT_NE(xml.find("<pageSetUpPr fitToPage=\"1\"/>"), std::string::npos) << file.sheetNames[c.sheet];
        // Paper size 9 is A4. A fitToHeight of 0 leaves the number of pages downwards open, so
        // only the width is squeezed to one page.
        EXPECT_NE(xml.find(std::string("<pageSetup paperSize=\"9\" fitToHeight=\"0\" orientation=\"") + c.orientation +
                           "\"/>"),
                  std::string::npos)
            << file.sheetNames[c.sheet] << xml;
        // Unescaped, this is "&L&A&RPage &P of &N": the sheet name on the left, page number and
        // page count on the right.
        EXPECT_NE(xml.find("<oddFooter>&amp;L&amp;A&amp;RPage &amp;P of &amp;N</oddFooter>"), std::string::npos);
    }
    int error = 0;
    zip_t* archive = zip_open(path("print.xlsx").c_str(), ZIP_RDONLY, &error);
    ASSERT_NE(archive, nullptr);
    const std::string book = test::readZipEntry(archive, "xl/workbook.xml");
    zip_close(archive);
    EXPECT_NE(book.find("<definedName name=\"_xlnm.Print_Titles\" localSheetId=\"1\">Narrow!$1:$1</definedName>"),
              std::string::npos)
        << book;
    EXPECT_EQ(book.find("localSheetId=\"0\""), std::string::npos) << "the wide sheet has no title row";

    // A sheet written row by row prints the same way, its captions on every page.
    SheetWriter rows(path("rows.xlsx"), "Query Result", 8);
    rows.writeText(1, 1, "N", true);
    rows.writeNumber(2, 1, 1);
    rows.close();
    archive = zip_open(path("rows.xlsx").c_str(), ZIP_RDONLY, &error);
    ASSERT_NE(archive, nullptr);
    EXPECT_NE(test::readZipEntry(archive, "xl/worksheets/sheet1.xml").find("<pageSetUpPr fitToPage=\"1\"/>"),
              std::string::npos);
    // A sheet name with a space has to stand in quotes in a reference, unlike Narrow above.
    EXPECT_NE(test::readZipEntry(archive, "xl/workbook.xml").find("'Query Result'!$1:$1"), std::string::npos);
    zip_close(archive);
}

}  // namespace
}  // namespace tevra
