/*
 * Builds OCB call files byte by byte, runs the decoder on them and compares the written call
 * lines, the log, the progress values and the calls set aside with what the bytes should give.
 * Records are encoded first, then collected into blocks, and the blocks are joined in one of two
 * layouts: plain, or with a file header and a prefix before each block. A test writes that file
 * into its own folder, decodes it and reads the outcome from the run's result. State passes from
 * one run to the next only where a test hands the same decoder memory to several runs.
 */
#include "extraction_fixture.h"

#include "extraction/file_type.h"

#include <algorithm>
#include <string>
#include <vector>

namespace tevra::test {
namespace {

// Follows from the block size: 2048 bytes less the 32-byte header leave 2016, which is 48 records
// of 42 bytes.
constexpr int kRecordsPerBlock = 48;

// Decimal digits packed two to a byte, padded with F fillers to `size` bytes.
Bytes packed(std::string_view digits, std::size_t size) {
    // Starting from all F nibbles means that only the digits have to be written; whatever they do
    // not reach stays filler. "2345678" in 5 bytes becomes 23 45 67 8F FF.
    Bytes out(size, 0xFF);
    // Digits beyond two per byte are dropped, so the result has the asked size even for a number
    // that is too long.
    for (std::size_t i = 0; i < digits.size() && i < 2 * size; ++i) {
        unsigned char nibble = static_cast<unsigned char>(digits[i] - '0');
        // An even index sets the high nibble and puts a filler in the low one, which the next
        // digit replaces if there is one. With an odd count of digits the filler of the last byte
        // therefore stays.
        out[i / 2] = i % 2 == 0 ? static_cast<unsigned char>((nibble << 4) | 0x0F)
                                : static_cast<unsigned char>((out[i / 2] & 0xF0) | nibble);
    }
    return out;
}

// A number as `digits` packed decimal digits with leading zeros.
Bytes bcd(long value, std::size_t digits) {
    // The value must be non-negative and fit in the given digits, as the count of leading zeros is
    // an unsigned difference that would wrap to a huge number. The count of digits must be even,
    // or the halved byte size has no room for the last one. Day 360 in 4 digits gives 03 60.
    std::string text = std::to_string(value);
    return packed(std::string(digits - text.size(), '0') + text, digits / 2);
}

// Fills from the last byte backwards, taking the lowest eight bits each time, so 258 in 2 bytes is
// 01 02. Bits that do not fit in the size are lost.
Bytes bigEndian(uint32_t value, std::size_t size) {
    Bytes out(size);
    for (std::size_t i = size; i > 0; --i, value >>= 8) out[i - 1] = static_cast<unsigned char>(value & 0xFF);
    return out;
}

// Positions count from 1, so the first byte of the target is position 1. The value overwrites
// bytes in place and must fit, since the target does not grow and nothing checks its end.
void put(Bytes& target, std::size_t position, const Bytes& value) {
    std::copy(value.begin(), value.end(), target.begin() + static_cast<long>(position - 1));
}

// One 42-byte call record; the unused calling-number place holds digits that must not
// be read.
class OcbRecord {
public:
    // The setters return the record itself, so that a case can chain just the fields it is about
    // and leave the rest at their defaults.
    OcbRecord& kind(int value) {
        kind_ = value;
        return *this;
    }
    OcbRecord& day(int value) {
        day_ = value;
        return *this;
    }
    // The arguments are the raw packed bytes, so hours, minutes and seconds are given in
    // hexadecimal notation: 0x23 is 23 o'clock. This also lets a test put in a letter, such as
    // 0x2A. The helper is named with its namespace because the member function of the same name
    // hides it here.
    OcbRecord& time(int hh, int mm, int ss) {
        time_ = tevra::test::bytes({hh, mm, ss});
        return *this;
    }
    OcbRecord& calling(std::string digits) {
        calling_ = std::move(digits);
        return *this;
    }
    OcbRecord& called(std::string digits) {
        called_ = std::move(digits);
        return *this;
    }
    OcbRecord& duration(uint32_t value) {
        duration_ = value;
        return *this;
    }
    OcbRecord& units(uint32_t value) {
        units_ = value;
        return *this;
    }

