/*
 * Builds E10B files in memory, runs the decoder on them and compares the lines written, the log,
 * the messages and the records set aside. E10bRecord fills one record, e10bBlock packs records
 * into a 2048-byte block, and blocks joins those into a file. A sequence number runs through the
 * records of the whole file, across block ends, and decides whether decoding goes on. Since a
 * record holds only the day of the year, the year comes from the options.
 */
#include "extraction_fixture.h"

namespace tevra::test {
namespace {

// One 26-byte E10B record in packed decimal.
class E10bRecord {
public:
    // The sequence is plain binary, high byte first: 258 becomes 01 02. Sequence 0 with no other
    // field set leaves all 26 bytes zero, which is what the cases use as an empty record.
    explicit E10bRecord(int sequence) { put(1, {sequence >> 8, sequence & 0xFF}); }
    E10bRecord& calling(std::initializer_list<int> five) { return put(3, five); }
    E10bRecord& day(int high, int low) { return put(9, {high, low}); }
    E10bRecord& time(int hours, int minutes) { return put(11, {hours, minutes}); }
    E10bRecord& called(std::initializer_list<int> eight) { return put(13, eight); }
    // Duration and units are binary too, unlike the packed day, time and numbers: 65536 is stored
    // as 01 00 00. Only the low 24 bits are kept.
    E10bRecord& duration(uint32_t v) { return put(21, {int(v >> 16 & 0xFF), int(v >> 8 & 0xFF), int(v & 0xFF)}); }
    E10bRecord& units(uint32_t v) { return put(24, {int(v >> 16 & 0xFF), int(v >> 8 & 0xFF), int(v & 0xFF)}); }
    const Bytes& bytes() const { return bytes_; }

private:
    // Positions count from 1, as in the record's layout, so the day at position 9 goes to
    // bytes_[8]. The values must end by position 26, since nothing here checks the range.
    // Returning the record lets the setters be chained.
    E10bRecord& put(std::size_t position, std::initializer_list<int> values) {
        std::size_t at = position - 1;
        for (int v : values) bytes_[at++] = static_cast<unsigned char>(v);
        return *this;
    }
    Bytes bytes_ = Bytes(26, 0);
};

// A record with every field set: day 31, 10:20, calling 4521234567, called 4529876.
E10bRecord e10bRecord(int sequence) {
    // The bytes of this record and the text of lineFor belong together: changing a field here
    // means changing it there. The zeros after 4529876 in the called number are filler and do not
    // reach the line.
    return E10bRecord(sequence)
        .calling({0x45, 0x21, 0x23, 0x45, 0x67})
        .day(0x00, 0x31)
        .time(0x10, 0x20)
        .called({0x45, 0x29, 0x87, 0x60, 0, 0, 0, 0})
        .duration(60)
        .units(2);
}

// A 2048-byte block: the records given, then empty records, then the 20 unused bytes.
Bytes e10bBlock(std::initializer_list<E10bRecord> records) {
    Bytes block;
    for (const E10bRecord& r : records) block += r.bytes();
    // 78 records of 26 bytes take 2028 bytes, and the 20 unused ones make 2048. The zeros added
    // here are what the decoder counts as empty records, so a block with one record gives 77. More
    // than 78 records would be cut off.
    block.resize(2048, 0);
    return block;
}

Bytes blocks(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out += p;
    return out;
}

std::string lineFor(const std::string& calling = "4521234567") {
    return "2009-01-31,10:20:00," + calling + ",4529876,60,2";
}

// The counts are those expected in the log. Rows are filled by position, so a row that sets
// invalidRecords or afterBreak has to give the year as well.
struct Case {
    const char* name;
    Bytes file;
    std::vector<std::string> lines;
    int emptyRecords;
    std::string year = "2009";
    int invalidRecords = 0;
    int afterBreak = 0;  // records from the break on, not empty: set aside
};

// An empty record does not disturb the sequence: 5, 6, empty, 7 decodes as three records. After 6,
// a 9 is a break, and no later record is decoded, even in the next block, while a 1 counts as a
// restart. Zero nibbles are filler in a called number, and a dialled 0 is stored as A: 4A 21 B0 00
// up to 0C loses its zeros, leaving 4A21BC, and then becomes 4021*#. In a calling number the zeros
// are digits and stay.
std::vector<Case> cases() {
    return {
        {"all records empty", e10bBlock({}), {}, 78},
        {"empty record inside the sequence",
         e10bBlock({e10bRecord(5), e10bRecord(6), E10bRecord(0), e10bRecord(7)}),
         {lineFor(), lineFor(), lineFor()},
         75},
        {"sequence break ends the decoding; the records from it on are set aside",
         e10bBlock({e10bRecord(5), e10bRecord(6), e10bRecord(9), e10bRecord(10)}),
         {lineFor(), lineFor()},
         0,
         "2009",
         0,
         2},
        {"restart at 1 goes on",
         e10bBlock({e10bRecord(5), e10bRecord(6), e10bRecord(1)}),
         {lineFor(), lineFor(), lineFor()},
         75},
        {"sequence runs on into the next block",
         blocks({e10bBlock({e10bRecord(65535)}), e10bBlock({e10bRecord(1), e10bRecord(2)})}),
         {lineFor(), lineFor(), lineFor()},
         77 + 76},
        {"empty records after a break are not counted, the others are set aside in every block",
         blocks({e10bBlock({e10bRecord(3), e10bRecord(8)}), e10bBlock({E10bRecord(0), e10bRecord(9)})}),
         {lineFor()},
         0,
         "2009",
         0,
         2},
        {"day 60 in a common year",
         e10bBlock({e10bRecord(1).day(0x00, 0x60)}),
         {"2009-03-01,10:20:00,4521234567,4529876,60,2"},
         77},
        {"day 60 in 2008",
         e10bBlock({e10bRecord(1).day(0x00, 0x60)}),
         {"2008-02-29,10:20:00,4521234567,4529876,60,2"},
         77,
         "2008"},
        // A date or time that cannot be real: the record is skipped and counted, and
        // keeps its place in the sequence.
        {"day 0 is skipped", e10bBlock({e10bRecord(1).day(0x00, 0x00)}), {}, 77, "2009", 1},
        {"day 366 of a common year is skipped", e10bBlock({e10bRecord(1).day(0x03, 0x66)}), {}, 77, "2009", 1},
        {"day 366 of 2008 is December 31",
         e10bBlock({e10bRecord(1).day(0x03, 0x66)}),
         {"2008-12-31,10:20:00,4521234567,4529876,60,2"},
         77,
         "2008"},
        {"day far past the end is skipped", e10bBlock({e10bRecord(1).day(0x99, 0x99)}), {}, 77, "2009", 1},
        {"letter in the day is skipped", e10bBlock({e10bRecord(1).day(0x0A, 0x31)}), {}, 77, "2009", 1},
        {"time with a letter, hour 24 or minute 60 is skipped",
         e10bBlock({e10bRecord(1).time(0x09, 0x05), e10bRecord(2).time(0x1B, 0x05), e10bRecord(3).time(0x24, 0x00),
                    e10bRecord(4).time(0x23, 0x60), e10bRecord(5).time(0x23, 0x59)}),
         {"2009-01-31,09:05:00,4521234567,4529876,60,2", "2009-01-31,23:59:00,4521234567,4529876,60,2"},
         73,
         "2009",
         3},
        {"called filler nibbles dropped before letters turn",
         e10bBlock({e10bRecord(1).called({0x4A, 0x21, 0xB0, 0, 0, 0, 0, 0x0C})}),
         {"2009-01-31,10:20:00,4521234567,4021*#,60,2"},
         77},
        {"calling keeps leading zeros and turns A into 0",
         e10bBlock({e10bRecord(1).calling({0x00, 0x04, 0x22, 0x1A, 0x34})}),
         {"2009-01-31,10:20:00,0004221034,4529876,60,2"},
         77},
        {"duration and units are three bytes high first",
         e10bBlock({e10bRecord(1).duration(65536).units(0x010203)}),
         {"2009-01-31,10:20:00,4521234567,4529876,65536,66051"},
         77},
        {"5000 bytes decode two blocks",
         [] {
             // The 904 bytes after the second block are too few for a third and must be left
             // alone. They are 0x11 rather than 0, so they could not pass for empty records if
             // they were read.
             Bytes b = blocks({e10bBlock({e10bRecord(1)}), e10bBlock({e10bRecord(2)})});
             b += Bytes(5000 - 4096, 0x11);
             return b;
         }(),
         {lineFor(), lineFor()},
         154},
        {"2047 bytes decode nothing", Bytes(2047, 0x11), {}, 0},
    };
}

TEST(E10bDecoder, Cases) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        // A new folder for each case keeps the set-aside records of one case out of the count of
        // the next.
        CdrFolder folder;
        std::string path = folder.writeFile("E10B0001.dat", c.file);
        ExtractionOptions options;
        options.e10bYear = c.year;
        RunResult result = runDecoder("E10B", path, folder, options);
        EXPECT_EQ(result.lines, c.lines);
        // The log lines come in a fixed order: empty, invalid, set aside, written. The first three
        // appear only when their count is above 0, but the last is there even for a file that gave
        // no line.
        std::vector<std::string> log;
        if (c.emptyRecords > 0)
            log.push_back(std::to_string(c.emptyRecords) + " Null Records Skipped from E10B File " + path);
        if (c.invalidRecords > 0)
            log.push_back(std::to_string(c.invalidRecords) + " Invalid Records Skipped from E10B File " + path);
        if (c.afterBreak > 0)
            log.push_back(std::to_string(c.afterBreak) + " Records after a Sequence Break Set Aside from E10B File " +
                          path);
        log.push_back(std::to_string(c.lines.size()) + " Records Written from E10B File " + path);
        EXPECT_EQ(result.decoderLog, log);
        EXPECT_EQ(result.recordsWritten, static_cast<int32_t>(c.lines.size()));
        EXPECT_TRUE(result.messages.empty());
        // Invalid records and those from a sequence break on both end up among the set-aside
        // lines, one line for each; empty records do not.
        EXPECT_EQ(setAsideLines(folder).size(), static_cast<std::size_t>(c.invalidRecords + c.afterBreak));
    }
}

