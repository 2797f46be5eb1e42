#include "extraction_fixture.h"

#include "extraction/decode_helpers.h"

#include <string>
#include <string_view>
#include <vector>

namespace tevra::test {
namespace {

// One 127-character 5ESS record with its fields in their columns.
class FiveEssRecord {
public:
    // The default call lasts 000130, one minute and thirty seconds, which is the 90 in the
    // expected lines. The units 000012 come out as 12.
    FiveEssRecord() {
        put(1, "CDRAMA").calling("4521234567").called("07122345678").date("09", "01", "31");
        time("23", "59", "07").duration("000130").units("000012");
    }
    // Padding to the full width wipes the whole default number, so a shorter value leaves none of
    // its digits behind.
    FiveEssRecord& calling(std::string_view v) { return put(10, padded(v, 10)); }
    FiveEssRecord& called(std::string_view v) { return put(20, padded(v, 24)); }
    FiveEssRecord& date(std::string_view yy, std::string_view mm, std::string_view dd) {
        return put(44, yy).put(46, mm).put(48, dd);
    }
    FiveEssRecord& time(std::string_view hh, std::string_view mi, std::string_view ss) {
        return put(50, hh).put(52, mi).put(54, ss);
    }
    FiveEssRecord& duration(std::string_view hhmmss) { return put(56, hhmmss); }
    FiveEssRecord& units(std::string_view v) { return put(63, v); }
    FiveEssRecord& put(std::size_t column, std::string_view v) {
        // Replaces as many characters as it inserts, so the record stays 127 long as long as the
        // value ends by column 127. Columns count from 1.
        text_.replace(column - 1, v.size(), v);
        return *this;
    }
    const std::string& text() const { return text_; }

private:
    static std::string padded(std::string_view v, std::size_t width) {
        std::string field(v);
        // Fills with blanks on the right, but also cuts a value that is longer than the field, so
        // it cannot run into the next one.
        field.resize(width, ' ');
        return field;
    }
    std::string text_ = std::string(127, ' ');
};

FiveEssRecord fiveEssRecord() { return FiveEssRecord(); }

// `count` copies of a record laid out in 2000-character blocks: 15 records, then 95
// spare characters; the file ends after the last record.
std::string fiveEssFile(const FiveEssRecord& record, int count) {
    std::string file;
    for (int i = 0; i < count; ++i) {
        // The spare characters go in only when another record follows: 15 * 127 = 1905, and 95
        // more make 2000. For 31 records the file is 2 * 2000 + 127 = 4127 characters.
        if (i > 0 && i % 15 == 0) file += std::string(95, '#');
        file += record.text();
    }
    return file;
}

Bytes textBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

struct Case {
    const char* name;
    FiveEssRecord record;
    std::string line;  // empty: the record is set aside, its date or time not digits
};

TEST(FiveEssDecoder, DecodesTheFieldsOfARecord) {
    const Case cases[] = {
        {"date and time copied from columns 44 to 55", fiveEssRecord(),
         "2009-01-31,23:59:07,4521234567,07122345678,90,12"},
        {"duration 010000 is an hour", fiveEssRecord().duration("010000"),
         "2009-01-31,23:59:07,4521234567,07122345678,3600,12"},
        {"blank duration gives 0", fiveEssRecord().duration("      "),
         "2009-01-31,23:59:07,4521234567,07122345678,0,12"},
        {"a fraction of a second is kept", fiveEssRecord().duration("0001.5"),
         "2009-01-31,23:59:07,4521234567,07122345678,60.5,12"},
        {"units without digits give 0", fiveEssRecord().units("ABCDEF"),
         "2009-01-31,23:59:07,4521234567,07122345678,90,0"},
        {"calling number trimmed at both ends", fiveEssRecord().calling("    521234"),
         "2009-01-31,23:59:07,521234,07122345678,90,12"},
        {"called number trimmed at both ends", fiveEssRecord().put(20, "   95123   "),
         "2009-01-31,23:59:07,4521234567,95123,90,12"},
        {"a date not in digits is set aside", fiveEssRecord().date("9 ", " 1", "x1"), ""},
        {"a time not in digits is set aside", fiveEssRecord().time("2:", "59", "07"), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CdrFolder folder;
        std::string path = folder.writeFile("5ess.dat", textBytes(c.record.text()));
        RunResult result = runDecoder("5ESS", path, folder);
        EXPECT_TRUE(result.messages.empty());
        if (!c.line.empty()) {
            EXPECT_EQ(result.lines, std::vector<std::string>{c.line});
            continue;
        }
        EXPECT_TRUE(result.lines.empty());
        EXPECT_EQ(result.decoderLog,
                  (std::vector<std::string>{"1\tRecords with Dates Not in Digits Set Aside from 5ESS File " + path,
                                            "0\tRecords Written from 5ESS File " + path}));
        auto store = setAsideLines(folder);
        ASSERT_EQ(store.size(), 1u);
        EXPECT_EQ(store[0], (std::vector<std::string>{
                                path, "0", "5ESS", "date-not-digits",
                                hexDigits(reinterpret_cast<const unsigned char*>(c.record.text().data()), 1, 127)}));
    }
}

// Only records lying wholly within the file are decoded; spare characters are skipped.
TEST(FiveEssDecoder, CountsOnlyWholeRecords) {
    struct SizeCase {
        const char* name;
        std::string file;
        int lines;
    };
    std::string record = fiveEssRecord().text();
    // fiveEssFile() adds no spare characters after its last record, so they are added here to make
    // a full 2000-character block that can be joined to others.
    std::string block = fiveEssFile(fiveEssRecord(), 15) + std::string(95, ' ');
    // 1000 / 127 leaves seven whole records, 889 characters, and a rest that is dropped. The cut
    // record lacks just its last character and is not decoded either.
    const SizeCase cases[] = {
        {"a whole block", block, 15},
        {"a block without its spare characters", block.substr(0, 1905), 15},
        {"1000 characters hold seven records", block.substr(0, 1000), 7},
        {"a partial last block", block + block + record + record, 32},
        {"a record cut by the file end", block + record.substr(0, 126), 15},
        {"an empty file", "", 0},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.name);
        CdrFolder folder;
        std::string path = folder.writeFile("5ess.dat", textBytes(c.file));
        RunResult result = runDecoder("5ESS", path, folder);
        EXPECT_EQ(result.lines.size(), static_cast<std::size_t>(c.lines));
        if (c.lines > 16) {
            // Index 16 is the second record of the second block. It reads correctly only if the 95
            // spare characters before that block were skipped.
            EXPECT_EQ(result.lines[16], "2009-01-31,23:59:07,4521234567,07122345678,90,12");
        }
        // The log line is written even when the count is 0, as for the empty file.
        EXPECT_EQ(result.decoderLog,
                  std::vector<std::string>{std::to_string(c.lines) + "\tRecords Written from 5ESS File " + path});
        EXPECT_EQ(result.recordsWritten, c.lines);
    }
}

// Characters are copied as they stand, so a record whose copied columns hold a comma,
// a CR, an LF or a backslash (which the import reads as an escape) would give more or
// fewer fields than six: it is skipped and counted, never split into a second call.
TEST(FiveEssDecoder, RecordsHoldingLineBreakingBytesAreSkippedAndCounted) {
    const FiveEssRecord damaged[] = {
        fiveEssRecord().called("0712,999\r\n2009-01-01,1"),
        fiveEssRecord().calling("45212\r\n"),
        fiveEssRecord().called("07122\\N"),
        fiveEssRecord().date("09", "0,", "31"),
        fiveEssRecord().time("23", "5\n", "07"),
    };
    std::string file;
    // A good record follows each damaged one, so a skip that lost its place would also spoil the
    // next line. The ten records fit in one block and need no spare characters.
    for (const FiveEssRecord& record : damaged) file += record.text() + fiveEssRecord().text();
    CdrFolder folder;
    std::string path = folder.writeFile("5ess.dat", textBytes(file));
    RunResult result = runDecoder("5ESS", path, folder);
    EXPECT_EQ(result.lines, std::vector<std::string>(5, "2009-01-31,23:59:07,4521234567,07122345678,90,12"));
    EXPECT_EQ(result.decoderLog, (std::vector<std::string>{"5\tInvalid Records Skipped from 5ESS File " + path,
                                                           "5\tRecords Written from 5ESS File " + path}));
    EXPECT_EQ(result.recordsWritten, 5);
}

TEST(FiveEssDecoder, StopEndsTheFileAfterTheCurrentBlock) {
    CdrFolder folder;
    std::string path = folder.writeFile("5ess.dat", textBytes(fiveEssFile(fiveEssRecord(), 45)));
    DecoderMemory memory;
    // The last argument asks for the stop; with 1, the first of three blocks is finished and its
    // 15 records are kept and logged.
    RunResult result = runFiles({{path, "5ESS"}}, optionsIn(folder), memory, 1);
    EXPECT_EQ(result.lines.size(), 15u);
    EXPECT_EQ(result.decoderLog,
              (std::vector<std::string>{"15\tRecords Written from 5ESS File " + path, "Oven Stopped by User"}));
    EXPECT_EQ(result.recordsWritten, 15);
}

// The divisor is the file length over 100 with a half going to the even neighbour:
// 4250 gives 42 and 4350 gives 44.
TEST(FiveEssDecoder, ProgressDivisorRoundsHalfToEven) {
    struct ProgressCase {
        std::size_t size;
        std::size_t lines;
        std::vector<int> progress;
    };
    const ProgressCase cases[] = {
        {4250, 31, {0, 2001 / 42, 4001 / 42, 100, 100, 0}},
        // The 32nd record is blank to its end: set aside, as its date is not digits.
        {4350, 31, {0, 2001 / 44, 4001 / 44, 100, 100, 0}},
    };
    for (const ProgressCase& c : cases) {
        SCOPED_TRACE(c.size);
        CdrFolder folder;
        std::string file = fiveEssFile(fiveEssRecord(), 31);
        file.resize(c.size, ' ');
        std::string path = folder.writeFile("5ess.dat", textBytes(file));
        RunResult result = runDecoder("5ESS", path, folder);
        EXPECT_EQ(result.lines.size(), c.lines);
        EXPECT_EQ(result.view.progress, c.progress);
    }
}

TEST(FiveEssDecoder, MissingFileIsReportedAndSkipped) {
    CdrFolder folder;
    RunResult result = runDecoder("5ESS", folder.path("missing.dat"), folder);
    EXPECT_TRUE(result.lines.empty());
    // A file that cannot be opened gets no count in the log, unlike an empty one; the message is
    // its only trace.
    EXPECT_TRUE(result.decoderLog.empty());
    EXPECT_EQ(result.recordsWritten, 0);
    ASSERT_EQ(result.messages.size(), 1u);
    EXPECT_EQ(result.messages[0].icon, MessageIcon::Critical);
    EXPECT_EQ(result.messages[0].title, "Tevra");
    EXPECT_NE(result.messages[0].text.find(folder.path("missing.dat")), std::string::npos);
}

}  // namespace
}  // namespace tevra::test