    // Lays the fields out at their one-based positions: kind at 1, day at 4-5, time at 6-8, the
    // two calling-number places at 9-13 and 14-18, called number at 19-27, duration at 31-32 and
    // units at 33-35. Bytes that no field covers are zero.
    Bytes bytes() const {
        Bytes record(42, 0);
        record[0] = static_cast<unsigned char>(kind_);
        put(record, 4, bcd(day_, 4));
        put(record, 6, time_);
        // The kind decides which of the two places holds the calling number: 14-18 for these two
        // kinds, 9-13 for the others.
        bool late = kind_ == 0x30 || kind_ == 0x10;
        put(record, late ? 14 : 9, packed(calling_, 5));
        // A decoder that reads the wrong place gets ten nines instead of the calling number, so
        // the comparison of lines fails.
        put(record, late ? 9 : 14, packed("9999999999", 5));
        // Nine bytes hold 18 digits, so a number of 17 still leaves one filler at the end and a
        // number of 18 leaves none. The tests rely on this difference.
        put(record, 19, packed(called_, 9));
        put(record, 31, bigEndian(duration_, 2));
        put(record, 33, bigEndian(units_, 3));
        return record;
    }

private:
    // These defaults belong together with those of line(): an unchanged record in a block of
    // default year and reference day decodes to 2009-01-10,12:30:00,2345678,4521234567,60,3.
    // Changing a value here changes the expected text of many cases.
    int kind_ = 0x20;
    int day_ = 10;
    Bytes time_ = tevra::test::bytes({0x12, 0x30, 0x00});
    std::string calling_ = "2345678";
    std::string called_ = "4521234567";
    uint32_t duration_ = 60;
    uint32_t units_ = 3;
};

OcbRecord ocbRecord() { return {}; }

// One 2048-byte block: the C6 C4 header and 48 records; records not given are empty
// (every byte 0xFF).
class OcbBlock {
public:
    // The number is kept as its three packed bytes and not as an integer, so that rawNumber() can
    // replace it with bytes that are no decimal number. It can be at most 999999.
    explicit OcbBlock(long number) : number_(bcd(number, 6)) {}
    OcbBlock& rawNumber(Bytes three) {
        number_ = std::move(three);
        return *this;
    }
    OcbBlock& year(int twoDigits) {
        year_ = twoDigits;
        return *this;
    }
    OcbBlock& referenceDay(int day) {
        referenceDay_ = day;
        return *this;
    }
    OcbBlock& withoutMarker() {
        marker_ = false;
        return *this;
    }
    // The record is encoded at once, so later changes to it do not reach the block. A block has
    // room for 48; one more would be written past its end.
    OcbBlock& record(const OcbRecord& record) {
        records_.push_back(record.bytes());
        return *this;
    }

