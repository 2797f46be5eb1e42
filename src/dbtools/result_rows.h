#pragma once
// The rows of a result, packed: each row's cells lie one after the other in large
// blocks of text, each preceded by its length, so a million rows of six columns cost
// their text and a few bytes per cell, not a string object per cell. NULL is told
// apart from the empty text.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tevra {

class ResultRows {
public:
    explicit ResultRows(std::size_t columnCount = 0) : columns_(columnCount) {}
    ResultRows(ResultRows&&) noexcept = default;
    ResultRows& operator=(ResultRows&&) noexcept = default;

    std::size_t columnCount() const { return columns_; }
    std::size_t rowCount() const { return rows_.size(); }
    bool empty() const { return rows_.empty(); }

    // A row of exactly columnCount() cells; nullopt is NULL.
    void appendRow(const std::vector<std::optional<std::string_view>>& cells);
    // Every row of `other`, which has the same columns, after the rows held.
    void append(const ResultRows& other);
    void clear();

    // nullopt for NULL. The view lives as long as the rows do.
    std::optional<std::string_view> cell(std::size_t row, std::size_t column) const;

    // The memory the rows hold, for the benchmark's figures.
    std::size_t bytesHeld() const;

private:
    // Where a row starts: block number and offset within it.
    struct RowStart {
        std::uint32_t block;
        std::uint32_t offset;
    };
    struct Block {
        std::unique_ptr<char[]> data;
        std::size_t size = 0;
        std::size_t used = 0;
    };

    char* reserve(std::size_t bytes, RowStart& start);
    void appendEncoded(std::string_view encoded);

    std::size_t columns_;
    std::vector<Block> blocks_;
    std::vector<RowStart> rows_;
    std::string scratch_;
};

}  // namespace tevra
