/*
 * Builds AXE files in memory, runs them through the decoder and checks the lines, log, messages,
 * counts and progress that come out. AxeRecord places fields at the columns of a layout, axeBlock
 * packs records into fixed-size blocks, and a CdrFolder holds the file that runDecoder reads. An
 * untouched record decodes to kDefaultLine in each layout, so a test changes one field and expects
 * a difference only there.
 */
#include "extraction_fixture.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace tevra::test {
namespace {

// A1 has the same fields as A0, each one column further right. B has columns of its own, which the
// decoder recognises by blanks in columns 35 to 37.
enum class Layout { A0, A1, B };

// One AXE text record, its fields placed in the columns of its layout; the first three
// characters are its length.
class AxeRecord {
public:
    // The layout has to be set before the fields are written, as it decides their columns. The
    // default lengths leave room after the last field, the day, which ends at column 92 in layout
    // B.
    explicit AxeRecord(Layout layout) : layout_(layout), length_(layout == Layout::B ? 110 : 100) {
        calling("4521234567").called("0712234567").date("09", "01", "31").time("23", "59", "07");
        // Layout B gives the duration as hours, minutes and seconds, the others as a plain number
        // of seconds; both values here mean 45 seconds.
        duration(layout == Layout::B ? "000045" : "    45").units("     3");
    }
    AxeRecord& calling(std::string_view v) { return field("calling", v); }
    // Layout B numbers stand right-aligned, so that columns 35 to 37 stay blank.
    AxeRecord& called(std::string_view v) {
        // The field is 15 characters wide from column 37, so the default ten digits get five
        // blanks in front and stand in columns 42 to 51. The number may have at most 14 characters
        // if column 37 is to stay blank, and more than 15 would make the unsigned subtraction wrap
        // around.
        if (layout_ == Layout::B) return put(37, std::string(15 - v.size(), ' ') + std::string(v));
        return field("called", v);
    }
    AxeRecord& date(std::string_view yy, std::string_view mm, std::string_view dd) {
        return field("year", yy).field("month", mm).field("day", dd);
    }
    AxeRecord& time(std::string_view hh, std::string_view mi, std::string_view ss) {
        return field("hour", hh).field("minute", mi).field("second", ss);
    }
    AxeRecord& duration(std::string_view v) { return field("duration", v); }
    AxeRecord& units(std::string_view v) { return field("units", v); }
    // Sets both the digits in the first three columns and the real size of the text, so a record
    // made longer is filled with blanks up to its stated length.
    AxeRecord& length(std::size_t n) {
        length_ = n;
        return *this;
    }
    // Columns count from 1, so column 35 is index 34. Text that is too short is first filled with
    // blanks, and what already stands in the columns is overwritten, so a later call wins over an
    // earlier one.
    AxeRecord& put(std::size_t column, std::string_view v) {
        if (text_.size() < column - 1 + v.size()) text_.resize(column - 1 + v.size(), ' ');
        text_.replace(column - 1, v.size(), v);
        return *this;
    }
    std::string text() const {
        std::string record = text_;
        record.resize(length_, ' ');
        // The length goes in last and replaces anything put into columns 1 to 3. It is filled with
        // zeros on the left to three digits, so 45 would become "045".
        std::string digits = std::to_string(length_ % 1000);
        record.replace(0, 3, std::string(3 - digits.size(), '0') + digits);
        return record;
    }

private:
    AxeRecord& field(std::string_view name, std::string_view v) { return put(column(name), v); }
    std::size_t column(std::string_view name) const {
        struct Column {
            std::string_view name;
            std::size_t a;
            std::size_t b;
        };
        static constexpr Column columns[] = {
            {"calling", 18, 18},  {"called", 34, 37}, {"hour", 50, 66}, {"minute", 52, 68}, {"second", 54, 70},
            {"duration", 56, 72}, {"units", 62, 78},  {"year", 71, 87}, {"month", 73, 89},  {"day", 75, 91},
        };
        // For example, the hour stands at column 50 in A0, 51 in A1 and 66 in B.
        for (const Column& c : columns)
            if (c.name == name) return layout_ == Layout::B ? c.b : c.a + (layout_ == Layout::A1 ? 1 : 0);
        ADD_FAILURE() << "no AXE column " << name;
        // An unknown name fails the test, but column 1 still lets put() work, since a 0 would wrap
        // around in its column - 1.
        return 1;
    }

