#include "extraction/decoders/decoders.h"

#include "core/rounding.h"
#include "extraction/block_reader.h"
#include "extraction/decode_helpers.h"
#include "platform/program.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <vector>

namespace tevra {

namespace {

constexpr std::size_t kBlockSize = 2048;
constexpr std::size_t kRecordSize = 26;
constexpr std::size_t kRecordsPerBlock = 78;

// The digits of a called-number byte: 0 nibbles are filler and dropped, A stands for 0,
// B for * and C for #.
struct CalledByte {
    char text[2];
    std::size_t length;
};

// Per byte: its two hexadecimal digits with A read as 0 (calling numbers), and its
// called-number digits.
struct NibbleTables {
    char calling[256][2];
    CalledByte called[256];
};

constexpr NibbleTables makeNibbleTables() {
    NibbleTables t{};
    const char* digits = "0123456789ABCDEF";
    const char* calledDigits = "01234567890*#DEF";
    for (int b = 0; b < 256; ++b) {
        int nibbles[2] = {b >> 4, b & 15};
        t.called[b].length = 0;
        for (int i = 0; i < 2; ++i) {
            t.calling[b][i] = nibbles[i] == 0xA ? '0' : digits[nibbles[i]];
            if (nibbles[i] != 0) t.called[b].text[t.called[b].length++] = calledDigits[nibbles[i]];
        }
    }
    return t;
}

constexpr NibbleTables kNibbles = makeNibbleTables();

class E10bDecoder {
public:
    E10bDecoder(const std::string& path, ExtractionRun& run)
        : path_(path), run_(run), file_(path), lac_(folderLac(path, run.lacFromFolder())),
          yearText_(run.options().e10bYear), year_(static_cast<int>(leadingNumber(yearText_))),
          daysInYear_(static_cast<unsigned>(daysInYear(year_))) {
        blocks_ = file_.size() / kBlockSize;
        for (uint32_t day = 0; day <= 366; ++day) dates_.push_back(ShortText(dateText(day)));
        maxLineLength_ = yearText_.size() + lac_.length + 70 + 2 * sizeof(ShortText::piece);
        progressStep_ = progressDivisor(file_.size(), kBlockSize * static_cast<std::size_t>(run.progressMaximum()),
                                        ProgressRounding::HalfEven);
    }

    void decode() {
        decodeBlocks();
        run_.setProgressValue(run_.progressMaximum());
        run_.addWritten(written_);
        run_.writeCountLines({{emptyRecords_, " Null Records Skipped from E10B File " + path_},
                              {invalidRecords_, " Invalid Records Skipped from E10B File " + path_},
                              {afterBreak_, " Records after a Sequence Break Set Aside from E10B File " + path_},
                              {written_, " Records Written from E10B File " + path_, true}});
    }

private:
    void decodeBlocks() {
        for (std::size_t n = 0; n < blocks_; ++n) {
            if (run_.stopRequested()) return;
            const unsigned char* block = file_.bytes(n * kBlockSize, kBlockSize);
            if (broken_)
                setAsideBlock(block, n * kBlockSize, 0);
            else
                decodeBlock(block, n * kBlockSize);
            if (run_.progressValue() < run_.progressMaximum())
                run_.setProgressValue(static_cast<int>(n / progressStep_));
            run_.pumpEvents();
        }
    }

    // A break in the sequence numbers marks the end of the file's data: the records from
    // it on are not decoded. A record skipped for its date or time still holds its place
    // in the sequence.
    void decodeBlock(const unsigned char* block, std::size_t offset) {
        for (std::size_t k = 0; k < kRecordsPerBlock; ++k) {
            const unsigned char* record = block + kRecordSize * k;
            uint32_t sequence = bigEndianValue(record, 1, 2);
            if (sequence == 0) {
                ++emptyRecords_;
                continue;
            }
            if (inSequence_ && sequence != previousSequence_ + 1 && sequence != 1) {
                broken_ = true;
                setAsideBlock(block, offset, k);
                return;
            }
            previousSequence_ = sequence;
            inSequence_ = true;
            if (!hasRealDateTime(record)) {
                ++invalidRecords_;
                run_.setAside("impossible-date-time", offset + kRecordSize * k, record, kRecordSize);
                continue;
            }
            writeLine(record, packedByteValue(record[8]) * 100 + packedByteValue(record[9]));
            ++written_;
        }
    }