    Bytes bytes() const {
        // Filling the whole block with 0xFF first makes every place without a record an empty one,
        // which the decoder counts as a null record.
        Bytes block(2048, 0xFF);
        // A block without its marker has two zero bytes there and is otherwise unchanged.
        put(block, 1, marker_ ? tevra::test::bytes({0xC6, 0xC4}) : tevra::test::bytes({0, 0}));
        put(block, 3, number_);
        put(block, 6, bcd(year_, 2));
        put(block, 7, bcd(referenceDay_, 4));
        // Zeros complete the header up to byte 32, so that the first record starts at 33 and
        // record k, counted from 0, at 33 + 42 * k. The last one, k = 47, starts at 2007 and ends
        // at 2048.
        put(block, 9, Bytes(24, 0));
        for (std::size_t k = 0; k < records_.size(); ++k) put(block, 33 + 42 * k, records_[k]);
        return block;
    }

private:
    Bytes number_;
    int year_ = 9;
    int referenceDay_ = 15;
    bool marker_ = true;
    std::vector<Bytes> records_;
};

OcbBlock ocbBlock(long number) { return OcbBlock(number); }

// Blocks follow each other with nothing between them, so block j starts at offset 2048 * j.
Bytes plainFile(const std::vector<OcbBlock>& blocks) {
    Bytes file;
    for (const OcbBlock& block : blocks) file += block.bytes();
    return file;
}

// The 924-byte file header, then a 4-byte prefix before every block.
Bytes prefixedFile(const std::vector<OcbBlock>& blocks) {
    Bytes file(924, 0);
    for (const OcbBlock& block : blocks) file += Bytes{0x01, 0x02, 0x03, 0x04} + block.bytes();
    return file;
}

// Blocks numbered as given, each holding one record whose calling number is its index.
std::vector<OcbBlock> numberedBlocks(const std::vector<long>& numbers) {
    std::vector<OcbBlock> blocks;
    // The calling number is 1000 plus the index, so the last line written shows which block was
    // decoded last, whatever the block numbers are. Block 0 gives 1000 and block 39 gives 1039.
    for (std::size_t j = 0; j < numbers.size(); ++j)
        blocks.push_back(ocbBlock(numbers[j]).record(ocbRecord().calling(std::to_string(1000 + j))));
    return blocks;
}

std::vector<long> numbersFrom(long first, int count) {
    std::vector<long> numbers;
    // The remainder makes the numbers wrap as six digits do: from 999999 the next one is 0.
    for (int j = 0; j < count; ++j) numbers.push_back((first + j) % 1000000);
    return numbers;
}

// Trailing blocks that are not part of the data, numbered like the sample generator
// numbers them: far from the number that would follow `next`.
std::vector<long> junkAfter(long next, int count) {
    std::vector<long> numbers;
    // The step of 4409 keeps the trailing blocks from running on among themselves too. After 3
    // blocks numbered from 1, next is 4 and the trailing numbers are 5004 and 9413.
    for (int i = 0; i < count; ++i) numbers.push_back((next + 5000 + 4409L * i) % 1000000);
    return numbers;
}

// Joins two lists of block numbers, so that a case reads as a run followed by what comes after it.
// The left list is taken by value and extended, which leaves the caller's list as it was.
std::vector<long> operator+(std::vector<long> a, const std::vector<long>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// `count` blocks numbered from 1 and `junk` trailing blocks.
std::vector<long> blocksAndJunk(int count, int junk) { return numbersFrom(1, count) + junkAfter(1 + count, junk); }

// The expected line for a record that differs from the defaults at most in its day and calling
// number; cases that change another field spell out the whole line.
std::string line(const std::string& date, const std::string& calling = "2345678") {
    return date + ",12:30:00," + calling + ",4521234567,60,3";
}

// One record in one block with the single line it should give, so a failure points to one field.
struct RecordCase {
    const char* name;
    OcbBlock block;
    std::string expected;  // empty: the record is empty and not written
};

TEST(OcbDecoder, DecodesEachRecordField) {
    // The year is worked out from the reference day: with year 09 and reference day 15, day 10 is
    // in 2009, but day 360 lies after it and so belongs to 2008. As 2008 is a leap year, day 360
    // is 25 December there, while in 1999 it is 26 December. The byte order cases use different
    // bytes at each place: 0x0102 is 258 and 0x010203 is 66051, so swapped bytes would show.
    const RecordCase cases[] = {
        {"ten-digit called number with fillers is written", ocbBlock(1).record(ocbRecord()), line("2009-01-10")},
        {"called number of fillers only is empty", ocbBlock(1).record(ocbRecord().called("")), ""},
        {"called number of 18 digits is empty", ocbBlock(1).record(ocbRecord().called("123456789012345678")), ""},
        {"called number of 17 digits is written", ocbBlock(1).record(ocbRecord().called("12345678901234567")),
         "2009-01-10,12:30:00,2345678,12345678901234567,60,3"},
        {"kind 0x30 takes the calling number from 14-18", ocbBlock(1).record(ocbRecord().kind(0x30)),
         line("2009-01-10")},
        {"kind 0x10 takes the calling number from 14-18", ocbBlock(1).record(ocbRecord().kind(0x10)),
         line("2009-01-10")},
        {"kind 0x20 takes the calling number from 9-13", ocbBlock(1).record(ocbRecord().kind(0x20)),
         line("2009-01-10")},
        {"ten-digit calling number has no fillers", ocbBlock(1).record(ocbRecord().calling("4521234567")),
         line("2009-01-10", "4521234567")},
        {"day before the reference day is of the file year",
         ocbBlock(1).year(9).referenceDay(15).record(ocbRecord().day(10)), line("2009-01-10")},
        {"day after the reference day is of the year before",
         ocbBlock(1).year(9).referenceDay(15).record(ocbRecord().day(360)), line("2008-12-25")},
        {"day equal to the reference day is of the file year",
         ocbBlock(1).year(9).referenceDay(15).record(ocbRecord().day(15)), line("2009-01-15")},
        {"leap day of a year divisible by 4", ocbBlock(1).year(8).referenceDay(366).record(ocbRecord().day(60)),
         line("2008-02-29")},
        {"time bytes are HHMMSS", ocbBlock(1).record(ocbRecord().time(0x23, 0x59, 0x07)),
         "2009-01-10,23:59:07,2345678,4521234567,60,3"},
        {"duration and units are big-endian", ocbBlock(1).record(ocbRecord().duration(0x0102).units(0x010203)),
         "2009-01-10,12:30:00,2345678,4521234567,258,66051"},
        {"previous-year record of a file of year 00 is of 1999",
         ocbBlock(1).year(0).referenceDay(15).record(ocbRecord().day(360)), line("1999-12-26")},
    };
    for (const RecordCase& c : cases) {
        SCOPED_TRACE(c.name);
        CdrFolder folder;
        std::string path = folder.writeFile("a.ocb", plainFile({c.block}));
        RunResult result = runDecoder("OCB", path, folder);
        std::vector<std::string> expected;
        if (!c.expected.empty()) expected.push_back(c.expected);
        EXPECT_EQ(result.lines, expected);
        // The count is checked apart from the lines, so an empty record must neither be written
        // nor counted.
        EXPECT_EQ(result.recordsWritten, static_cast<int32_t>(expected.size()));
    }
}

// A day of the year of 0 or past its year's end, a time past 23:59:59 or a letter in
// the packed digits cannot be a real call: the record is skipped and counted.
TEST(OcbDecoder, RecordsWhoseDateOrTimeCannotBeRealAreSkippedAndCounted) {
    struct DamageCase {
        const char* name;
        OcbBlock block;
        std::string written;  // empty: skipped as invalid
    };
    // The reference day is raised in the late-day cases to keep the day in the block's own year.
    // With the default of 15, day 366 would count as a day of 2008, a leap year, and be a real
    // date, so the common-year case would not test anything.
    const DamageCase cases[] = {
        {"day 0", ocbBlock(1).referenceDay(15).record(ocbRecord().day(0)), ""},
        {"day past the year's end", ocbBlock(1).referenceDay(999).record(ocbRecord().day(400)), ""},
        {"day 366 of a common year", ocbBlock(1).year(9).referenceDay(366).record(ocbRecord().day(366)), ""},
        {"day 366 of a leap year", ocbBlock(1).year(8).referenceDay(366).record(ocbRecord().day(366)),
         line("2008-12-31")},
        {"letter in the hour", ocbBlock(1).record(ocbRecord().time(0x2A, 0x59, 0x07)), ""},
        {"letter in the second", ocbBlock(1).record(ocbRecord().time(0x23, 0x59, 0x0B)), ""},
        {"hour 24", ocbBlock(1).record(ocbRecord().time(0x24, 0x00, 0x00)), ""},
        {"minute 60", ocbBlock(1).record(ocbRecord().time(0x23, 0x60, 0x00)), ""},
        {"second 60", ocbBlock(1).record(ocbRecord().time(0x23, 0x59, 0x60)), ""},
        {"the last second of the day", ocbBlock(1).record(ocbRecord().time(0x23, 0x59, 0x59)),
         "2009-01-10,23:59:59,2345678,4521234567,60,3"},
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.name);
        CdrFolder folder;
        std::string path = folder.writeFile("a.ocb", plainFile({c.block}));
        RunResult result = runDecoder("OCB", path, folder);
        bool written = !c.written.empty();
        EXPECT_EQ(result.lines, written ? std::vector<std::string>{c.written} : std::vector<std::string>{});
        // The block has one record, so the other 47 places are null records. A damaged record is
        // counted on its own line and not among these, and the log must hold the lines in this
        // order: null, invalid, written.
        std::vector<std::string> log{"47 Null Records Skipped from OCB File " + path};
        if (!written) log.push_back("1 Invalid Records Skipped from OCB File " + path);
        // The count and the word after it have no space between them, and the line is expected for
        // a count of 0 too.
        log.push_back((written ? "1" : "0") + std::string("Records Written from OCB File ") + path);
        EXPECT_EQ(result.decoderLog, log);
    }
}

// The exact comparison of the log also shows that a count of zero null records gives no line: the
// full block logs its 48 written records only. The second file has 2 blocks with one record each,
// so 2 * 48 - 2 = 94 places are empty.
TEST(OcbDecoder, LogsEmptyRecordsAndWrittenCountWithoutSpace) {
    CdrFolder folder;
    OcbBlock full(1);
    for (int k = 0; k < kRecordsPerBlock; ++k) full.record(ocbRecord());
    std::string fullPath = folder.writeFile("full.ocb", plainFile({full}));
    std::string partPath = folder.writeFile("part.ocb", plainFile(numberedBlocks({1, 2})));

    EXPECT_EQ(runDecoder("OCB", fullPath, folder).decoderLog,
              (std::vector<std::string>{"48Records Written from OCB File " + fullPath}));
    EXPECT_EQ(runDecoder("OCB", partPath, folder).decoderLog,
              (std::vector<std::string>{"94 Null Records Skipped from OCB File " + partPath,
                                        "2Records Written from OCB File " + partPath}));
}

// A list of block numbers and the length of the run at its start that should be decoded.
struct CountCase {
    const char* name;
    std::vector<long> numbers;
    bool prefixed;
    long expectedBlocks;
};

TEST(OcbDecoder, DecodesOnlyTheBlocksWhoseNumbersRunOn) {
    // A block belongs to the run when its number follows the one before it, where 999999 may be
    // followed by 0 or by 1. For 7, 9, 10, 11 the run ends after the first block, although the
    // later three follow each other. The cases mix short and long files, both layouts and breaks
    // at the end and in the middle, so that a quick way of finding the end is held to the same
    // count.
    const CountCase cases[] = {
        {"30 blocks numbered 500 to 529", numbersFrom(500, 30), false, 30},
        {"blocks 20 to 29 with unrelated numbers", numbersFrom(500, 20) + numbersFrom(9000, 10), false, 20},
        {"prefixed file with trailing junk blocks", numbersFrom(100, 40) + numbersFrom(7, 5), true, 40},
        {"1000 blocks and 3 junk blocks", numbersFrom(0, 1000) + numbersFrom(50, 3), false, 1000},
        {"one block", {42}, false, 1},
        {"small file counted exactly", {7, 8, 9}, false, 3},
        {"small file with trailing junk", {7, 8, 9, 50, 51}, false, 3},
        {"small prefixed file", {7, 8, 9, 10, 11, 12}, true, 6},
        {"small file broken after the first block", {7, 9, 10, 11}, false, 1},
        {"numbers wrap from 999999 to 0", {999998, 999999, 0, 1}, false, 4},
        {"numbers wrap from 999999 to 1", {999998, 999999, 1, 2}, false, 4},
        {"large file wrapping to 0", numbersFrom(999990, 25), false, 25},
        {"large file wrapping to 1", numbersFrom(999990, 10) + numbersFrom(1, 15), false, 25},
        // The block after a 0 is checked like any other, so junk after a wrap is not decoded.
        {"junk block right after a wrap to 0", numbersFrom(999976, 25) + std::vector<long>{777}, false, 25},
        // Later blocks that run on again after a damaged one are not part of the run.
        {"damaged block in the middle ends the count",
         numbersFrom(0, 100) + std::vector<long>{777} + numbersFrom(101, 899), false, 100},
        {"prefixed, damaged block in the middle", numbersFrom(0, 600) + numbersFrom(40, 1) + numbersFrom(601, 400),
         true, 600},
        // Sizes where a halving search from half the file ends more than 11 blocks short.
        {"4095 blocks filling the file", blocksAndJunk(4095, 0), false, 4095},
        {"4095 blocks and 2 junk blocks", blocksAndJunk(4095, 2), false, 4095},
        {"prefixed, 4095 blocks and 3 junk blocks", blocksAndJunk(4095, 3), true, 4095},
        {"8191 blocks filling the file", blocksAndJunk(8191, 0), false, 8191},
        {"8190 blocks and 1 junk block", blocksAndJunk(8190, 1), false, 8190},
        {"prefixed, 8191 blocks and 2 junk blocks", blocksAndJunk(8191, 2), true, 8191},
        {"12223 blocks filling the file", blocksAndJunk(12223, 0), false, 12223},
        {"12223 blocks and 3 junk blocks", blocksAndJunk(12223, 3), false, 12223},
        {"prefixed, 12223 blocks and 1 junk block", blocksAndJunk(12223, 1), true, 12223},
    };
    for (const CountCase& c : cases) {
        SCOPED_TRACE(c.name);
        CdrFolder folder;
        std::vector<OcbBlock> blocks = numberedBlocks(c.numbers);
        std::string path = folder.writeFile("a.ocb", c.prefixed ? prefixedFile(blocks) : plainFile(blocks));
        RunResult result = runDecoder("OCB", path, folder);
        EXPECT_EQ(result.lines.size(), static_cast<std::size_t>(c.expectedBlocks));
        if (!result.lines.empty()) {
            // The right count of lines could still come from the wrong blocks; the index in the
            // last calling number shows that the run ended at the expected block.
            EXPECT_EQ(result.lines.back(), line("2009-01-10", std::to_string(1000 + c.expectedBlocks - 1)));
        }
        // Each block holds one call: those of the blocks after the break are set aside,
        // in their order, each at its place in the file.
        const std::size_t after = c.numbers.size() - static_cast<std::size_t>(c.expectedBlocks);
        auto store = setAsideLines(folder);
        // Stops the test here on a mismatch, because the checks below read the first and last
        // entries.
        ASSERT_EQ(store.size(), after);
        if (after > 0) {
            // The line about the set-aside records comes directly before the count of written
            // records, which closes the log of the file.
            EXPECT_EQ(result.decoderLog[result.decoderLog.size() - 2],
                      std::to_string(after) + " Records after a Block Number Break Set Aside from OCB File " + path);
            // The zero-based offset of the first record after the run: start of the first block,
            // plus the whole blocks decoded, plus the 32-byte block header. For 7, 8, 9, 50, 51 in
            // a plain file it is 3 * 2048 + 32 = 6176; for the prefixed file with a run of 40 it
            // is 928 + 40 * 2052 + 32 = 83040.
            const std::size_t firstOffset =
                (c.prefixed ? 928 : 0) + (c.prefixed ? 2052 : 2048) * static_cast<std::size_t>(c.expectedBlocks) + 32;
            EXPECT_EQ(store[0][1], std::to_string(firstOffset));
            EXPECT_EQ(store[0][3], "after-block-break");
            EXPECT_EQ(store.back()[2], "OCB");
        }
    }
}

// Every small file of 1 to 300 blocks followed by 0 to 3 junk blocks, in both layouts,
// one run per layout and junk count: each file's log line gives its count.
TEST(OcbDecoder, CountsEverySmallFileExactly) {
    for (bool prefixed : {false, true}) {
        // The two layouts and four junk counts make eight runs of 300 files each. Putting the
        // files into one run gives a log line for each without starting a run per file.
        for (int junk = 0; junk <= 3; ++junk) {
            SCOPED_TRACE(std::string(prefixed ? "prefixed" : "plain") + ", junk blocks: " + std::to_string(junk));
            CdrFolder folder;
            std::vector<ExtractionFile> files;
            std::vector<std::string> expected;
            for (int count = 1; count <= 300; ++count) {
                std::vector<OcbBlock> blocks = numberedBlocks(blocksAndJunk(count, junk));
                std::string path = folder.writeFile("f" + std::to_string(count) + ".ocb",
                                                    prefixed ? prefixedFile(blocks) : plainFile(blocks));
                files.push_back({path, "OCB"});
                // The expected lines are collected in the order of the files, so the comparison
                // also checks that the files are decoded in that order.
                expected.push_back(std::to_string(count) + "Records Written from OCB File " + path);
            }
            DecoderMemory memory;
            RunResult result = runFiles(files, optionsIn(folder), memory);
            std::vector<std::string> written;
            // The log also holds lines for null and set-aside records; only the lines with the
            // written counts are kept for the comparison.
            std::copy_if(
                result.decoderLog.begin(), result.decoderLog.end(), std::back_inserter(written),
                [](const std::string& text) { return text.find("Records Written from") != std::string::npos; });
            EXPECT_EQ(written, expected);
        }
    }
}

// Raw file bytes and the count of lines that can still be read from them.
struct MalformedCase {
    const char* name;
    Bytes file;
    std::size_t expectedLines;
};

TEST(OcbDecoder, SurvivesDamagedFiles) {
    Bytes truncated = plainFile(numberedBlocks({1}));
    // Its number is 2 so that it follows block 1; otherwise the run would end before the cut block
    // and the case would not reach the cut.
    OcbBlock three(2);
    for (int k = 0; k < 3; ++k) three.record(ocbRecord());
    truncated += three.bytes();
    // Keeps the first block, then the second header, two whole records and 41 of the 42 bytes of
    // the third. With the one record of the first block this leaves 1 + 2 = 3 lines.
    truncated.resize(2048 + 32 + 2 * 42 + 41);
    Bytes headerOnly = ocbBlock(1).bytes();
    headerOnly.resize(32);
    // The two bad block numbers differ by place. In the third block, a number that is not decimal
    // cannot follow 2, so the run ends with two lines. In the first block, 1F FF FF reads as 1,
    // the digits before the first filler, so block 2 follows it and both are decoded.
    const MalformedCase cases[] = {
        {"empty file", {}, 0},
        {"file shorter than a block header", bytes({0xC6, 0xC4, 0x00, 0x00, 0x01, 0x09}), 0},
        {"header without any record", headerOnly, 0},
        {"last block cut inside its third record keeps two", truncated, 3},
        {"block number that is not packed decimal ends the run",
         plainFile({ocbBlock(1).record(ocbRecord()), ocbBlock(2).record(ocbRecord()),
                    ocbBlock(0).rawNumber(bytes({0x0A, 0x00, 0x03})).record(ocbRecord())}),
         2},
        {"first block number that is not packed decimal reads as its leading digits",
         plainFile(
             {ocbBlock(0).rawNumber(bytes({0x1F, 0xFF, 0xFF})).record(ocbRecord()), ocbBlock(2).record(ocbRecord())}),
         2},
    };
    for (const MalformedCase& c : cases) {
        SCOPED_TRACE(c.name);
        CdrFolder folder;
        std::string path = folder.writeFile("a.ocb", c.file);
        RunResult result = runDecoder("OCB", path, folder);
        EXPECT_EQ(result.lines.size(), c.expectedLines);
        ASSERT_FALSE(result.decoderLog.empty());
        // Even a file that gives nothing must end its log with a written count, here "0Records
        // Written".
        EXPECT_EQ(result.decoderLog.back(), std::to_string(c.expectedLines) + "Records Written from OCB File " + path);
        EXPECT_TRUE(result.messages.empty());
    }
}

// Fixes the positions of the prefixed layout. The first record is at 924 + 4 + 32 + 1 = 961 and
// the second block header at 924 + 4 + 2048 + 4 + 1 = 2981.
TEST(OcbDecoder, PrefixedFileReadsFirstRecordAt961AndSecondHeaderAt2981) {
    CdrFolder folder;
    Bytes file = prefixedFile({ocbBlock(5).record(ocbRecord().kind(0x20).calling("111")),
                               ocbBlock(6).record(ocbRecord().kind(0x20).calling("222"))});
    // These three checks are about the file the test built and not about the decoder; if the
    // helpers put the bytes elsewhere, the lines below would prove nothing about the positions.
    ASSERT_EQ(file[961 - 1], 0x20);
    ASSERT_EQ(file[2981 - 1], 0xC6);
    ASSERT_EQ(file[2982 - 1], 0xC4);
    std::string path = folder.writeFile("a.ocb", file);
    EXPECT_EQ(runDecoder("OCB", path, folder).lines,
              (std::vector<std::string>{line("2009-01-10", "111"), line("2009-01-10", "222")}));
}

TEST(OcbDecoder, ProgressAdvancesOnEverySecondOf150Blocks) {
    CdrFolder folder;
    std::string path = folder.writeFile("a.ocb", plainFile(numberedBlocks(numbersFrom(1, 150))));
    RunResult result = runDecoder("OCB", path, folder);
    ASSERT_EQ(result.lines.size(), 150u);
    // The whole sequence is compared, so a repeated or missing value fails too. It starts at 0,
    // rises by one for every two blocks, up to 75 for 150, then jumps to 100 and returns to 0.
    std::vector<int> expected{0};
    for (int value = 1; value <= 75; ++value) expected.push_back(value);
    expected.push_back(100);
    expected.push_back(0);
    EXPECT_EQ(result.view.progress, expected);
}

TEST(OcbDecoder, StopEndsTheFileAfterTheCurrentBlock) {
    CdrFolder folder;
    std::string path = folder.writeFile("a.ocb", plainFile(numberedBlocks(numbersFrom(1, 12))));
    DecoderMemory memory;
    // The 2 as last argument ends the run after two of the twelve blocks. Those two still get
    // their normal counts, 2 written and 2 * 48 - 2 = 94 null, and the message about the stop
    // comes after them. The ten blocks left over are not logged as set aside.
    RunResult result = runFiles({{path, "OCB"}}, optionsIn(folder), memory, 2);
    EXPECT_EQ(result.lines.size(), 2u);
    EXPECT_EQ(result.recordsWritten, 2);
    EXPECT_EQ(result.decoderLog,
              (std::vector<std::string>{"94 Null Records Skipped from OCB File " + path,
                                        "2Records Written from OCB File " + path, "Oven Stopped by User"}));
}

// A prefixed file whose first block lost its marker; C6 C4 in its file header at 33-34
// still types it OCB.
Bytes unmarkedFile() {
    Bytes file = prefixedFile({ocbBlock(1).withoutMarker().record(ocbRecord().calling("333"))});
    // The block itself has no marker, so these two bytes in the otherwise zero file header are the
    // only ones by which the file can be recognized.
    put(file, 33, bytes({0xC6, 0xC4}));
    return file;
}

// Looks for one exact line anywhere in the output, for the cases where an unmarked file is read in
// the wrong layout and only the absence of its real call is certain.
bool hasLine(const RunResult& result, const std::string& wanted) {
    return std::find(result.lines.begin(), result.lines.end(), wanted) != result.lines.end();
}

TEST(OcbDecoder, FileWithoutMarkerKeepsTheLayoutOfTheLastMarkedFile) {
    CdrFolder folder;
    std::string prefixed = folder.writeFile("prefixed.ocb", prefixedFile({ocbBlock(1).record(ocbRecord())}));
    std::string plain = folder.writeFile("plain.ocb", plainFile({ocbBlock(1).record(ocbRecord())}));
    std::string unmarked = folder.writeFile("unmarked.ocb", unmarkedFile());
    // If the file were not recognized as OCB, the rest would test something other than the choice
    // of layout.
    ASSERT_EQ(detectFileType(unmarked), "OCB");
    const std::vector<std::string> prefixedLines{line("2009-01-10"), line("2009-01-10", "333")};

    // Shared by the next three runs on purpose: it carries the layout from file to file and from
    // run to run, so their order matters.
    DecoderMemory memory;
    RunResult first = runFiles({{prefixed, "OCB"}, {unmarked, "OCB"}}, optionsIn(folder), memory);
    EXPECT_EQ(first.lines, prefixedLines);
    EXPECT_EQ(memory.ocbLayout, OcbLayout::Prefixed);

    // The unmarked file is alone in this run, so the prefixed layout can only come from the memory
    // the run before left behind.
    RunResult nextRun = runFiles({{unmarked, "OCB"}}, optionsIn(folder), memory);
    EXPECT_EQ(nextRun.lines, (std::vector<std::string>{line("2009-01-10", "333")}));

    // The plain file changes the remembered layout, and the unmarked file after it is then read as
    // plain. Its call with 333 is at a place that layout does not look at, so it must not appear.
    RunResult afterPlain = runFiles({{plain, "OCB"}, {unmarked, "OCB"}}, optionsIn(folder), memory);
    EXPECT_EQ(memory.ocbLayout, OcbLayout::Plain);
    ASSERT_FALSE(afterPlain.lines.empty());
    EXPECT_EQ(afterPlain.lines.front(), line("2009-01-10"));
    EXPECT_FALSE(hasLine(afterPlain, line("2009-01-10", "333")));

    // With no marked file before it, a new memory gives no hint of the prefixed layout, so the
    // call is not found either.
    DecoderMemory fresh;
    EXPECT_FALSE(hasLine(runFiles({{unmarked, "OCB"}}, optionsIn(folder), fresh), line("2009-01-10", "333")));
}

}  // namespace
}  // namespace tevra::test
