#include "extraction/decoders/decoders.h"

#include "extraction/decode_helpers.h"
#include "extraction/mapped_file.h"

#include <cmath>
#include <exception>

namespace tevra {

namespace {

constexpr std::size_t kBlockSize = 2048;
constexpr std::size_t kRecordSize = 26;
constexpr std::size_t kRecordsPerBlock = 78;

// Two hexadecimal digits per byte, and the same digits as an E10B called number shows
// them: 0 nibbles are filler and dropped, A stands for 0, B for * and C for #.
struct NibbleTables {
    char hex[256][2];
    char called[16];
};

constexpr NibbleTables makeNibbleTables() {
    NibbleTables t{};
    const char* digits = "0123456789ABCDEF";
    for (int b = 0; b < 256; ++b) {
        t.hex[b][0] = digits[b >> 4];
        t.hex[b][1] = digits[b & 15];
    }
    for (int n = 0; n < 16; ++n)
        t.called[n] = digits[n];
    t.called[0] = '\0';
    t.called[0xA] = '0';
    t.called[0xB] = '*';
    t.called[0xC] = '#';
    return t;
}

constexpr NibbleTables kNibbles = makeNibbleTables();

class E10bDecoder {
public:
    E10bDecoder(const std::string& path, ExtractionRun& run)
        : path_(path), run_(run), file_(path), lac_(folderLac(path, run.options().lacFromFolder)),
          yearText_(run.options().e10bYear), year_(static_cast<int>(leadingNumber(yearText_))) {
        blocks_ = file_.size() / kBlockSize;
        double step = std::nearbyint(static_cast<double>(file_.size()) / kBlockSize / run.progressMaximum());
        progressStep_ = step < 1 ? 1 : static_cast<std::size_t>(step);
    }

    void decode() {
        decodeBlocks();
        run_.setProgressValue(run_.progressMaximum());
        run_.addWritten(written_);
        std::string count;
        if (emptyRecords_ > 0) {
            appendDecimal(count, emptyRecords_);
            run_.writeOvenLog(count + " Null Records Skipped from E10B File " + path_);
            count.clear();
        }
        appendDecimal(count, written_);
        run_.writeOvenLog(count + " Records Written from E10B File " + path_);
    }

private:
    void decodeBlocks() {
        for (std::size_t n = 0; n < blocks_; ++n) {
            if (run_.stopRequested())
                return;
            if (!decodeBlock(file_.data() + n * kBlockSize))
                return;
            if (run_.progressValue() < run_.progressMaximum())
                run_.setProgressValue(static_cast<int>(n / progressStep_));
            run_.pumpEvents();
        }
    }

    // False at a break in the sequence numbers, which marks the end of the file's data.
    bool decodeBlock(const unsigned char* block) {
        for (std::size_t k = 0; k < kRecordsPerBlock; ++k) {
            const unsigned char* record = block + kRecordSize * k;
            uint32_t sequence = bigEndianValue(record, 1, 2);
            if (sequence == 0) {
                ++emptyRecords_;
                continue;
            }
            if (written_ > 0 && sequence != previousSequence_ + 1 && sequence != 1)
                return false;
            writeLine(record);
            previousSequence_ = sequence;
            ++written_;
        }
        return true;
    }

    void writeLine(const unsigned char* record) {
        line_.clear();
        appendDate(record);
        line_.push_back(',');
        appendTime(record);
        line_.push_back(',');
        line_.append(lac_);
        appendCalling(record);
        line_.push_back(',');
        appendCalled(record);
        line_.push_back(',');
        appendDecimal(line_, bigEndianValue(record, 21, 3));
        line_.push_back(',');
        appendDecimal(line_, bigEndianValue(record, 24, 3));
        run_.writeRecord(line_);
    }

    // The day of the year is packed decimal; a corrupt letter nibble ends the number there.
    // Days of 0 or past the year's end are written as dayOfYearDate gives them (January 0,
    // December 32 and on), so the call is kept and its date shows the damage.
    void appendDate(const unsigned char* record) {
        const char digits[4] = {kNibbles.hex[record[8]][0], kNibbles.hex[record[8]][1], kNibbles.hex[record[9]][0],
                                kNibbles.hex[record[9]][1]};
        MonthDay date = dayOfYearDate(year_, static_cast<int>(leadingNumber({digits, 4})));
        line_.append(yearText_);
        line_.push_back('-');
        appendTwoDigits(line_, date.month);
        line_.push_back('-');
        if (date.day >= 100)
            appendDecimal(line_, date.day);
        else
            appendTwoDigits(line_, date.day);
    }

    void appendTime(const unsigned char* record) {
        line_.append(kNibbles.hex[record[10]], 2);
        line_.push_back(':');
        line_.append(kNibbles.hex[record[11]], 2);
        line_.append(":00");
    }

    void appendCalling(const unsigned char* record) {
        for (std::size_t i = 2; i < 7; ++i)
            for (char c : kNibbles.hex[record[i]])
                line_.push_back(c == 'A' ? '0' : c);
    }

    void appendCalled(const unsigned char* record) {
        for (std::size_t i = 12; i < 20; ++i) {
            if (char high = kNibbles.called[record[i] >> 4])
                line_.push_back(high);
            if (char low = kNibbles.called[record[i] & 15])
                line_.push_back(low);
        }
    }

    const std::string& path_;
    ExtractionRun& run_;
    MappedFile file_;
    std::string lac_;
    std::string yearText_;
    int year_;
    std::size_t blocks_ = 0;
    std::size_t progressStep_ = 1;
    std::string line_;
    uint32_t previousSequence_ = 0;
    int32_t written_ = 0;
    int32_t emptyRecords_ = 0;
};

}  // namespace

void decodeE10bFile(const std::string& path, ExtractionRun& run) {
    // An error ends the file: its lines already written stay, but nothing is counted or logged.
    try {
        E10bDecoder(path, run).decode();
    } catch (const std::exception& error) {
        run.showMessage(ExtractionIcon::Critical, "Tevra", error.what());
        run.setProgressValue(0);
    }
}

}  // namespace tevra
