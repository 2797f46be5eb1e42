#pragma once
// Writers of synthetic CDR files, one per exchange family. Each writer appends the bytes
// of its format to `bytes()`; block formats keep the block being filled aside until it
// is complete, so that everything in `bytes()` is final and can be flushed at any time
// (big files for the benchmark are written that way). `finish()` completes the file.
// `records()` counts the lines the family's decoder will write for the file.

#include <cstdint>
#include <string>
#include <string_view>

namespace tevra::sample {

// One call as the sample month plans it. Numbers are digit text; `calling` is the
// number as the exchange records it (C-DOT files carry the local part only).
struct SampleCall {
    int year = 2009;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    std::string calling;
    std::string called;
    int duration = 0;  // seconds
    int units = 0;
};

class SampleWriter {
public:
    virtual ~SampleWriter() = default;
    virtual void call(const SampleCall& c) = 0;
    virtual void finish() {}
    std::string& bytes() { return bytes_; }
    int64_t records() const { return records_; }

protected:
    std::string bytes_;
    int64_t records_ = 0;
};

// EWSD: variable-length records of packages, with filler items between them.
class EwsdWriter : public SampleWriter {
public:
    enum class CallingFrom { OwnNumber, Package142, Package170, Package172 };
    struct Shape {
        CallingFrom calling = CallingFrom::OwnNumber;
        int transitIndicator = 63;  // below 31: a transit record, dropped by the filter
        bool calledIn168 = false;   // package 168 instead of 101
        bool skippedPackages = false;
    };
    void call(const SampleCall& c) override { call(c, Shape{}); }
    void call(const SampleCall& c, const Shape& shape);
    void fillerBytes(int count);           // 0x80 each
    void fillerBlock(int length);          // 0x81, its length low byte first
    void skippedItem(unsigned char type);  // 0x00, 1..3: 32 bytes; 122..124: 64 bytes
};

// E10B: 2048-byte blocks of 78 BCD records of 26 bytes with running sequence numbers.
class E10bWriter : public SampleWriter {
public:
    explicit E10bWriter(int firstSequence = 1001) : sequence_(firstSequence) {}
    void call(const SampleCall& c) override;
    void emptyRecord();
    void restartSequence() { sequence_ = 1; }
    void finish() override;

private:
    void addRecord(const unsigned char* record);
    int sequence_;
    std::string block_;
};

// OCB: blocks with a C6 C4 header and a running block number, 48 BCD records of 42 bytes
// each; the prefixed layout has a 924-byte file header and a 4-byte prefix per block.
class OcbWriter : public SampleWriter {
public:
    // `year` and `referenceDay` go into every block header.
    OcbWriter(bool prefixed, int year, int referenceDay, int firstBlockNumber = 500);
    void call(const SampleCall& c) override { call(c, 0x20); }
    // Kinds 0x30 and 0x10 carry the calling number at record position 14, others at 9.
    void call(const SampleCall& c, unsigned char kind);
    void emptyRecord();
    // Whole blocks of empty records with block numbers unrelated to the data.
    void junkBlocks(int count);
    void finish() override;

private:
    void addRecord(const unsigned char* record);
    void startBlock(int number);
    void closeBlock();
    bool prefixed_;
    int year_;
    int referenceDay_;
    int blockNumber_;
    int recordsInBlock_ = 0;
    std::string block_;
};

// C-DOT: fixed binary records of 34 or 38 bytes.
class CdotWriter : public SampleWriter {
public:
    explicit CdotWriter(int recordSize) : recordSize_(recordSize) {}
    void call(const SampleCall& c) override { call(c, false); }
    // `previousDay`: the call belongs to the day before the file's date.
    void call(const SampleCall& c, bool previousDay);
    void serviceRecord();

private:
    int recordSize_;
};

// AXE: 2048-character blocks of text records led by their length, in one layout.
class AxeWriter : public SampleWriter {
public:
    enum class Layout { A0, A1, B };
    // At most `recordsPerBlock` records go into a block (0: as many as fit).
    explicit AxeWriter(Layout layout, int recordsPerBlock = 0) : layout_(layout), recordsPerBlock_(recordsPerBlock) {}
    void call(const SampleCall& c) override;
    void finish() override;

private:
    void closeBlock();
    Layout layout_;
    int recordsPerBlock_;
    int recordsInBlock_ = 0;
    std::string block_;
};

// 5ESS: 2000-character blocks of 15 text records of 127 characters and 95 spare ones.
// The file ends after its last record, so its last block is usually partial.
class FiveEssWriter : public SampleWriter {
public:
    void call(const SampleCall& c) override;

private:
    int recordsInBlock_ = 0;
};

// The families by the type text of the detection: "EWSD", "E10B", "OCB", "CDOT",
// "CDOT38", "AXE", "5ESS". Returns false for another text.
bool isSampleFamily(std::string_view family);

// Writes one file of about `size` bytes of `family` quickly, for the benchmark; returns
// the number of lines its decoder will write (with the default run options and the
// E10B data year `year`). Throws std::runtime_error naming the file on a write failure.
int64_t writeBenchFile(std::string_view family, const std::string& path, uint64_t size, int year = 2009);

}  // namespace tevra::sample
