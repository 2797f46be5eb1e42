// OCB files are a sequence of 2048-byte blocks: a 32-byte header marked C6 C4 with a
// running block number, then 48 records of 42 bytes in packed decimal. Some files
// carry a 924-byte file header and a 4-byte prefix before every block.

#include "core/rounding.h"
#include "extraction/block_reader.h"
#include "extraction/decode_helpers.h"
#include "extraction/decoders/decoders.h"
#include "extraction/decoders/filler_digits.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace tevra {

namespace {

constexpr std::size_t kHeaderSize = 32;
constexpr std::size_t kRecordSize = 42;
constexpr std::size_t kRecordsPerBlock = 48;
constexpr long kLastBlockNumber = 999999;

// Where block 0's header starts and how far apart the headers lie.
struct OcbGeometry {
    std::size_t base;
    std::size_t stride;
};

OcbGeometry geometryOf(OcbLayout layout) {
    return layout == OcbLayout::Plain ? OcbGeometry{0, 2048} : OcbGeometry{928, 2052};
}

bool hasMarkerAt(BlockReader& file, std::size_t pos) { return file.at(pos) == 0xC6 && file.at(pos + 1) == 0xC4; }

// The marker at the start gives the plain layout, the one after the file header the
// prefixed layout; a file with neither keeps the layout of the last marked file, since
// files of one exchange come in a row and only some of them show the marker.
OcbLayout chooseLayout(BlockReader& file, DecoderMemory& memory) {
    if (hasMarkerAt(file, 1))
        memory.ocbLayout = OcbLayout::Plain;
    else if (hasMarkerAt(file, 929))
        memory.ocbLayout = OcbLayout::Prefixed;
    return memory.ocbLayout;
}

// Hexadecimal digits with the F fillers left out.
constexpr FillerFreeTable kHexWithoutFillers = makeFillerFreeTable("0123456789ABCDE");

char* putDigitsWithoutFillers(char* out, const unsigned char* bytes, std::size_t count) {
    return putFillerFreeDigits(out, kHexWithoutFillers, bytes, count);
}

// Block numbers rise by 1 and follow 999999 with 0; exchanges that restart at 1 are
// accepted too, so a file whose numbering wraps inside it is counted whole either way.
bool followsInSequence(long previous, long number) {
    if (previous == kLastBlockNumber) return number == 0 || number == 1;
    return number == previous + 1;
}

class OcbFile {
public:
    OcbFile(BlockReader& file, OcbLayout layout) : file_(file), geometry_(geometryOf(layout)) {}

    // The header of block `block`, or nullptr when the header does not lie wholly in the file.
    const unsigned char* header(std::size_t block) {
        std::size_t offset = geometry_.base + geometry_.stride * block;
        if (offset > file_.size() || file_.size() - offset < kHeaderSize) return nullptr;
        return file_.bytes(offset, kHeaderSize);
    }
    // A block past the end of the file has no number.
    std::optional<long> blockNumber(std::size_t block) {
        const unsigned char* h = header(block);
        if (!h) return std::nullopt;
        return packedDecimalValue(h, 3, 3);
    }
    // Record `k` of block `block`, or nullptr when it does not lie wholly in the file (the
    // last block of a truncated file keeps the records it still has).
    const unsigned char* record(std::size_t block, std::size_t k) {
        std::size_t offset = recordOffset(block, k);
        if (offset > file_.size() || file_.size() - offset < kRecordSize) return nullptr;
        return file_.bytes(offset, kRecordSize);
    }
    std::size_t recordOffset(std::size_t block, std::size_t k) const {
        return geometry_.base + geometry_.stride * block + kHeaderSize + kRecordSize * k;
    }

private:
    BlockReader& file_;
    OcbGeometry geometry_;
};

struct FileHeader {
    int year;  // four digits, 2000 + the two-digit year of the first block
    long referenceDay;
};

// A file may end with blocks that are not part of the data, and a damaged block may lie
// among them. The count is exact: every block from block 0 whose number follows the one
// before, up to the first break or the first block whose header is not wholly in the
// file. One 3-byte number per block is read, little next to decoding its 48 records.
long countBlocks(OcbFile& file) {
    std::optional<long> previous = file.blockNumber(0);
    long count = 0;
    while (previous) {
        ++count;
        std::optional<long> number = file.blockNumber(static_cast<std::size_t>(count));
        if (!number || !followsInSequence(*previous, *number)) break;
        previous = number;
    }
    return count;
}

FileHeader readFileHeader(OcbFile& file) {
    const unsigned char* h = file.header(0);
    return FileHeader{2000 + static_cast<int>(packedDecimalValue(h, 6, 1)),
                      static_cast<long>(packedDecimalValue(h, 7, 2))};
}

class OcbRecordWriter {
public:
    OcbRecordWriter(ExtractionRun& run, const FileHeader& head)
        : run_(run), head_(head), daysInYear_{daysInYear(head.year), daysInYear(head.year - 1)} {}