    // The records from k on of a block after the break: each that is not empty is kept
    // in the store, so that what the file still holds can be looked at.
    void setAsideBlock(const unsigned char* block, std::size_t offset, std::size_t k) {
        for (; k < kRecordsPerBlock; ++k) {
            const unsigned char* record = block + kRecordSize * k;
            if (bigEndianValue(record, 1, 2) == 0) continue;
            ++afterBreak_;
            run_.setAside("after-sequence-break", offset + kRecordSize * k, record, kRecordSize);
        }
    }

    // The day of the year (positions 9-10) and the hours and minutes (11-12) are packed
    // decimal. A letter nibble, a day of 0 or past the year's end, or a time past 23:59
    // cannot be a real call: such a record is skipped and counted.
    bool hasRealDateTime(const unsigned char* record) const {
        if (!isPackedDecimal(record, 9, 4)) return false;
        unsigned day = packedByteValue(record[8]) * 100 + packedByteValue(record[9]);
        return day >= 1 && day <= daysInYear_ && record[10] < 0x24 && record[11] < 0x60;
    }

    // The day of the year is one of 1 to 366 (hasRealDateTime).
    void writeLine(const unsigned char* record, unsigned dayOfYear) {
        char* const line = run_.beginRecord(maxLineLength_);
        char* p = dates_[dayOfYear].put(line);
        *p++ = ',';
        p = putHexDigits(p, record, 11, 1);
        *p++ = ':';
        p = putHexDigits(p, record, 12, 1);
        p = copy(p, ":00,", 4);
        p = lac_.put(p);
        for (std::size_t i = 2; i < 7; ++i) p = copy(p, kNibbles.calling[record[i]], 2);
        *p++ = ',';
        p = putCalled(p, record);
        *p++ = ',';
        // Three bytes give at most eight digits.
        p = putDecimalWord(p, bigEndianValue(record, 21, 3));
        *p++ = ',';
        p = putDecimalWord(p, bigEndianValue(record, 24, 3));
        run_.endRecord(p);
    }

    static char* copy(char* out, const char* text, std::size_t size) {
        std::memcpy(out, text, size);
        return out + size;
    }

    std::string dateText(uint32_t dayOfYear) const {
        MonthDay date = dayOfYearDate(year_, static_cast<int>(dayOfYear));
        std::string text = yearText_;
        text.push_back('-');
        appendTwoDigits(text, date.month);
        text.push_back('-');
        appendTwoDigits(text, date.day);
        return text;
    }

    static char* putCalled(char* out, const unsigned char* record) {
        for (std::size_t i = 12; i < 20; ++i) {
            const CalledByte& digits = kNibbles.called[record[i]];
            std::memcpy(out, digits.text, 2);
            out += digits.length;
        }
        return out;
    }

    const std::string& path_;
    ExtractionRun& run_;
    BlockReader file_;
    ShortText lac_;
    std::string yearText_;
    int year_;
    unsigned daysInYear_;
    std::size_t blocks_ = 0;
    std::size_t progressStep_ = 1;
    std::vector<ShortText> dates_;  // the date text of each day of the year 0 to 366
    std::size_t maxLineLength_ = 0;
    uint32_t previousSequence_ = 0;
    bool inSequence_ = false;  // a record of this file has passed the sequence test
    bool broken_ = false;      // the sequence broke: the rest of the file is set aside
    int32_t afterBreak_ = 0;
    int32_t written_ = 0;
    int32_t emptyRecords_ = 0;
    int32_t invalidRecords_ = 0;
};

}  // namespace

void decodeE10bFile(const std::string& path, ExtractionRun& run) {
    // An error ends the file: its lines already written stay, but nothing is counted or logged.
    try {
        E10bDecoder(path, run).decode();
    } catch (const std::exception& error) {
        run.reportFileError(error);
        run.setProgressValue(0);
    }
}

}  // namespace tevra
