#pragma once
// The earliest and latest call of the lines written from one file, for the extraction
// ledger: the text up to the second comma of each line ("2009-01-31,23:59:07"). The
// run hands it each line as it is written.

#include <cstdint>
#include <cstring>
#include <string>

namespace tevra {

class CallSpan {
public:
    // One line without its line end. Most lines begin with "YYYY-MM-DD,HH:MM:SS,":
    // while all lines of a file do, they are compared as numbers built from those
    // bytes, and only the numbers are kept (a file's lines mostly come in time order,
    // so nearly every line is the latest so far); from the first other line on, by
    // their text up to the second comma.
    void noteLine(const char* begin, const char* end) {
        if (textOnly_ || end - begin <= kCall || begin[10] != ',' || begin[kCall] != ',') {
            noteText(begin, end);
            return;
        }
        Key key = keyOf(begin);
        if (!keyed_ || key < firstKey_) firstKey_ = key;
        if (!keyed_ || lastKey_ < key) lastKey_ = key;
        keyed_ = true;
    }
    void clear() {
        first_.clear();
        last_.clear();
        keyed_ = textOnly_ = false;
    }
    std::string first() const { return textOnly_ || !keyed_ ? first_ : textOf(firstKey_); }
    std::string last() const { return textOnly_ || !keyed_ ? last_ : textOf(lastKey_); }

private:
    static constexpr std::ptrdiff_t kCall = 19;
    // The 19 bytes as three numbers that compare as the text does (the middle one
    // overlaps the others by a byte each).
    struct Key {
        uint64_t high = 0, middle = 0;
        uint32_t low = 0;
        bool operator<(const Key& other) const {
            return high != other.high       ? high < other.high
                   : middle != other.middle ? middle < other.middle
                                            : low < other.low;
        }
    };
    static Key keyOf(const char* p) {
        uint64_t high, middle;
        uint32_t low;
        std::memcpy(&high, p, sizeof high);
        std::memcpy(&middle, p + 7, sizeof middle);
        std::memcpy(&low, p + 15, sizeof low);
        return {__builtin_bswap64(high), __builtin_bswap64(middle), __builtin_bswap32(low)};
    }
    static std::string textOf(const Key& key);
    void noteText(const char* begin, const char* end);

    std::string first_, last_;  // the texts, once a line of another form came
    Key firstKey_, lastKey_;
    bool keyed_ = false;  // a line was kept by its numbers
    bool textOnly_ = false;
};

}  // namespace tevra