    Layout layout_;
    std::size_t length_;
    std::string text_;
};

AxeRecord axeRecord(Layout layout = Layout::A1) { return AxeRecord(layout); }

// A 2048-character block: the given text, then NULs.
std::string axeBlock(const std::vector<std::string>& records) {
    std::string block;
    for (const std::string& r : records) block += r;
    // Also cuts text that is too long: records of 999, 999 and 100 characters come to 2098, so the
    // third keeps only its first 50, which end before its date.
    block.resize(2048, '\0');
    return block;
}

std::string axeBlock(std::initializer_list<AxeRecord> records) {
    std::vector<std::string> texts;
    // The builder calls return references to temporaries, but the initializer list has copied each
    // record, so they can be read here.
    for (const AxeRecord& r : records) texts.push_back(r.text());
    return axeBlock(texts);
}

Bytes textBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Date, time, calling number, called number, duration and units of an untouched record. The
// two-digit year 09 comes out as 2009, and the padding around the numbers is gone.
const std::string kDefaultLine = "2009-01-31,23:59:07,4521234567,0712234567,45,3";

struct Case {
    const char* name;
    std::string file;
    std::vector<std::string> lines;
    // These records give no output line and are expected in the folder's set-aside lines instead.
    int setAside = 0;  // records whose date and time are not digits
};

// The shift cases depend on where the called number starts. In A0 its first digit is in column 34,
// so columns 19 to 34 are filled to the end and count 16 characters. In A1 it starts at column 35,
// and only the ten digits of the calling number remain there.
std::vector<Case> decodingCases() {
    // A plain A1 record of 100 characters. In the end-of-records cases it stands once behind the
    // end mark, where it must be ignored, and once in a second block, where it must be decoded:
    // hence one line.
    std::string record = axeRecord().text();
    // Some of the numbers: the layout B duration 010203 is 3600 + 120 + 3 = 3723 seconds. In "1
    // 000" the first record is one character long, and the next length is read from column 2 as "
    // 0", which ends the block. The 60 characters at the end of the short block stop before the
    // date at column 72, so that record is set aside.
    return {
        {"the second record starts after the first one's length",
         axeBlock({axeRecord().length(120).calling("4521111111"), axeRecord().calling("4522222222")}),
         {"2009-01-31,23:59:07,4521111111,0712234567,45,3", "2009-01-31,23:59:07,4522222222,0712234567,45,3"}},
        {"three blanks end the records of a block", axeBlock({"   " + record}) + axeBlock({record}), {kDefaultLine}},
        {"three zeros end the records of a block", axeBlock({"000" + record}) + axeBlock({record}), {kDefaultLine}},
        {"NULs end the records of a block",
         axeBlock({std::string(3, '\0') + record}) + axeBlock({record}),
         {kDefaultLine}},
        {"a sign without digits reads as length 0", axeBlock({"  -" + record}) + axeBlock({record}), {kDefaultLine}},
        {"blank columns 35 to 37 of the first record choose layout B for the file",
         axeBlock({axeRecord(Layout::B).duration("010203"), axeRecord(Layout::B).called("95123").put(35, "99")}),
         {"2009-01-31,23:59:07,4521234567,0712234567,3723,3", "2009-01-31,23:59:07,4521234567,95123,45,3"}},
        {"layout B keeps a fraction of a second",
         axeBlock({axeRecord(Layout::B).duration("0000.5")}),
         {"2009-01-31,23:59:07,4521234567,0712234567,0.5,3"}},
        {"16 characters in columns 19 to 34 choose shift 0",
         axeBlock({axeRecord(Layout::A0).calling("4521234567"), axeRecord(Layout::A0).calling("4529999999")}),
         {kDefaultLine, "2009-01-31,23:59:07,4529999999,0712234567,45,3"}},
        {"a short number in columns 19 to 34 chooses shift 1", axeBlock({axeRecord(Layout::A1)}), {kDefaultLine}},
        {"one trailing F is dropped from the called number",
         axeBlock({axeRecord().called("0712234567F"), axeRecord().called("0712234567FF")}),
         {kDefaultLine, "2009-01-31,23:59:07,4521234567,0712234567F,45,3"}},
        {"duration without digits gives 0",
         axeBlock({axeRecord().duration("  ab  ")}),
         {"2009-01-31,23:59:07,4521234567,0712234567,0,3"}},
        {"numbers keep their sign and fraction",
         axeBlock({axeRecord().duration("-00045").units("12.5  ")}),
         {"2009-01-31,23:59:07,4521234567,0712234567,-45,12.5"}},
        {"a record running past the block end is cut there, and set aside without its date",
         axeBlock({axeRecord().length(999), axeRecord().length(999), axeRecord().length(100).calling("4523333333")}),
         {kDefaultLine, kDefaultLine},
         1},
        {"a file of exactly two blocks decodes two blocks",
         axeBlock({record}) + axeBlock({record}),
         {kDefaultLine, kDefaultLine}},
        {"a short last block is decoded as far as it goes; its cut record is set aside",
         axeBlock({record}) + record + record.substr(0, 60),
         {kDefaultLine, kDefaultLine},
         1},
        {"a record of length 1 has no date: set aside", axeBlock({"1  000"}), {}, 1},
        {"a record of length 2 has no date: set aside", axeBlock({"2  000"}), {}, 1},
        {"a date of letters is set aside",
         axeBlock({axeRecord().date("09", "01", "AB"), axeRecord()}),
         {kDefaultLine},
         1},
    };
}

TEST(AxeDecoder, DecodesRecordsByTheirLayout) {
    for (const Case& c : decodingCases()) {
        SCOPED_TRACE(c.name);
        // A new folder for each case keeps the set-aside lines of one case from being counted in
        // the next.
        CdrFolder folder;
        std::string path = folder.writeFile("axe.dat", textBytes(c.file));
        RunResult result = runDecoder("AXE", path, folder);
        EXPECT_EQ(result.lines, c.lines);
        EXPECT_TRUE(result.messages.empty());
        std::vector<std::string> log;
        // The set-aside line comes first and only when there is something to report. The line on
        // written records is always expected, even with a count of 0.
        if (c.setAside > 0)
            log.push_back(std::to_string(c.setAside) + " Records with Dates Not in Digits Set Aside from AXE File " +
                          path);
        log.push_back(std::to_string(c.lines.size()) + " Records Written from AXE File " + path);
        EXPECT_EQ(result.decoderLog, log);
        EXPECT_EQ(result.recordsWritten, static_cast<int32_t>(c.lines.size()));
        EXPECT_EQ(setAsideLines(folder).size(), static_cast<std::size_t>(c.setAside));
    }
}

// Characters are copied as they stand, so a record whose copied columns hold a comma,
// a CR, an LF or a backslash would not be one line of six fields: it is skipped and
// counted. The numbers are read as numbers and cannot carry such a byte.
TEST(AxeDecoder, RecordsHoldingLineBreakingBytesAreSkippedAndCounted) {
    CdrFolder folder;
    // Seven records: the plain one and the one with a comma in its units give a line, and the five
    // between them are skipped. The units " 3,   " are read as the number 3, so the comma never
    // reaches the output.
    std::string path = folder.writeFile(
        "axe.dat", textBytes(axeBlock({axeRecord(), axeRecord().calling("452,234567"), axeRecord().called("07\r\n12"),
                                       axeRecord().called("0712\\"), axeRecord().date("09", "0\n", "31"),
                                       axeRecord().time("23", ",9", "07"), axeRecord().units(" 3,   ")})));
    RunResult result = runDecoder("AXE", path, folder);
    EXPECT_EQ(result.lines, (std::vector<std::string>{kDefaultLine, kDefaultLine}));
    EXPECT_EQ(result.decoderLog, (std::vector<std::string>{"5 Invalid Records Skipped from AXE File " + path,
                                                           "2 Records Written from AXE File " + path}));
    EXPECT_EQ(result.recordsWritten, 2);
}

// A damaged length gives up the file: lines already written stay, nothing is counted or
// logged, and the message names the file and where the length stands.
TEST(AxeDecoder, DamagedLengthGivesUpTheFile) {
    struct DamageCase {
        const char* name;
        std::string length;
        std::string shown;
    };
    const DamageCase cases[] = {{"negative length", "-12", "-12"}, {"fractional length", "1.5", "1.5"}};
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.name);
        CdrFolder folder;
        std::string record = axeRecord().text();
        // The first block and the first record of the second are good, so two lines are written
        // before the damaged length is met.
        std::string path = folder.writeFile("axe.dat", textBytes(axeBlock({record}) + axeBlock({record, c.length})));
        RunResult result = runDecoder("AXE", path, folder);
        EXPECT_EQ(result.lines, (std::vector<std::string>{kDefaultLine, kDefaultLine}));
        EXPECT_TRUE(result.decoderLog.empty());
        EXPECT_EQ(result.recordsWritten, 0);
        ASSERT_EQ(result.messages.size(), 1u);
        EXPECT_EQ(result.messages[0].icon, MessageIcon::Critical);
        EXPECT_EQ(result.messages[0].title, "Tevra");
        // Positions count from 1 over the whole file: 2048 for the first block and 100 for the
        // good record put the damaged length at 2149.
        EXPECT_EQ(result.messages[0].text,
                  "Record length " + c.shown + " at position 2149 of AXE file " + path + " is not a valid length");
        EXPECT_EQ(std::count(result.view.progress.begin(), result.view.progress.end(), 100), 0)
            << "the file's end is never reached";
    }
}

