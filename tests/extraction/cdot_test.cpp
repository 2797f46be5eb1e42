/*
 * Checks the CDOT decoder on binary records of 34 and 38 bytes. CdotRecord collects field values
 * and bytes() lays them out for either size, cdotFile joins the records, and runDecoder or
 * runFiles decodes the written file. Part of each line comes from outside the record: the date
 * from the file name, and the area code from the folder name or the prefix in the options, so the
 * tests vary names and options as much as bytes. The default record and line() belong together,
 * and changing one means changing the other.
 */
#include "extraction_fixture.h"

#include <algorithm>
#include <string>
#include <vector>

namespace tevra::test {
namespace {

// Positions count from 1. The target does not grow, so the value must fit into it.
void put(Bytes& target, std::size_t position, const Bytes& value) {
    std::copy(value.begin(), value.end(), target.begin() + static_cast<long>(position - 1));
}

// Splits the value with its highest byte first: 1500 becomes 0, 0, 5, 220.
Bytes bigEndian(uint32_t value) {
    return bytes({static_cast<int>(value >> 24), static_cast<int>((value >> 16) & 0xFF),
                  static_cast<int>((value >> 8) & 0xFF), static_cast<int>(value & 0xFF)});
}

// One call record of 34 or 38 bytes; unused bytes are 0.
class CdotRecord {
public:
    CdotRecord& service() {
        kind_ = 2;
        return *this;
    }
    CdotRecord& calling(Bytes four) {
        calling_ = std::move(four);
        return *this;
    }
    CdotRecord& time(int hour, int minute, int second) {
        // The qualified name is needed: inside the class, plain bytes means the member function
        // that renders the record.
        time_ = tevra::test::bytes({hour, minute, second});
        return *this;
    }
    CdotRecord& called(Bytes ten) {
        called_ = std::move(ten);
        return *this;
    }
    CdotRecord& durationMs(uint32_t value) {
        duration_ = value;
        return *this;
    }
    CdotRecord& units(uint32_t value) {
        units_ = value;
        return *this;
    }
    // The previous-day flag of the record size: byte 30 = 2 (34) or byte 33 = 1 (38).
    CdotRecord& previousDay() {
        previousDay_ = true;
        return *this;
    }
    // Sets a raw byte, counted from 1, after the regular fields are written, so it can overwrite
    // part of one of them.
    CdotRecord& byteAt(std::size_t position, int value) {
        extra_.push_back({position, value});
        return *this;
    }

