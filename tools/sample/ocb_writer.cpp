/*
 * Packs calls into 42-byte records and gathers them in blocks of a 32-byte header and 48 records,
 * 32 + 48 * 42 = 2048 bytes. A block opens with its first record and moves to the output when
 * full, so an empty block_ means that none is open. finish() must be called at the end, or a
 * partly filled block stays out of the output.
 */
#include "sample/byte_fields.h"
#include "sample/sample_writers.h"

namespace tevra::sample {

namespace {

constexpr std::size_t kHeaderSize = 32;
constexpr std::size_t kRecordSize = 42;
constexpr int kRecordsPerBlock = 48;
constexpr std::size_t kFileHeaderSize = 924;
// The largest number that fits the header's three packed decimal bytes; the next block is numbered
// 0.
constexpr int kHighestBlockNumber = 999999;

std::string fileHeader() {
    std::string header = "OCB SAMPLE FILE";
    header.resize(kFileHeaderSize, '\0');
    return header;
}

}  // namespace

OcbWriter::OcbWriter(bool prefixed, int year, int referenceDay, int firstBlockNumber)
    : prefixed_(prefixed), year_(year), referenceDay_(referenceDay), blockNumber_(firstBlockNumber) {
    if (prefixed_) bytes_ = fileHeader();
}

void OcbWriter::call(const SampleCall& c, unsigned char kind) {
    unsigned char record[kRecordSize] = {};
    record[0] = kind;
    // Day 61 is stored as 00 61.
    packDecimal(record + 3, 2, static_cast<unsigned>(dayOfYear(c.year, c.month, c.day)));
    packDecimal(record + 5, 1, static_cast<unsigned>(c.hour));
    packDecimal(record + 6, 1, static_cast<unsigned>(c.minute));
    packDecimal(record + 7, 1, static_cast<unsigned>(c.second));
    // The calling number takes bytes 13 to 17 for these two kinds and 8 to 12 otherwise, in both
    // cases clear of the called number at 18.
    std::size_t callingAt = kind == 0x30 || kind == 0x10 ? 13 : 8;
    packNibbles(record + callingAt, 5, nibblesOf(c.calling, digitNibble), 0x0F);
    packNibbles(record + 18, 9, nibblesOf(c.called, digitNibble), 0x0F);
    // Capped because the field has two bytes: 65536 would be stored as 0.
    putBigEndian(record + 30, 2, static_cast<uint32_t>(c.duration > 65535 ? 65535 : c.duration));
    putBigEndian(record + 32, 3, static_cast<uint32_t>(c.units));
    addRecord(record);
    ++records_;
}

// A called number of F fillers only marks an empty record.
void OcbWriter::emptyRecord() {
    unsigned char record[kRecordSize] = {};
    record[0] = 0x20;
    for (std::size_t i = 18; i < 27; ++i) record[i] = 0xFF;
    addRecord(record);
}

void OcbWriter::addRecord(const unsigned char* record) {
    if (block_.empty()) startBlock(blockNumber_);
    block_.append(reinterpret_cast<const char*>(record), kRecordSize);
    if (++recordsInBlock_ == kRecordsPerBlock) {
        closeBlock();
        blockNumber_ = blockNumber_ == kHighestBlockNumber ? 0 : blockNumber_ + 1;
    }
}

void OcbWriter::startBlock(int number) {
    unsigned char header[kHeaderSize] = {0xC6, 0xC4};
    packDecimal(header + 2, 3, static_cast<unsigned>(number));
    packDecimal(header + 5, 1, static_cast<unsigned>(year_ % 100));
    packDecimal(header + 6, 2, static_cast<unsigned>(referenceDay_));
    block_.assign(reinterpret_cast<const char*>(header), kHeaderSize);
    recordsInBlock_ = 0;
}

void OcbWriter::closeBlock() {
    // The explicit length is needed, as the text begins with a zero byte and would otherwise be
    // taken as empty.
    if (prefixed_) bytes_.append("\0\0\x08\0", 4);
    bytes_ += block_;
    block_.clear();
}

void OcbWriter::junkBlocks(int count) {
    // startBlock overwrites block_, so an open block has to be completed first.
    finish();
    for (int i = 0; i < count; ++i) {
        // From block number 1 the junk blocks get 5001, 9410 and so on, wrapped to six digits.
        // blockNumber_ itself doesn't move, so the real blocks continue their sequence afterwards.
        startBlock((blockNumber_ + 5000 + 4409 * i) % (kHighestBlockNumber + 1));
        block_.resize(kHeaderSize + kRecordSize * kRecordsPerBlock, '\0');
        closeBlock();
    }
}

// The last block is filled up with empty records.
void OcbWriter::finish() {
    while (!block_.empty()) emptyRecord();
}

}  // namespace tevra::sample
