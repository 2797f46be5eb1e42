#include "extraction/decoders/decoders.h"

#include "core/rounding.h"
#include "extraction/block_reader.h"
#include "extraction/decode_helpers.h"
#include "extraction/decoders/text_columns.h"
#include "platform/program.h"

#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tevra {

namespace {

// 5ESS files are 2000-character blocks of 15 fixed text records of 127 characters; the
// 95 characters after the fifteenth record are spare.
constexpr std::size_t kBlockSize = 2000;
constexpr std::size_t kRecordSize = 127;
constexpr std::size_t kRecordsPerBlock = 15;
// Year, month and day in columns 44 to 49, the time of day in 50 to 55.
constexpr DateTimeColumns kWhen{44, 46, 48, 50, 52, 54};

// Date and time 18, calling 10, called 24, two numbers and five commas.
constexpr std::size_t kLongestLine = 18 + 10 + 24 + 2 * kLongestNumber + 5;

// Writes the record's line. The date, time and numbers are copied as they stand, so a
// record whose copied characters hold a comma, a line end or a backslash is damaged: it
// would split the line or its fields, so it is not written (false) but counted.
// The copied columns are 10 to 55 in one piece (numbers, date, time), checked at once.
bool writeLine(ExtractionRun& run, std::string_view record) {
    if (holdsLineBreaker(columnText(record, 10, 46))) return false;
    std::string_view calling = trimSpaces(columnText(record, 10, 10));
    std::string_view called = trimSpaces(columnText(record, 20, 24));
    char* p = putDateTime(run.beginRecord(kLongestLine), record, kWhen);
    *p++ = ',';
    p = putText(p, calling);
    *p++ = ',';
    p = putText(p, called);
    *p++ = ',';
    p = putHhmmssSeconds(p, columnText(record, 56, 6));
    *p++ = ',';
    p = putColumnNumber(p, columnText(record, 63, 6));
    run.endRecord(p);
    return true;
}

// writeLine from whole words; every read lies inside the 127 characters of the record.
bool writeLineByWords(ExtractionRun& run, const char* record) {
    if (words::Column<46>(record + 9).holdsLineBreaker()) return false;
    // Three words more than the longest line, for the whole-word copies.
    char* p = words::putDateTime(run.beginRecord(kLongestLine + 24), record + 43, record + 49);
    *p++ = ',';
    p = words::Column<10>(record + 9).putTrimmed(p);
    *p++ = ',';
    p = words::Column<24>(record + 19).putTrimmed(p);
    *p++ = ',';
    p = words::putSixHhmmssSeconds(p, record + 55);
    *p++ = ',';
    p = words::putSixColumnNumber(p, record + 62);
    run.endRecord(p);
    return true;
}
static_assert(19 + 23 + 24 <= kRecordSize && 62 + 8 <= kRecordSize, "the words read lie in the record");

struct FiveEssCounts {
    int written = 0;
    int invalid = 0;
    int notDigits = 0;
};

// One record: written, or set aside and counted. A comma, line end or backslash in the
// copied columns comes first, as it always has; then a date or time not in digits.
void decodeRecord(ExtractionRun& run, std::string_view record, uint64_t offset, FiveEssCounts& counts) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(record.data());
    if (!dateTimeAreDigits(record, kWhen) && !holdsLineBreaker(columnText(record, 10, 46))) {
        ++counts.notDigits;
        run.setAside("date-not-digits", offset, bytes, record.size());
    } else if (words::kUsable ? writeLineByWords(run, record.data()) : writeLine(run, record)) {
        ++counts.written;
    } else {
        ++counts.invalid;
        run.setAside("line-breaking-byte", offset, bytes, record.size());
    }
}

FiveEssCounts decodeRecords(const std::string& path, ExtractionRun& run) {
    BlockReader file(path);
    std::size_t size = file.size();
    // The file length over the progress maximum, a half going to the even neighbour.
    std::size_t divisor =
        progressDivisor(size, static_cast<std::size_t>(run.progressMaximum()), ProgressRounding::HalfEven);
    auto holdsRecordAt = [size](std::size_t position) { return position + kRecordSize - 1 <= size; };
    FiveEssCounts counts;
    for (std::size_t blockPosition = 1;;) {
        std::size_t length = std::min(kBlockSize, size - (blockPosition - 1));
        std::string_view block(reinterpret_cast<const char*>(file.bytes(blockPosition - 1, length)), length);
        for (std::size_t k = 0; k < kRecordsPerBlock && holdsRecordAt(blockPosition + kRecordSize * k); ++k) {
            decodeRecord(run, block.substr(kRecordSize * k, kRecordSize), blockPosition - 1 + kRecordSize * k, counts);
        }
        blockPosition += kBlockSize;
        if (run.progressValue() < run.progressMaximum())
            run.setProgressValue(static_cast<int>(blockPosition / divisor));
        run.pumpEvents();
        if (run.stopRequested() || !holdsRecordAt(blockPosition)) break;
    }
    return counts;
}

}  // namespace

void decode5essFile(const std::string& path, ExtractionRun& run) {
    FiveEssCounts counts;
    try {
        counts = decodeRecords(path, run);
    } catch (const std::exception& error) {
        run.reportFileError(error);
        run.setProgressValue(0);
        return;
    }
    run.setProgressValue(run.progressMaximum());
    run.addWritten(counts.written);
    run.writeCountLines({{counts.invalid, "\tInvalid Records Skipped from 5ESS File " + path},
                         {counts.notDigits, "\tRecords with Dates Not in Digits Set Aside from 5ESS File " + path},
                         {counts.written, "\tRecords Written from 5ESS File " + path, true}});
}

}  // namespace tevra
