#include "sample/byte_fields.h"
#include "sample/sample_writers.h"

namespace tevra::sample {

namespace {

constexpr std::size_t kRecordSize = 26;
constexpr std::size_t kRecordsPerBlock = 78;
constexpr std::size_t kBlockSize = 2048;
constexpr int kLastSequence = 65535;

// The calling number writes its zero digits as A.
unsigned char callingNibble(char c) { return c == '0' ? 0x0A : digitNibble(c); }

// The called number: 0 nibbles are filler, so a zero digit is A, "*" is B and "#" is C.
unsigned char calledNibble(char c) {
    switch (c) {
    case '0':
        return 0x0A;
    case '*':
        return 0x0B;
    case '#':
        return 0x0C;
    default:
        return digitNibble(c);
    }
}

}  // namespace

void E10bWriter::call(const SampleCall& c) {
    unsigned char record[kRecordSize] = {};
    putBigEndian(record, 2, static_cast<uint32_t>(sequence_));
    packNibbles(record + 2, 5, nibblesOf(c.calling, callingNibble), 0x0A);
    packDecimal(record + 8, 2, static_cast<unsigned>(dayOfYear(c.year, c.month, c.day)));
    packDecimal(record + 10, 1, static_cast<unsigned>(c.hour));
    packDecimal(record + 11, 1, static_cast<unsigned>(c.minute));
    packNibbles(record + 12, 8, nibblesOf(c.called, calledNibble), 0x00);
    putBigEndian(record + 20, 3, static_cast<uint32_t>(c.duration));
    putBigEndian(record + 23, 3, static_cast<uint32_t>(c.units));
    addRecord(record);
    ++records_;
    // The exchange starts again at 1 after the highest number, which the decoder accepts.
    sequence_ = sequence_ == kLastSequence ? 1 : sequence_ + 1;
}

void E10bWriter::emptyRecord() {
    const unsigned char record[kRecordSize] = {};
    addRecord(record);
}

void E10bWriter::addRecord(const unsigned char* record) {
    block_.append(reinterpret_cast<const char*>(record), kRecordSize);
    if (block_.size() == kRecordSize * kRecordsPerBlock) {
        block_.resize(kBlockSize, '\0');
        bytes_ += block_;
        block_.clear();
    }
}

// The last block is filled up with empty records.
void E10bWriter::finish() {
    while (!block_.empty()) emptyRecord();
}

}  // namespace tevra::sample