    enum class Outcome { Written, Empty, Invalid };

    // Writes the record unless its called number is empty or its date or time cannot
    // be real.
    Outcome write(const unsigned char* record) {
        std::array<char, 18> called;
        std::size_t calledLength =
            static_cast<std::size_t>(putDigitsWithoutFillers(called.data(), record + 18, 9) - called.data());
        if (isEmptyCalled(calledLength)) return Outcome::Empty;
        if (!isPackedDecimal(record, 4, 5)) return Outcome::Invalid;
        long dayOfYear = packedByteValue(record[3]) * 100 + packedByteValue(record[4]);
        if (!hasRealDateTime(record, dayOfYear)) return Outcome::Invalid;
        char* line = run_.beginRecord(kLongestLine);
        char* p = putDate(line, dayOfYear);
        *p++ = ',';
        p = putHexDigits(p, record, 6, 1);
        *p++ = ':';
        p = putHexDigits(p, record, 7, 1);
        *p++ = ':';
        p = putHexDigits(p, record, 8, 1);
        *p++ = ',';
        bool lateCallingNumber = record[0] == 0x30 || record[0] == 0x10;
        p = putDigitsWithoutFillers(p, record + (lateCallingNumber ? 13 : 8), 5);
        *p++ = ',';
        // The whole buffer is copied (the room asked for holds it) and only its digits kept.
        std::copy(called.begin(), called.end(), p);
        p += calledLength;
        *p++ = ',';
        p = putDecimal(p, bigEndianValue(record, 31, 2));
        *p++ = ',';
        p = putDecimal(p, bigEndianValue(record, 33, 3));
        run_.endRecord(p);
        return Outcome::Written;
    }

    // A record without a called number is an empty one, no call.
    static bool isEmpty(const unsigned char* record) {
        std::array<char, 18> called;
        return isEmptyCalled(
            static_cast<std::size_t>(putDigitsWithoutFillers(called.data(), record + 18, 9) - called.data()));
    }

private:
    static bool isEmptyCalled(std::size_t calledLength) { return calledLength == 0 || calledLength == 18; }
    static bool inYearBefore(const FileHeader& head, long dayOfYear) { return head.referenceDay < dayOfYear; }
    int yearOf(long dayOfYear) const { return head_.year - (inYearBefore(head_, dayOfYear) ? 1 : 0); }

    // The day of the year (positions 4-5) and the time HHMMSS (6-8) are packed decimal
    // (checked before, isPackedDecimal). A letter nibble, a day of 0 or past its year's
    // end, or a time past 23:59:59 cannot be a real call: such a record is skipped and
    // counted.
    bool hasRealDateTime(const unsigned char* record, long dayOfYear) const {
        return dayOfYear >= 1 && dayOfYear <= daysInYear_[inYearBefore(head_, dayOfYear) ? 1 : 0] && record[5] < 0x24 &&
               record[6] < 0x60 && record[7] < 0x60;
    }

    // Records carry no year: a day later than the file's reference day is from the year
    // before (so the year before 2000 is written as 1999, not as "20" and -1). The day
    // is one of 1 to 366 (hasRealDateTime).
    char* putDate(char* out, long dayOfYear) {
        bool previousYear = inYearBefore(head_, dayOfYear);
        int year = yearOf(dayOfYear);
        DateText& date = dates_[previousYear ? 1 : 0][static_cast<std::size_t>(dayOfYear)];
        if (date[0] == 0) formatDate(date, year, dayOfYear);
        return std::copy(date.begin(), date.end(), out);
    }

