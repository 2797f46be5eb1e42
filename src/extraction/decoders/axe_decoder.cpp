#include "extraction/decoders/decoders.h"

#include "core/rounding.h"
#include "extraction/block_reader.h"
#include "extraction/decode_helpers.h"
#include "extraction/decoders/text_columns.h"
#include "platform/program.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tevra {

namespace {

// AXE files are 2048-character blocks of text records, each record beginning with its
// own length in three digits.
constexpr std::size_t kBlockSize = 2048;

// Where the fields of a record stand; the first record of a file decides the layout.
struct AxeColumns {
    std::size_t calling, called;
    DateTimeColumns when;
    std::size_t duration, units;
    bool durationIsHhmmss;

    // The characters a record must hold for every column of the layout to be in it.
    constexpr std::size_t end() const {
        return std::max({calling + 14, called + 14, when.year + 5, when.hour + 5, duration + 5, units + 5});
    }
    // The bytes from the record's start that the word by word path reads: the trimmed
    // numbers are copied in two words from their first character.
    constexpr std::size_t wordsEnd() const {
        return std::max({calling + 30, called + 30, when.year + 8, when.hour + 8, duration + 8, units + 8});
    }
};

constexpr AxeColumns layoutA(std::size_t s) {
    return {18 + s, 34 + s, {71 + s, 73 + s, 75 + s, 50 + s, 52 + s, 54 + s}, 56 + s, 62 + s, false};
}

constexpr AxeColumns kLayoutB{18, 37, {87, 89, 91, 66, 68, 70}, 72, 78, true};

AxeColumns chooseLayout(std::string_view firstRecord) {
    if (trimSpaces(columnText(firstRecord, 35, 3)).empty()) return kLayoutB;
    if (trimSpaces(columnText(firstRecord, 19, 16)).size() == 16) return layoutA(0);
    return layoutA(1);
}

// Exchanges pad the called number with one "F"; only that one is dropped.
std::string_view withoutTrailingF(std::string_view number) {
    if (!number.empty() && number.back() == 'F') number.remove_suffix(1);
    return number;
}

// Date and time 18, calling and called 15 each, two numbers and five commas.
constexpr std::size_t kLongestLine = 18 + 2 * 15 + 2 * kLongestNumber + 5;

// Writes the record's line. The date, time and numbers are copied as they stand, so a
// record whose copied characters hold a comma, a line end or a backslash is damaged: it
// would split the line or its fields, so it is not written (false) but counted.
bool writeLine(ExtractionRun& run, std::string_view record, const AxeColumns& c) {
    std::string_view calling = columnText(record, c.calling, 15);
    std::string_view called = columnText(record, c.called, 15);
    if (holdsLineBreaker(calling) || holdsLineBreaker(called) || dateTimeBreaksLine(record, c.when)) return false;
    calling = trimSpaces(calling);
    called = withoutTrailingF(trimSpaces(called));
    char* p = putDateTime(run.beginRecord(kLongestLine), record, c.when);
    *p++ = ',';
    p = putText(p, calling);
    *p++ = ',';
    p = putText(p, called);
    *p++ = ',';
    std::string_view duration = columnText(record, c.duration, 6);
    p = c.durationIsHhmmss ? putHhmmssSeconds(p, duration) : putColumnNumber(p, duration);
    *p++ = ',';
    p = putColumnNumber(p, columnText(record, c.units, 6));
    run.endRecord(p);
    return true;
}

// writeLine for a record that holds every column, with at least wordsEnd() readable
// bytes from its start: the same line, built from whole words.
bool writeLineByWords(ExtractionRun& run, const char* record, const AxeColumns& c) {
    words::Column<15> calling(record + c.calling - 1);
    words::Column<15> called(record + c.called - 1);
    const char* date = record + c.when.year - 1;
    const char* time = record + c.when.hour - 1;
    if (calling.holdsLineBreaker() || called.holdsLineBreaker() || words::sixHoldLineBreaker(date) ||
        words::sixHoldLineBreaker(time))
        return false;
    // Two words more than the longest line, for the whole-word copies.
    char* p = words::putDateTime(run.beginRecord(kLongestLine + 16), date, time);
    *p++ = ',';
    p = calling.putTrimmed(p);
    *p++ = ',';
    p = called.putTrimmed(p, true);
    *p++ = ',';
    const char* duration = record + c.duration - 1;
    p = c.durationIsHhmmss ? words::putSixHhmmssSeconds(p, duration) : words::putSixColumnNumber(p, duration);
    *p++ = ',';
    p = words::putSixColumnNumber(p, record + c.units - 1);
    run.endRecord(p);
    return true;
}

// The length of the record at block position p; 0 ends the records of the block.
std::size_t recordLength(std::string_view block, std::size_t p, std::size_t filePosition, const std::string& path) {
    std::string_view digits = columnText(block, p, 3);
    uint64_t whole;
    if (wholeNumberOf(digits, whole)) return static_cast<std::size_t>(whole);
    double length = leadingNumber(digits);
    // A negative length is damage the layout has no answer for, and so is a fraction
    // ("1.5"): no record can be that long, so the file is given up with its position
    // named rather than guessing where the next record starts. Characters without digits
    // ("  -", NULs, blanks) read as 0 and end the block, as an unreadable length does.
    if (length < 0 || length != static_cast<double>(static_cast<int64_t>(length))) {
        std::string value;
        appendNumber(value, length);
        throw std::runtime_error("Record length " + value + " at position " + std::to_string(filePosition) +
                                 " of AXE file " + path + " is not a valid length");
    }
    return static_cast<std::size_t>(length);
}

class AxeFileDecoder {
public:
    AxeFileDecoder(const std::string& path, ExtractionRun& run) : path_(path), run_(run) {}

