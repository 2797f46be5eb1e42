/*
 * Stores rows as encoded bytes in large blocks and finds a cell by walking its row from the start.
 * appendRow encodes the cells into a scratch buffer, reserve finds room for the whole row, and a
 * RowStart remembers where it went. No row length is stored, so whoever needs a row's end or a
 * later cell must step over the lengths before it, with the column count as the only limit.
 */
#include "dbtools/result_rows.h"

#include <cstring>
#include <stdexcept>

namespace tevra {

namespace {

constexpr std::size_t kBlockSize = std::size_t{1} << 22;

// Cell lengths are written as base-128 numbers, low bits first; 0 marks NULL and
// every other value is the length plus one.
void putLength(std::string& out, std::uint64_t value) {
    // A cell of 299 bytes is written as 300: the low seven bits, 44, with the high bit set give
    // 0xAC, then 300 >> 7 = 2 gives 0x02.
    while (value >= 0x80) {
        out.push_back(static_cast<char>((value & 0x7F) | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<char>(value));
}

// Moves the caller's pointer past the number, to the first byte of the cell. Nothing bounds the
// read, so `at` must stand where putLength wrote.
std::uint64_t takeLength(const char*& at) {
    std::uint64_t value = 0;
    for (int shift = 0;; shift += 7) {
        auto byte = static_cast<unsigned char>(*at++);
        value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0) return value;
    }
}

// The bytes of one encoded row starting at `at`.
std::size_t encodedSize(const char* at, std::size_t columns) {
    const char* cursor = at;
    for (std::size_t i = 0; i < columns; ++i) {
        std::uint64_t length = takeLength(cursor);
        if (length > 0) cursor += length - 1;
    }
    return static_cast<std::size_t>(cursor - at);
}

}  // namespace

// A row never spans two blocks: if the last one lacks room, its rest stays unused and a new one
// begins. A row longer than kBlockSize gets a block of exactly its size. Growing blocks_ moves
// only the owning pointers, so the text stays where it is.
char* ResultRows::reserve(std::size_t bytes, RowStart& start) {
    if (blocks_.empty() || blocks_.back().size - blocks_.back().used < bytes) {
        Block block;
        block.size = std::max(bytes, kBlockSize);
        block.data.reset(new char[block.size]);
        blocks_.push_back(std::move(block));
    }
    Block& block = blocks_.back();
    start = {static_cast<std::uint32_t>(blocks_.size() - 1), static_cast<std::uint32_t>(block.used)};
    char* at = block.data.get() + block.used;
    block.used += bytes;
    return at;
}

void ResultRows::appendEncoded(std::string_view encoded) {
    RowStart start{};
    char* at = reserve(encoded.size(), start);
    std::memcpy(at, encoded.data(), encoded.size());
    rows_.push_back(start);
}

void ResultRows::appendRow(const std::vector<std::optional<std::string_view>>& cells) {
    if (cells.size() != columns_) throw std::invalid_argument("A row of the wrong number of cells");
    scratch_.clear();
    for (const auto& cell : cells) {
        putLength(scratch_, cell ? cell->size() + 1 : 0);
        if (cell) scratch_.append(*cell);
    }
    appendEncoded(scratch_);
}

void ResultRows::append(const ResultRows& other) {
    if (other.columns_ != columns_) throw std::invalid_argument("Rows of other columns");
    rows_.reserve(rows_.size() + other.rows_.size());
    for (const RowStart& start : other.rows_) {
        const char* at = other.blocks_[start.block].data.get() + start.offset;
        // The bytes are copied still encoded; only the row's position is new, since block numbers
        // of `other` mean nothing here.
        appendEncoded(std::string_view(at, encodedSize(at, columns_)));
    }
}

void ResultRows::clear() {
    blocks_.clear();
    rows_.clear();
    // clear() alone keeps the vector's capacity, which bytesHeld counts.
    rows_.shrink_to_fit();
}

std::optional<std::string_view> ResultRows::cell(std::size_t row, std::size_t column) const {
    const RowStart& start = rows_.at(row);
    // Without this check the walk below would run on into the next row's bytes.
    if (column >= columns_) throw std::out_of_range("No column " + std::to_string(column));
    const char* at = blocks_[start.block].data.get() + start.offset;
    for (std::size_t i = 0;; ++i) {
        std::uint64_t length = takeLength(at);
        if (i == column) {
            if (length == 0) return std::nullopt;
            // The view points into the block, so rows appended later leave it valid; clear() ends
            // it.
            return std::string_view(at, length - 1);
        }
        if (length > 0) at += length - 1;
    }
}

std::size_t ResultRows::bytesHeld() const {
    // Counts reserved room as well as used: spare row starts here, the unfilled ends of blocks
    // below.
    std::size_t bytes = rows_.capacity() * sizeof(RowStart);
    for (const Block& block : blocks_) bytes += block.size;
    return bytes;
}

}  // namespace tevra