    // Years 1999 to 2099: always YYYY-MM-DD.
    using DateText = std::array<char, 10>;
    static void formatDate(DateText& text, int year, long dayOfYear) {
        MonthDay date = dayOfYearDate(year, static_cast<int>(dayOfYear));
        char* p = putDecimal(text.data(), static_cast<uint64_t>(year));
        *p++ = '-';
        p = putTwoDigits(p, static_cast<unsigned>(date.month));
        *p++ = '-';
        putTwoDigits(p, static_cast<unsigned>(date.day));
    }

    // Date 10, time 8, calling 10, called 17, duration 5, units 8 and 5 commas.
    static constexpr std::size_t kLongestLine = 63;

    ExtractionRun& run_;
    const FileHeader& head_;
    int daysInYear_[2];  // of the file year and of the year before
    // The dates of days 0 to 366 of the file year and of the year before, made when first met.
    static constexpr std::size_t kKnownDays = 367;
    std::array<std::array<DateText, kKnownDays>, 2> dates_{};
};

struct OcbCounts {
    int64_t written = 0;
    int64_t empty = 0;
    int64_t invalid = 0;
    int64_t afterBreak = 0;
};

void decodeBlock(OcbFile& file, std::size_t block, OcbRecordWriter& writer, ExtractionRun& run, OcbCounts& counts) {
    for (std::size_t k = 0; k < kRecordsPerBlock; ++k) {
        const unsigned char* record = file.record(block, k);
        if (!record) return;
        switch (writer.write(record)) {
        case OcbRecordWriter::Outcome::Written:
            ++counts.written;
            break;
        case OcbRecordWriter::Outcome::Empty:
            ++counts.empty;
            break;
        case OcbRecordWriter::Outcome::Invalid:
            ++counts.invalid;
            run.setAside("impossible-date-time", file.recordOffset(block, k), record, kRecordSize);
            break;
        }
    }
}

// The blocks after the last one in the numbers' sequence are not the file's data, but
// what they hold is kept: each record that is not empty goes into the store.
void setAsideBlocksAfter(OcbFile& file, std::size_t firstBlock, ExtractionRun& run, OcbCounts& counts) {
    for (std::size_t block = firstBlock; file.record(block, 0) && !run.stopRequested(); ++block) {
        for (std::size_t k = 0; k < kRecordsPerBlock; ++k) {
            const unsigned char* record = file.record(block, k);
            if (!record) return;
            if (OcbRecordWriter::isEmpty(record)) continue;
            ++counts.afterBreak;
            run.setAside("after-block-break", file.recordOffset(block, k), record, kRecordSize);
        }
        run.pumpEvents();
    }
}

void logFileEnd(ExtractionRun& run, const std::string& path, const OcbCounts& counts) {
    run.writeCountLines({{counts.empty, " Null Records Skipped from OCB File " + path},
                         {counts.invalid, " Invalid Records Skipped from OCB File " + path},
                         {counts.afterBreak, " Records after a Block Number Break Set Aside from OCB File " + path},
                         {counts.written, "Records Written from OCB File " + path, true}});
}

}  // namespace

void decodeOcbFile(const std::string& path, ExtractionRun& run) {
    BlockReader reader(path);
    OcbFile file(reader, chooseLayout(reader, run.memory()));
    OcbCounts counts;
    // A file too short for one block header has no blocks.
    if (file.header(0)) {
        FileHeader head = readFileHeader(file);
        long blockCount = countBlocks(file);
        long maximum = run.progressMaximum();
        long progressStep = static_cast<long>(progressDivisor(
            static_cast<uint64_t>(blockCount), static_cast<uint64_t>(maximum), ProgressRounding::HalfEven));
        OcbRecordWriter writer(run, head);
        for (long i = 0; i < blockCount && !run.stopRequested(); ++i) {
            decodeBlock(file, static_cast<std::size_t>(i), writer, run, counts);
            run.pumpEvents();
            if (run.progressValue() < maximum && i % progressStep == 0) run.setProgressValue(run.progressValue() + 1);
        }
        setAsideBlocksAfter(file, static_cast<std::size_t>(blockCount), run, counts);
    }
    run.setProgressValue(run.progressMaximum());
    run.addWritten(static_cast<int32_t>(counts.written));
    logFileEnd(run, path, counts);
}

}  // namespace tevra
