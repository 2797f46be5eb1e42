/*
 * Builds EWSD and E10B files byte by byte from a running record number, so the same size gives the
 * same bytes. The record functions append to the buffer of a ChunkFile, which passes it to the
 * disk in pieces of about 1 MiB. The two writers loop until the requested size is reached and
 * finish the record or block they are in, so a file can end slightly above it. Both must call
 * flush at the end, because closing the file does not write what is still buffered.
 */
#include "binary_samples.h"

#include <cstdio>
#include <stdexcept>
#include <string>

namespace tevra::bench {

namespace {

class ChunkFile {
public:
    explicit ChunkFile(const std::string& path) : path_(path), file_(std::fopen(path.c_str(), "wb")) {
        if (file_ == nullptr)
            throw std::runtime_error("Cannot create " + path);
    }
    ~ChunkFile() {
        if (file_ != nullptr)
            std::fclose(file_);
    }
    std::string& buffer() { return buffer_; }
    // Counts the buffered bytes too, so the writers' size test does not depend on when a flush
    // happens.
    uint64_t written() const { return written_ + buffer_.size(); }
    void flushIfFull() {
        if (buffer_.size() >= (1u << 20))
            flush();
    }
    void flush() {
        if (std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size())
            throw std::runtime_error("Cannot write " + path_);
        written_ += buffer_.size();
        buffer_.clear();
    }

private:
    std::string path_;
    FILE* file_;
    std::string buffer_;
    uint64_t written_ = 0;
};

// Ten packed decimal digits of a number, high digit first, into five bytes.
void putBcd10(std::string& out, uint64_t number) {
    // Filled from the end, as the remainder yields the low digit first. Short numbers get leading
    // zeros: 4520000007 becomes 45 20 00 00 07 in hex.
    char digits[10];
    for (int i = 9; i >= 0; --i) {
        digits[i] = static_cast<char>(number % 10);
        number /= 10;
    }
    for (int i = 0; i < 10; i += 2)
        out.push_back(static_cast<char>(digits[i] << 4 | digits[i + 1]));
}

// Low byte first: 3599 becomes 0F 0E 00, where putBe3 gives 00 0E 0F.
void putLe3(std::string& out, uint32_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8 & 0xFF));
    out.push_back(static_cast<char>(v >> 16 & 0xFF));
}

void putBe3(std::string& out, uint32_t v) {
    out.push_back(static_cast<char>(v >> 16 & 0xFF));
    out.push_back(static_cast<char>(v >> 8 & 0xFF));
    out.push_back(static_cast<char>(v & 0xFF));
}

// One EWSD call: own number, packages 100, 101, 103 and 172 with a non-transit
// indicator; every eighth record takes its calling number from package 142 instead.
void putEwsdRecord(std::string& out, uint64_t n) {
    std::size_t start = out.size();
    bool from142 = n % 8 == 7;
    out.append({'\x84', '\0', '\0', static_cast<char>(from142 ? 0x80 : 0x00), '\0', '\0', '\0'});
    if (from142) {
        out.push_back('\0');
        out.append({static_cast<char>(142), 10, 0, 0, 40});
        putBcd10(out, 4520000000 + n % 10000000);
    } else {
        out.push_back(10);
        putBcd10(out, 4520000000 + n % 10000000);
    }
    // The day stays within 1 to 28, so it exists in every month.
    out.append({100, 9, static_cast<char>(1 + n % 12), static_cast<char>(1 + n % 28), static_cast<char>(n % 24),
                static_cast<char>(n % 60), static_cast<char>(n / 60 % 60), 0});
    putLe3(out, static_cast<uint32_t>(n % 3600));
    out.append({101, 10});
    putBcd10(out, 4510000000 + n * 7 % 10000000);
    out.push_back(103);
    putLe3(out, static_cast<uint32_t>(n % 50));
    out.append({static_cast<char>(172), 0, 0, 0, 63, 8});
    putBcd10(out, 45200000 + n % 100000);
    // A zero replaces the last packed byte, leaving eight digits: for n = 12345, 00 45 21 23 45
    // becomes 00 45 21 23 00.
    out.resize(out.size() - 1);
    out.push_back(0);
    // The length is known only now: 46 bytes, or 51 with package 142, counted from the record's
    // first byte.
    out[start + 1] = static_cast<char>(out.size() - start);
}

void putE10bRecord(std::string& out, uint32_t sequence, uint64_t n) {
    out.push_back(static_cast<char>(sequence >> 8));
    out.push_back(static_cast<char>(sequence & 0xFF));
    putBcd10(out, 2000000 + n % 8000000);
    out.push_back(0);
    unsigned day = 1 + n % 365;
    // The hundreds take a byte of their own: day 123 becomes 01 23.
    out.push_back(static_cast<char>(day / 100));
    out.push_back(static_cast<char>((day / 10 % 10) << 4 | day % 10));
    unsigned hour = n % 24, minute = n / 24 % 60;
    out.push_back(static_cast<char>((hour / 10) << 4 | hour % 10));
    out.push_back(static_cast<char>((minute / 10) << 4 | minute % 10));
    putBcd10(out, 4510000000 + n * 7 % 10000000);
    out.append({static_cast<char>(0xB0), 0, 0});
    putBe3(out, static_cast<uint32_t>(n % 3600));
    putBe3(out, static_cast<uint32_t>(n % 50));
}

}  // namespace

int64_t writeEwsdBenchFile(const std::string& path, uint64_t size) {
    ChunkFile file(path);
    int64_t records = 0;
    while (file.written() < size) {
        if (records % 64 == 0)
            file.buffer().append({'\x80', '\x80', '\x81', 6, 0, 0, 0, 0});
        putEwsdRecord(file.buffer(), static_cast<uint64_t>(records++));
        file.flushIfFull();
    }
    file.flush();
    return records;
}

int64_t writeE10bBenchFile(const std::string& path, uint64_t size) {
    ChunkFile file(path);
    int64_t records = 0;
    uint32_t sequence = 0;
    while (file.written() < size) {
        for (int k = 0; k < 78; ++k) {
            // Runs from 1 to 65535 across blocks and returns to 1, so it fits two bytes and is
            // never 0.
            sequence = sequence == 65535 ? 1 : sequence + 1;
            putE10bRecord(file.buffer(), sequence, static_cast<uint64_t>(records++));
        }
        // 78 records of 26 bytes and this padding make a block of 2048 bytes.
        file.buffer().append(20, '\0');
        file.flushIfFull();
    }
    file.flush();
    return records;
}

}  // namespace tevra::bench