struct LacCase {
    const char* name;
    const char* folder;
    bool lacFromFolder;
    const char* calling;
};

TEST(E10bDecoder, AreaCodeFromTheFolderName) {
    // The folder name goes straight in front of the ten digits with nothing between, so 4221 and
    // 4521234567 give 42214521234567. The last name is 40 characters long and must arrive whole,
    // which rules out a short fixed buffer for the area code.
    const LacCase cases[] = {
        {"folder beginning with 4", "4221", true, "42214521234567"},
        {"folder beginning with 5", "5221", true, "4521234567"},
        {"box unticked", "4221", false, "4521234567"},
        {"long folder name", "4221-exchange-north-building-two-tape-17", true,
         "4221-exchange-north-building-two-tape-174521234567"},
    };
    for (const LacCase& c : cases) {
        SCOPED_TRACE(c.name);
        CdrFolder folder;
        std::string path = folder.writeFile(c.folder, "E10B0001.dat", e10bBlock({e10bRecord(1)}));
        ExtractionOptions options;
        options.lacFromFolder = c.lacFromFolder;
        RunResult result = runDecoder("E10B", path, folder, options);
        EXPECT_EQ(result.lines, std::vector<std::string>{lineFor(c.calling)});
    }
}

TEST(E10bDecoder, ProgressAdvancesOnePerBlockOf40) {
    CdrFolder folder;
    Bytes data;
    // The sequence numbers run from 1 to 40 across the blocks, so no break sets a record aside and
    // each block gives its one line.
    for (int n = 0; n < 40; ++n) data += e10bBlock({e10bRecord(n + 1)});
    RunResult result = runDecoder("E10B", folder.writeFile("e.dat", data), folder);
    // The expected values are an opening 0, then 0 to 39 with one for each block, then 100 at the
    // end and 0 again to clear the bar: 43 in all.
    std::vector<int> expected{0};
    for (int n = 0; n < 40; ++n) expected.push_back(n);
    expected.push_back(100);
    expected.push_back(0);
    EXPECT_EQ(result.view.progress, expected);
    EXPECT_EQ(result.lines.size(), 40u);
}