    // Type, numbers and time stand at the same positions in both sizes. The duration and the units
    // are placed from the end: bytes 21 to 24 and 25 to 28 of a 34-byte record, 25 to 28 and 29 to
    // 32 of a 38-byte one.
    Bytes bytes(std::size_t size) const {
        Bytes record(size, 0);
        record[0] = static_cast<unsigned char>(kind_);
        put(record, 3, calling_);
        put(record, 7, time_);
        put(record, 11, called_);
        put(record, size - 13, bigEndian(duration_));
        put(record, size - 9, bigEndian(units_));
        // Index 32 is byte 33 and index 29 is byte 30. The flag moves with the size because byte
        // 30 of the long record already belongs to the units.
        if (previousDay_) record[size == 38 ? 32 : 29] = size == 38 ? 1 : 2;
        // This must come last, or the fields above would overwrite the extra bytes. Setting byte
        // 30 to 2 in a 38-byte record with 7 units adds 2 * 65536 and gives 131079.
        for (auto [position, value] : extra_) record[position - 1] = static_cast<unsigned char>(value);
        return record;
    }

private:
    int kind_ = 1;
    // Read digit by digit as 4521A3FF: A stands for 0 and the F fillers are dropped, which leaves
    // 452103.
    Bytes calling_ = tevra::test::bytes({0x45, 0x21, 0xA3, 0xFF});
    Bytes time_ = tevra::test::bytes({9, 5, 7});
    Bytes called_ = tevra::test::bytes({0x98, 0x76, 0x54, 0x32, 0x10, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    // 1500 ms lie halfway between two seconds and come out as the even one, 2.
    uint32_t duration_ = 1500;
    uint32_t units_ = 7;
    bool previousDay_ = false;
    std::vector<std::pair<std::size_t, int>> extra_;
};

CdotRecord cdotRecord() { return {}; }

// The size must match the decoder type the test runs, since the records follow each other with
// nothing between them.
Bytes cdotFile(std::size_t size, const std::vector<CdotRecord>& records) {
    Bytes file;
    for (const CdotRecord& record : records) file += record.bytes(size);
    return file;
}

// The line of the default record with the given date and calling field.
std::string line(const std::string& date, const std::string& calling = "452452103") {
    // The default calling field is the prefix 452 followed by the record's own 452103; behind a
    // folder named 4521 it is 4521452103. The closing 2 and 7 are the default duration and units.
    return date + ",09:05:07," + calling + ",9876543210,2,7";
}

// With these defaults a folder beginning with 4 gives the area code, and the prefix is used when
// it does not.
ExtractionOptions options(bool lacFromFolder = true, std::string year = "2009", std::string prefix = "452") {
    ExtractionOptions o;
    o.lacFromFolder = lacFromFolder;
    o.cdotYear = std::move(year);
    o.cdotPrefix = std::move(prefix);
    return o;
}

struct RecordCase {
    const char* name;
    std::string folder;
    std::string file;
    ExtractionOptions options;
    // Sets both the layout of the record and the decoder type: 38 selects CDOT38, any other value
    // CDOT.
    int size;
    CdotRecord record;
    std::string expected;
};

TEST(CdotDecoder, DecodesEachRecordField) {
    // Names are measured up to the first dot. After four characters come day, month and, in a
    // ten-character name, the year, so ABCD050109 is 2009-01-05; an eight-character name takes its
    // year from the options. The characters are not checked, so ABCD5678 gives 2009-78-56. The
    // previous day is worked out just for a real calendar date. Durations halfway between two
    // seconds go to the even one: 2500 ms give 2 and 3500 ms give 4.
    const RecordCase cases[] = {
        {"ten-character name in a LAC folder", "4521", "ABCD050109.cdr", options(), 34, cdotRecord(),
         line("2009-01-05", "4521452103")},
        {"eight-character name takes the data year", "", "ABCD0001", options(true, "2009"), 34, cdotRecord(),
         line("2009-01-00")},
        {"name characters are taken as they stand", "", "ABCD5678", options(true, "2009"), 34, cdotRecord(),
         line("2009-78-56")},
        {"other names are the date as they stand", "", "calls.dat.old", options(), 34, cdotRecord(), line("calls")},
        {"previous day of March 1st", "", "ABCD010309.cdr", options(), 34, cdotRecord().previousDay(),
         line("2009-02-28")},
        {"previous day of March 1st in a leap year", "", "ABCD010308.cdr", options(), 34, cdotRecord().previousDay(),
         line("2008-02-29")},
        {"previous day of New Year", "", "ABCD010109.cdr", options(), 34, cdotRecord().previousDay(),
         line("2008-12-31")},
        {"previous day of an eight-character name", "", "ABCD0103", options(true, "2010"), 34,
         cdotRecord().previousDay(), line("2010-02-28")},
        {"38-byte record flags the day before with byte 33 = 1", "", "ABCD010309.cdr", options(), 38,
         cdotRecord().previousDay(), line("2009-02-28")},
        {"38-byte record ignores byte 30 for the date (it is part of the units)", "", "ABCD010309.cdr", options(), 38,
         cdotRecord().byteAt(30, 2), "2009-03-01,09:05:07,452452103,9876543210,2,131079"},
        {"34-byte record ignores byte 33", "", "ABCD010309.cdr", options(), 34, cdotRecord().byteAt(33, 1),
         line("2009-03-01")},
        {"folder not beginning with 4 gives the code prefix", "5221", "ABCD050109.cdr", options(), 34, cdotRecord(),
         line("2009-01-05")},
        {"unticked LAC box gives the code prefix", "4521", "ABCD050109.cdr", options(false), 34, cdotRecord(),
         line("2009-01-05")},
        {"code prefix of the option", "", "ABCD050109.cdr", options(true, "2009", "4529"), 34, cdotRecord(),
         line("2009-01-05", "4529452103")},
        {"called digits: A reads 0, F fillers dropped", "", "ABCD050109.cdr", options(), 34,
         cdotRecord().called(bytes({0xA1, 0x2A, 0xFF, 0x3F, 0, 0, 0, 0, 0, 0})),
         "2009-01-05,09:05:07,452452103,01203000000000000,2,7"},
        {"time bytes below 10 get a leading zero", "", "ABCD050109.cdr", options(), 34, cdotRecord().time(23, 0, 59),
         "2009-01-05,23:00:59,452452103,9876543210,2,7"},
        {"time byte of 100 or more keeps its last two digits", "", "ABCD050109.cdr", options(), 34,
         cdotRecord().time(123, 5, 7), "2009-01-05,23:05:07,452452103,9876543210,2,7"},
        {"1500 ms round to 2 s", "", "ABCD050109.cdr", options(), 34, cdotRecord().durationMs(1500),
         "2009-01-05,09:05:07,452452103,9876543210,2,7"},
        {"2500 ms round to 2 s", "", "ABCD050109.cdr", options(), 34, cdotRecord().durationMs(2500),
         "2009-01-05,09:05:07,452452103,9876543210,2,7"},
        {"3500 ms round to 4 s", "", "ABCD050109.cdr", options(), 34, cdotRecord().durationMs(3500),
         "2009-01-05,09:05:07,452452103,9876543210,4,7"},
        {"501 ms round to 1 s on a 38-byte record", "", "ABCD050109.cdr", options(), 38, cdotRecord().durationMs(501),
         "2009-01-05,09:05:07,452452103,9876543210,1,7"},
        {"charge units are four bytes big-endian, 499 ms round to 0 s", "", "ABCD050109.cdr", options(), 38,
         cdotRecord().units(0x01020304).durationMs(499), "2009-01-05,09:05:07,452452103,9876543210,0,16909060"},
        // No day before a date that is not a calendar date: the file date is kept.
        {"previous day of a name that is not a date", "", "calls.dat", options(), 34, cdotRecord().previousDay(),
         line("calls")},
        {"previous day of day 00", "", "ABCD0001", options(true, "2009"), 34, cdotRecord().previousDay(),
         line("2009-01-00")},
        {"previous day of month 78", "", "ABCD5678", options(true, "2009"), 34, cdotRecord().previousDay(),
         line("2009-78-56")},
        {"previous day of February 30th", "", "ABCD300209", options(), 34, cdotRecord().previousDay(),
         line("2009-02-30")},
        {"previous day of a name with letters", "", "ABCDxx0109", options(), 34, cdotRecord().previousDay(),
         line("2009-01-xx")},
        {"previous day with a data year that is not four digits", "", "ABCD0501", options(true, "09"), 34,
         cdotRecord().previousDay(), line("09-01-05")},
    };
    for (const RecordCase& c : cases) {
        SCOPED_TRACE(c.name);
        CdrFolder folder;
        std::string path = folder.writeFile(c.folder, c.file, cdotFile(c.size, {c.record}));
        RunResult result = runDecoder(c.size == 38 ? "CDOT38" : "CDOT", path, folder, c.options);
        EXPECT_EQ(result.lines, std::vector<std::string>{c.expected});
    }
}

TEST(CdotDecoder, PathSplitsAtBackslashToo) {
    CdrFolder folder;
    // Both names must be found behind backslashes: the folder 4522 replaces the prefix 452, and
    // the date is read from the last part.
    std::string path = folder.writeFile("C:\\cdr\\4522\\ABCD050109.cdr", cdotFile(34, {cdotRecord()}));
    EXPECT_EQ(runDecoder("CDOT", path, folder, options()).lines,
              std::vector<std::string>{line("2009-01-05", "4522452103")});
}

struct FileCase {
    const char* name;
    const char* type;
    Bytes file;
    std::vector<std::string> expectedLines;
    int expectedService;
};

TEST(CdotDecoder, CountsServiceRecordsAndDecodesWholeRecordsOnly) {
    Bytes trailing = cdotFile(34, {cdotRecord(), cdotRecord()});
    // 33 bytes are one short of a record. Filled with 0x01 they look like the start of a call
    // record, so reading past the last whole record would show up as an extra line.
    trailing.resize(trailing.size() + 33, 0x01);
    // In the alternating case the third record must give January 4th again: the flag counts for
    // its own record and does not change the date for those that follow.
    const FileCase cases[] = {
        {"service records are counted and skipped",
         "CDOT",
         cdotFile(34, {cdotRecord().service(), cdotRecord(), cdotRecord().service()}),
         {line("2009-01-05")},
         2},
        {"a file of service records only",
         "CDOT38",
         cdotFile(38, {cdotRecord().service(), cdotRecord().service()}),
         {},
         2},
        {"an empty file", "CDOT", {}, {}, 0},
        {"a file shorter than a record", "CDOT", Bytes(33, 0x01), {}, 0},
        {"the trailing part of a record is not decoded", "CDOT", trailing, {line("2009-01-05"), line("2009-01-05")}, 0},
        {"flagged and unflagged records alternate",
         "CDOT",
         cdotFile(34, {cdotRecord().previousDay(), cdotRecord(), cdotRecord().previousDay()}),
         {line("2009-01-04"), line("2009-01-05"), line("2009-01-04")},
         0},
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.name);
        CdrFolder folder;
        std::string path = folder.writeFile("ABCD050109.cdr", c.file);
        RunResult result = runDecoder(c.type, path, folder, options());
        EXPECT_EQ(result.lines, c.expectedLines);
        EXPECT_EQ(result.recordsWritten, static_cast<int32_t>(c.expectedLines.size()));
        // The service line is written even when the count is 0, and it says CDOT for 38-byte files
        // too.
        EXPECT_EQ(result.decoderLog,
                  (std::vector<std::string>{
                      std::to_string(c.expectedService) + " Service Records Skipped from CDOT File " + path,
                      std::to_string(c.expectedLines.size()) + " Records Written from CDOT File " + path}));
    }
}

// A time past 23:59:59 (as written: a byte of 100 or more keeps its last two digits)
// cannot be a real call: the record is skipped and counted.
TEST(CdotDecoder, RecordsWithATimeThatCannotBeRealAreSkippedAndCounted) {
    CdrFolder folder;
    // The hour 69, the minute 60 and the second 160, read as 60, are out of range. The hour 123 is
    // read as 23, so 23:59:59 is still accepted. The service record has its own count and is not
    // among the three invalid ones.
    std::string path = folder.writeFile(
        "ABCD050109.cdr",
        cdotFile(34, {cdotRecord().time(69, 5, 7), cdotRecord(), cdotRecord().time(9, 60, 7),
                      cdotRecord().time(9, 5, 160), cdotRecord().service(), cdotRecord().time(123, 59, 59)}));
    RunResult result = runDecoder("CDOT", path, folder, options());
    EXPECT_EQ(result.lines,
              (std::vector<std::string>{line("2009-01-05"), "2009-01-05,23:59:59,452452103,9876543210,2,7"}));
    EXPECT_EQ(result.recordsWritten, 2);
    // The order is part of the check: service, invalid, written. Files without invalid records
    // have no middle line, as the other tests show.
    EXPECT_EQ(result.decoderLog, (std::vector<std::string>{"1 Service Records Skipped from CDOT File " + path,
                                                           "3 Invalid Records Skipped from CDOT File " + path,
                                                           "2 Records Written from CDOT File " + path}));
}

// The file name and the folder name give text to every line of the file: a comma (or a
// line end, see the folderLac cases) in them ends that text there, so every line keeps
// its six fields.
TEST(CdotDecoder, ACommaInTheNamesEndsTheDateOrAreaCodeThere) {
    struct NameCase {
        const char* name;
        std::string folder;
        std::string file;
        std::string expected;
    };
    // The text is put together first and cut afterwards: ABCD05,109 has ",1" where the month
    // belongs, so "2009-,1-05" ends up as "2009-".
    const NameCase cases[] = {
        {"comma in a name that is not a date", "", "calls,1.dat", line("calls")},
        {"comma among the date characters", "", "ABCD05,109.cdr", line("2009-")},
        {"comma in the LAC folder", "4221,old", "ABCD050109.cdr", line("2009-01-05", "4221452103")},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.name);
        CdrFolder folder;
        std::string path = folder.writeFile(c.folder, c.file, cdotFile(34, {cdotRecord()}));
        EXPECT_EQ(runDecoder("CDOT", path, folder, options()).lines, std::vector<std::string>{c.expected});
    }
}

TEST(CdotDecoder, ProgressFollowsThePositionInTheFile) {
    CdrFolder folder;
    // With 100 equal records, each one is exactly one percent of the file.
    std::string path = folder.writeFile("ABCD050109.cdr", cdotFile(34, std::vector<CdotRecord>(100, cdotRecord())));
    RunResult result = runDecoder("CDOT", path, folder, options());
    ASSERT_EQ(result.lines.size(), 100u);
    // The bar starts at 0 and takes one step per record; the end of the file then sets 100 once
    // more and clears it to 0.
    std::vector<int> expected{0};
    for (int value = 1; value <= 100; ++value) expected.push_back(value);
    expected.push_back(100);
    expected.push_back(0);
    EXPECT_EQ(result.view.progress, expected);
}

TEST(CdotDecoder, StopEndsTheFileAfterTheCurrentRecord) {
    CdrFolder folder;
    std::string path = folder.writeFile("ABCD050109.cdr", cdotFile(34, std::vector<CdotRecord>(5, cdotRecord())));
    DecoderMemory memory;
    // Two of the five records are decoded, so here the stop acts between records, while an AXE
    // file is finished first.
    RunResult result = runFiles({{path, "CDOT"}}, optionsIn(folder, options()), memory, 2);
    EXPECT_EQ(result.lines.size(), 2u);
    EXPECT_EQ(result.recordsWritten, 2);
    // A stopped file still gets its own count lines, and the stop is logged after them.
    EXPECT_EQ(result.decoderLog,
              (std::vector<std::string>{"0 Service Records Skipped from CDOT File " + path,
                                        "2 Records Written from CDOT File " + path, "Oven Stopped by User"}));
}

}  // namespace
}  // namespace tevra::test