    struct Counts {
        int written = 0;
        int invalid = 0;
        int notDigits = 0;
    };

    Counts decode() {
        BlockReader file(path_);
        std::size_t size = file.size();
        std::size_t divisor = progressDivisor(size, 100, ProgressRounding::Down);
        run_.setProgressValue(0);
        for (std::size_t blockPosition = 1; blockPosition <= size;) {
            std::size_t length = std::min(kBlockSize, size - (blockPosition - 1));
            const unsigned char* block = file.bytes(blockPosition - 1, length);
            decodeBlock(std::string_view(reinterpret_cast<const char*>(block), length), blockPosition);
            blockPosition += kBlockSize;
            if (run_.progressValue() < 100) run_.setProgressValue(static_cast<int>(blockPosition / divisor));
            run_.pumpEvents();
        }
        return counts_;
    }

private:
    // Whether writeLine would refuse the record for a byte that breaks the line.
    bool breaksLine(std::string_view record) const {
        return holdsLineBreaker(columnText(record, columns_.calling, 15)) ||
               holdsLineBreaker(columnText(record, columns_.called, 15)) || dateTimeBreaksLine(record, columns_.when);
    }

    // A short last block is walked as far as it goes; records are cut at its end.
    void decodeBlock(std::string_view block, std::size_t blockPosition) {
        for (std::size_t p = 1; p < kBlockSize;) {
            std::size_t length = recordLength(block, p, blockPosition + p - 1, path_);
            if (length == 0) return;
            std::string_view record = columnText(block, p, length);
            if (!layoutChosen_) {
                columns_ = chooseLayout(record);
                columnsEnd_ = columns_.end();
                wordsEnd_ = columns_.wordsEnd();
                layoutChosen_ = true;
            }
            bool byWords = words::kUsable && record.size() >= columnsEnd_ && block.size() - (p - 1) >= wordsEnd_;
            const auto* bytes = reinterpret_cast<const unsigned char*>(record.data());
            const uint64_t offset = blockPosition - 1 + p - 1;
            // A comma, line end or backslash in the copied columns comes first, as it
            // always has; then a date or time not in digits (blank in a record cut by
            // its block, or damaged).
            if (!dateTimeAreDigits(record, columns_.when) && !breaksLine(record)) {
                ++counts_.notDigits;
                run_.setAside("date-not-digits", offset, bytes, record.size());
            } else if (byWords ? writeLineByWords(run_, record.data(), columns_) : writeLine(run_, record, columns_)) {
                ++counts_.written;
            } else {
                ++counts_.invalid;
                run_.setAside("line-breaking-byte", offset, bytes, record.size());
            }
            p += length;
        }
    }

    const std::string& path_;
    ExtractionRun& run_;
    AxeColumns columns_ = layoutA(1);
    std::size_t columnsEnd_ = 0, wordsEnd_ = 0;
    bool layoutChosen_ = false;
    Counts counts_;
};

}  // namespace

// Every record is written; the file is not cut short by a stop, which takes effect
// after it.
void decodeAxeFile(const std::string& path, ExtractionRun& run) {
    AxeFileDecoder::Counts counts;
    try {
        counts = AxeFileDecoder(path, run).decode();
    } catch (const std::exception& error) {
        run.reportFileError(error);
        run.setProgressValue(0);
        return;
    }
    run.setProgressValue(100);
    run.addWritten(counts.written);
    run.writeCountLines({{counts.invalid, " Invalid Records Skipped from AXE File " + path},
                         {counts.notDigits, " Records with Dates Not in Digits Set Aside from AXE File " + path},
                         {counts.written, " Records Written from AXE File " + path, true}});
    run.setProgressValue(0);
}

}  // namespace tevra
