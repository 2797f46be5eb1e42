#pragma once
// Fixed columns of the text records of AXE and 5ESS files, and the decimal text of the
// numbers read from them. Columns are 1-based, as in the record layouts.

#include "core/text.h"
#include "extraction/decode_helpers.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tevra {

// The `count` characters from column `first`, cut at the end of the record.
inline std::string_view columnText(std::string_view record, std::size_t first, std::size_t count) {
    if (first > record.size()) return {};
    return record.substr(first - 1, count);
}

struct DateTimeColumns {
    std::size_t year, month, day, hour, minute, second;
};

// A text cut by the end of its record may be empty, with no data behind it.
inline char* putText(char* out, std::string_view text) { return std::copy(text.begin(), text.end(), out); }

// "20" + year + "-" + month + "-" + day + "," + hour + ":" + minute + ":" + second, each
// two characters copied from the record as they stand. At most 18 characters.
inline char* putDateTime(char* out, std::string_view record, const DateTimeColumns& at) {
    std::size_t last = std::max({at.year, at.month, at.day, at.hour, at.minute, at.second}) + 1;
    // A record that holds every column (all but those cut by the end of a block) gives
    // pairs of two characters.
    auto pair = [&](std::size_t column) {
        if (last <= record.size()) {
            std::memcpy(out, record.data() + column - 1, 2);
            out += 2;
        } else {
            out = putText(out, columnText(record, column, 2));
        }
    };
    *out++ = '2';
    *out++ = '0';
    pair(at.year);
    *out++ = '-';
    pair(at.month);
    *out++ = '-';
    pair(at.day);
    *out++ = ',';
    pair(at.hour);
    *out++ = ':';
    pair(at.minute);
    *out++ = ':';
    pair(at.second);
    return out;
}

// Whether a date or time column holds a byte that would break the line (breaksLine). In
// every layout year, month and day stand side by side, and so do hour, minute and second.
inline bool dateTimeBreaksLine(std::string_view record, const DateTimeColumns& at) {
    return holdsLineBreaker(columnText(record, at.year, 6)) || holdsLineBreaker(columnText(record, at.hour, 6));
}

// Whether the copied date and time characters are all digits: a record whose are not
// is damaged, and its line would carry a date no table can hold.
inline bool dateTimeAreDigits(std::string_view record, const DateTimeColumns& at) {
    std::string_view date = columnText(record, at.year, 6), time = columnText(record, at.hour, 6);
    return date.size() == 6 && time.size() == 6 && allDigits(date) && allDigits(time);
}

// The longest text putNumber writes for a number read from six record characters: a
// sign and 15 significant digits with their point.
constexpr std::size_t kLongestNumber = 17;

// A number read from record characters, as decimal text: whole values without a point,
// others with at most 15 significant digits and no trailing zeros (0.5, -12.25).
inline char* putNumber(char* out, double value) {
    // Whole values through an integer, which is quicker than a call to trunc.
    if (std::fabs(value) < 1e15 && static_cast<double>(static_cast<int64_t>(value)) == value) {
        if (value < 0) *out++ = '-';
        return putDecimal(out, static_cast<uint64_t>(std::fabs(value)));
    }
    int wholeDigits = 1;
    for (double magnitude = std::fabs(value); magnitude >= 10 && wholeDigits < 15; magnitude /= 10) ++wholeDigits;
    char text[64];
    auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 15 - wholeDigits);
    if (error != std::errc()) {
        *out = '0';
        return out + 1;
    }
    while (end[-1] == '0') --end;
    if (end[-1] == '.') --end;
    std::string_view digits(text, static_cast<std::size_t>(end - text));
    return putText(out, digits == "-0" ? std::string_view("0") : digits);
}

// The value of a column of digits and blanks only (blanks are ignored wherever they
// stand, as leadingNumber ignores them); false for any other column, which then goes
// through leadingNumber. A column cut to nothing is 0.
inline bool wholeNumberOf(std::string_view text, uint64_t& value) {
    value = 0;
    for (char c : text) {
        if (c >= '0' && c <= '9')
            value = value * 10 + static_cast<uint64_t>(c - '0');
        else if (c != ' ')
            return false;
    }
    return text.size() <= 15;
}

// The number of a column of record characters, as putNumber(leadingNumber(text)) writes it.
inline char* putColumnNumber(char* out, std::string_view text) {
    uint64_t value;
    return wholeNumberOf(text, value) ? putDecimal(out, value) : putNumber(out, leadingNumber(text));
}