TEST(E10bDecoder, StopIsTestedAfterEachBlockIsRead) {
    CdrFolder folder;
    std::string path = folder.writeFile(
        "e.dat", blocks({e10bBlock({e10bRecord(1)}), e10bBlock({e10bRecord(2)}), e10bBlock({e10bRecord(3)})}));
    DecoderMemory memory;
    // The last argument stops the run early: of three blocks with one record each, only the first
    // is decoded.
    RunResult result = runFiles({{path, "E10B"}}, optionsIn(folder), memory, 1);
    EXPECT_EQ(result.lines.size(), 1u);
    // A stopped file still gets its totals for the part decoded, and they come before the line
    // about the stop.
    EXPECT_EQ(result.decoderLog,
              (std::vector<std::string>{"77 Null Records Skipped from E10B File " + path,
                                        "1 Records Written from E10B File " + path, "Oven Stopped by User"}));
}

TEST(E10bDecoder, UnreadableFileShowsTheErrorAndCountsNothing) {
    CdrFolder folder;
    // The file is never created, so opening it fails. The log stays empty, without even the line
    // of 0 records written that a file too short for one block gets.
    std::string path = folder.path("missing.dat");
    RunResult result = runDecoder("E10B", path, folder);
    EXPECT_TRUE(result.decoderLog.empty());
    // This has to end the test on failure, since the lines below read messages[0].
    ASSERT_EQ(result.messages.size(), 1u);
    EXPECT_EQ(result.messages[0].icon, MessageIcon::Critical);
    EXPECT_NE(result.messages[0].text.find(path), std::string::npos);
}

}  // namespace
}  // namespace tevra::test