TEST(AxeDecoder, StopTakesEffectAfterTheFile) {
    CdrFolder folder;
    std::string record = axeRecord().text();
    std::string path = folder.writeFile("axe.dat", textBytes(axeBlock({record}) + axeBlock({record})));
    DecoderMemory memory;
    // The same file is queued twice. Two lines, not four, show that the first run was finished and
    // the second never started.
    RunResult result = runFiles({{path, "AXE"}, {path, "AXE"}}, optionsIn(folder), memory, 1);
    EXPECT_EQ(result.lines.size(), 2u);
    // The finished file still gets its count in the log, and the stop is noted after it.
    EXPECT_EQ(result.decoderLog,
              (std::vector<std::string>{"2 Records Written from AXE File " + path, "Oven Stopped by User"}));
    EXPECT_EQ(result.recordsWritten, 2);
}

// The divisor is the file length over 100 rounded down (4096 gives 40, not 41); the bar
// is set to 100 and then back to 0 when the file ends.
TEST(AxeDecoder, ProgressFollowsTheBlockPosition) {
    CdrFolder folder;
    std::string record = axeRecord().text();
    std::string path = folder.writeFile("axe.dat", textBytes(axeBlock({record}) + axeBlock({record})));
    RunResult result = runDecoder("AXE", path, folder);
    // The second block starts at position 2049, and 2049 / 40 is 51 in whole numbers; a divisor of
    // 41 would give 49, so the rounding shows.
    EXPECT_EQ(result.view.progress, (std::vector<int>{0, 0, 2049 / 40, 100, 100, 0, 0}));
}

TEST(AxeDecoder, MissingFileIsReportedAndSkipped) {
    CdrFolder folder;
    RunResult result = runDecoder("AXE", folder.path("missing.dat"), folder);
    EXPECT_TRUE(result.lines.empty());
    // A file that cannot be opened gets no line in the log, not even a count of 0 as a readable
    // file without good records does.
    EXPECT_TRUE(result.decoderLog.empty());
    ASSERT_EQ(result.messages.size(), 1u);
    EXPECT_EQ(result.messages[0].icon, MessageIcon::Critical);
    // Only the path is looked for, so the rest of the wording may change without breaking the
    // test.
    EXPECT_NE(result.messages[0].text.find(folder.path("missing.dat")), std::string::npos);
}

}  // namespace
}  // namespace tevra::test