// Six characters HHMMSS as seconds, as putNumber(hhmmssSeconds(text)) writes them.
inline char* putHhmmssSeconds(char* out, std::string_view text) {
    uint64_t hours, minutes, seconds;
    auto pair = [&](std::size_t at) { return at < text.size() ? text.substr(at, 2) : std::string_view(); };
    if (wholeNumberOf(pair(0), hours) && wholeNumberOf(pair(2), minutes) && wholeNumberOf(pair(4), seconds))
        return putDecimal(out, hours * 3600 + minutes * 60 + seconds);
    return putNumber(out, hhmmssSeconds(text));
}

// Columns read eight characters at a time, for records that hold every column of their
// layout with room behind it: `load` reads eight bytes from the column's first character,
// so whoever uses these makes sure that the bytes read lie in the buffer. The byte tests
// give the high bit of each byte for which they hold, exactly (no bit carries into the
// next byte). Little-endian only; elsewhere the decoders take the character by character
// path, which gives the same text.
namespace words {

inline constexpr bool kUsable = std::endian::native == std::endian::little;
inline constexpr uint64_t kOnes = 0x0101010101010101ull;
inline constexpr uint64_t kHighs = 0x8080808080808080ull;
inline constexpr uint64_t kLows = 0x7F7F7F7F7F7F7F7Full;

inline uint64_t load(const char* p) {
    uint64_t x;
    std::memcpy(&x, p, 8);
    return x;
}
// The high bits of the first `count` bytes (at most 8) of a word.
constexpr uint64_t firstBytes(std::size_t count) {
    return count >= 8 ? kHighs : kHighs & ((uint64_t{1} << (8 * count)) - 1);
}
inline uint64_t nonZeroBytes(uint64_t x) { return (((x & kLows) + kLows) | x) & kHighs; }
inline uint64_t bytesEqualTo(uint64_t x, unsigned char c) { return ~nonZeroBytes(x ^ (kOnes * c)) & kHighs; }
// The bytes that breakLine finds: comma, CR, LF and backslash.
inline uint64_t lineBreakers(uint64_t x) {
    return bytesEqualTo(x, ',') | bytesEqualTo(x, '\r') | bytesEqualTo(x, '\n') | bytesEqualTo(x, '\\');
}
// '0' to '9': below 0x80, at least 0x30 and below 0x3A.
inline uint64_t digits(uint64_t x) {
    uint64_t low = x & kLows;
    return (low + kOnes * (0x80 - 0x30)) & ~(low + kOnes * (0x80 - 0x3A)) & ~x & kHighs;
}

// HHMMSS at p (all six checked to be digits) as seconds: each pair's two digits join in
// one step, the one at the lower address the more significant.
inline uint64_t hhmmssValue(const char* p) {
    uint64_t x = load(p) & 0x00000F0F0F0F0F0Full;
    x = (x * (10 * 256 + 1)) >> 8 & 0x000000FF00FF00FFull;
    return (x & 0xFF) * 3600 + (x >> 16 & 0xFF) * 60 + (x >> 32);
}

#if defined(__SSE2__)
inline constexpr bool kVectors = true;
#else
inline constexpr bool kVectors = false;
#endif

// A column of Width characters (at most 64) at p, read in pieces of 16 characters:
// 16 * ceil(Width / 16) bytes are read. Each piece gives one bit per character for the
// line-breaking bytes and for the blanks, with SSE2 in a few instructions, elsewhere (or
// with Vectors false, which the tests use to check that way too) character by character.
template <std::size_t Width, bool Vectors = kVectors>
class Column {
public:
    static_assert(Width <= 64);
    static constexpr std::size_t kPieces = (Width + 15) / 16;
    static constexpr std::size_t kWords = (Width + 7) / 8;
    explicit Column(const char* p) : p_(p) {
        uint64_t blanks = 0;
        for (std::size_t i = 0; i < kPieces; ++i) {
            uint64_t breakers = 0, spaces = 0;
            pieceBits(p + 16 * i, breakers, spaces);
            breakers_ |= breakers << (16 * i);
            blanks |= spaces << (16 * i);
        }
        breakers_ &= kInColumn;
        text_ = ~blanks & kInColumn;
    }
    bool holdsLineBreaker() const { return breakers_ != 0; }
    // The column without the blanks at both ends, as trimSpaces gives it: its first
    // character and length.
    std::size_t trimmed(std::size_t& first) const {
        if (text_ == 0) {
            first = 0;
            return 0;
        }
        first = static_cast<std::size_t>(std::countr_zero(text_));
        return static_cast<std::size_t>(63 - std::countl_zero(text_)) - first + 1;
    }
    // Writes the trimmed text at out as whole words: 8 * kWords characters are written
    // and read from the text's first character on (the caller's buffers have room).
    char* putTrimmed(char* out, bool dropTrailingF = false) const {
        std::size_t first;
        std::size_t length = trimmed(first);
        if (dropTrailingF && length > 0 && p_[first + length - 1] == 'F') --length;
        std::memcpy(out, p_ + first, 8 * kWords);
        return out + length;
    }

private:
    static constexpr uint64_t kInColumn = Width == 64 ? ~uint64_t{0} : (uint64_t{1} << Width) - 1;
    static void pieceBits(const char* p, uint64_t& breakers, uint64_t& spaces) {
#if defined(__SSE2__)
        if constexpr (Vectors) {
            __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            auto equal = [x](char c) { return _mm_cmpeq_epi8(x, _mm_set1_epi8(c)); };
            __m128i found = _mm_or_si128(_mm_or_si128(equal(','), equal('\r')), _mm_or_si128(equal('\n'), equal('\\')));
            breakers = static_cast<unsigned>(_mm_movemask_epi8(found));
            spaces = static_cast<unsigned>(_mm_movemask_epi8(equal(' ')));
            return;
        }
#endif
        for (unsigned i = 0; i < 16; ++i) {
            breakers |= uint64_t{breaksLine(p[i])} << i;
            spaces |= uint64_t{p[i] == ' '} << i;
        }
    }
    const char* p_;
    uint64_t breakers_ = 0;
    uint64_t text_ = 0;
};

// Whether any of the six characters at p breaks the line.
inline bool sixHoldLineBreaker(const char* p) { return (lineBreakers(load(p)) & firstBytes(6)) != 0; }
inline bool sixAreDigits(const char* p) { return (digits(load(p)) & firstBytes(6)) == firstBytes(6); }

// putColumnNumber and putHhmmssSeconds of the six characters at p; eight characters
// are written when they are digits.
// Six digits need no arithmetic: their number is their text without its leading zeros,
// down to the last digit.
inline char* putSixColumnNumber(char* out, const char* p) {
    uint64_t x = load(p);
    if ((digits(x) & firstBytes(6)) != firstBytes(6)) return putColumnNumber(out, std::string_view(p, 6));
    // The sixth digit always counts: the high bit of its byte stops the count there.
    uint64_t significant = (~bytesEqualTo(x, '0') & firstBytes(5)) | uint64_t{0x80} << 40;
    unsigned zeros = static_cast<unsigned>(std::countr_zero(significant)) / 8;
    x >>= 8 * zeros;
    std::memcpy(out, &x, 8);
    return out + 6 - zeros;
}
inline char* putSixHhmmssSeconds(char* out, const char* p) {
    if (sixAreDigits(p)) return putDecimalWord(out, static_cast<uint32_t>(hhmmssValue(p)));
    return putHhmmssSeconds(out, std::string_view(p, 6));
}

// putDateTime of a date YYMMDD at `date` and a time HHMMSS at `time`, built in words;
// writes 20 characters, of which 19 count.
inline char* putDateTime(char* out, const char* date, const char* time) {
    uint64_t d = load(date);
    uint64_t t = load(time);
    auto at = [](uint64_t c, unsigned i) { return c << (8 * i); };
    uint64_t first = at('2', 0) | at('0', 1) | (d & 0xFFFF) << 16 | at('-', 4) | (d >> 16 & 0xFFFF) << 40 | at('-', 7);
    uint64_t second = (d >> 32 & 0xFFFF) | at(',', 2) | (t & 0xFFFF) << 24 | at(':', 5) | (t >> 16 & 0xFFFF) << 48;
    uint32_t third = static_cast<uint32_t>(':' | (t >> 32 & 0xFFFF) << 8);
    std::memcpy(out, &first, 8);
    std::memcpy(out + 8, &second, 8);
    std::memcpy(out + 16, &third, 4);
    return out + 19;
}

}  // namespace words

inline void appendNumber(std::string& out, double value) {
    char text[64];
    out.append(text, putNumber(text, value));
}

}  // namespace tevra
