#pragma once
// Decoding helpers shared by several decoders. Positions are 1-based, as everywhere
// in CDR files.

#include "core/calendar.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace tevra {

namespace detail {

// The two hexadecimal digits of every byte and the two decimal digits of 0 to 99, for
// the in-place writers below.
struct DigitPairs {
    char hex[256][2];
    char decimal[100][2];
};

constexpr DigitPairs makeDigitPairs() {
    const char* letters = "0123456789ABCDEF";
    DigitPairs t{};
    for (int b = 0; b < 256; ++b) {
        t.hex[b][0] = letters[b >> 4];
        t.hex[b][1] = letters[b & 15];
    }
    for (int v = 0; v < 100; ++v) {
        t.decimal[v][0] = static_cast<char>('0' + v / 10);
        t.decimal[v][1] = static_cast<char>('0' + v % 10);
    }
    return t;
}

inline constexpr DigitPairs kDigitPairs = makeDigitPairs();

}  // namespace detail

// Two upper-case hexadecimal digits per byte, high nibble first.
std::string hexDigits(const unsigned char* buffer, std::size_t first, std::size_t count);
// Appends the same digits to `out` (no allocation when `out` has room).
void appendHexDigits(std::string& out, const unsigned char* buffer, std::size_t first, std::size_t count);
// The value leadingNumber gives for the hexDigits of the bytes (packed decimal): the
// digits up to the first nibble above 9.
inline uint32_t packedDecimalValue(const unsigned char* buffer, std::size_t first, std::size_t count) {
    uint32_t value = 0;
    for (std::size_t i = 0; i < 2 * count; ++i) {
        unsigned char byte = buffer[first - 1 + i / 2];
        unsigned nibble = i % 2 == 0 ? byte >> 4 : byte & 0x0F;
        if (nibble > 9) break;
        value = value * 10 + nibble;
    }
    return value;
}
inline uint32_t bigEndianValue(const unsigned char* buffer, std::size_t first, std::size_t count) {
    uint32_t value = 0;
    for (std::size_t i = 0; i < count; ++i) value = (value << 8) | buffer[first - 1 + i];
    return value;
}
inline uint32_t littleEndianValue(const unsigned char* buffer, std::size_t first, std::size_t count) {
    uint32_t value = 0;
    for (std::size_t i = count; i > 0; --i) value = (value << 8) | buffer[first - 2 + i];
    return value;
}
// The decimal value at the start of the text: blanks, tabs and line feeds are
// skipped wherever they stand, then a sign, digits and a fraction are read.
double leadingNumber(std::string_view text);

// Month and day of a day of the year; February has 29 days when the year is divisible by 4.
inline MonthDay dayOfYearDate(int year, int dayOfYear) {
    return dayOfYearDate(year, dayOfYear, LeapRule::EveryFourthYear);
}
// HHMMSS as seconds, each pair read with leadingNumber; a pair with a fraction (".5")
// keeps it, like every number read from record text.
double hhmmssSeconds(std::string_view text);
// The area code taken from the name of the file's folder, or empty. A folder name is
// taken up to its first byte that would break the output line (lineBreakerAt).
std::string folderLac(std::string_view path, bool lacFromFolder);

// No field of an ExtractedRecord may hold a byte that breaks the line apart: the comma
// between fields, the CR and LF that end a line, or the backslash that the import reads
// as an escape ("\," joins two fields, "\N" is NULL). Binary families give only digits
// and letters; these guard the texts taken from files, names and options.
inline bool breaksLine(char c) { return c == ',' || c == '\r' || c == '\n' || c == '\\'; }
// The position of the first such byte, or npos.
inline std::size_t lineBreakerAt(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i)
        if (breaksLine(text[i])) return i;
    return std::string_view::npos;
}

// Whether the text holds such a byte, eight bytes at a time: a byte equal to c is a zero
// byte of x ^ c, which (v - 0x01...) & ~v & 0x80... finds in all eight at once.
inline bool holdsLineBreaker(std::string_view text) {
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kHighs = 0x8080808080808080ull;
    auto holds = [](uint64_t x, unsigned char c) {
        uint64_t v = x ^ (kOnes * c);
        return ((v - kOnes) & ~v & kHighs) != 0;
    };
    auto holdsAt = [&](std::size_t i) {
        uint64_t x;
        std::memcpy(&x, text.data() + i, 8);
        return holds(x, ',') || holds(x, '\r') || holds(x, '\n') || holds(x, '\\');
    };
    if (text.size() < 8) {
        for (char c : text)
            if (breaksLine(c)) return true;
        return false;
    }
    // The last eight bytes are read as one more word, overlapping the one before.
    for (std::size_t i = 0; i + 8 < text.size(); i += 8)
        if (holdsAt(i)) return true;
    return holdsAt(text.size() - 8);
}

// Calendar checks by the exchanges' rule, the one dayOfYearDate follows: every year
// divisible by 4 is a leap year.
inline int daysInYear(int year) { return daysInYear(year, LeapRule::EveryFourthYear); }
inline bool isCalendarDate(int year, int month, int day) {
    return isCalendarDate(year, month, day, LeapRule::EveryFourthYear);
}
inline bool isTimeOfDay(unsigned hour, unsigned minute, unsigned second) {
    return hour < 24 && minute < 60 && second < 60;
}
// Whether every nibble of the bytes is a decimal digit, as packed dates and times must be.
// Four bytes at a time: a nibble above 9 carries into bit 4 of its byte when 6 is added.
inline bool isPackedDecimal(const unsigned char* buffer, std::size_t first, std::size_t count) {
    const unsigned char* p = buffer + first - 1;
    for (; count >= 4; count -= 4, p += 4) {
        uint32_t x;
        std::memcpy(&x, p, 4);
        uint32_t lows = (x & 0x0F0F0F0Fu) + 0x06060606u;
        uint32_t highs = ((x >> 4) & 0x0F0F0F0Fu) + 0x06060606u;
        if (((lows | highs) & 0x10101010u) != 0) return false;
    }
    for (; count > 0; --count, ++p)
        if ((*p >> 4) > 9 || (*p & 0x0F) > 9) return false;
    return true;
}
// The value of one packed decimal byte (0x59 gives 59).
inline unsigned packedByteValue(unsigned char byte) { return (byte >> 4) * 10u + (byte & 0x0Fu); }

// Decimal text of a number, appended without streams or locales.
void appendDecimal(std::string& out, int64_t value);
// Two digits with a leading zero below 10; a value of 100 or more keeps its last two digits.
void appendTwoDigits(std::string& out, int value);

// The same texts written at `out`, for lines built in place (ExtractionRun::beginRecord);
// each returns the position after what it wrote.
inline char* putHexDigits(char* out, const unsigned char* buffer, std::size_t first, std::size_t count) {
    const unsigned char* bytes = buffer + first - 1;
    for (std::size_t i = 0; i < count; ++i, out += 2) std::memcpy(out, detail::kDigitPairs.hex[bytes[i]], 2);
    return out;
}
// At most 20 characters.
inline char* putDecimal(char* out, uint64_t value) {
    if (value < 10) {
        *out = static_cast<char>('0' + value);
        return out + 1;
    }
    char digits[20];
    char* p = digits + sizeof digits;
    for (; value >= 100; value /= 100) {
        p -= 2;
        std::memcpy(p, detail::kDigitPairs.decimal[value % 100], 2);
    }
    if (value >= 10) {
        p -= 2;
        std::memcpy(p, detail::kDigitPairs.decimal[value], 2);
    } else {
        *--p = static_cast<char>('0' + value);
    }
    std::size_t length = static_cast<std::size_t>(digits + sizeof digits - p);
    std::memcpy(out, p, length);
    return out + length;
}
namespace detail {

// Per highest set bit i, the number whose sum with a value of that bit has the count of
// the value's decimal digits in its upper half: the count for [2^i, 2^(i+1)), less one,
// plus what carries into the upper half from the power of ten inside that range.
constexpr std::array<uint64_t, 32> makeDigitCountTable() {
    std::array<uint64_t, 32> table{};
    for (unsigned i = 0; i < 32; ++i) {
        uint64_t low = uint64_t{1} << i;
        uint64_t high = low << 1;
        uint64_t digits = 1;
        uint64_t power = 10;
        while (power <= low) {
            power *= 10;
            ++digits;
        }
        table[i] = power < high ? (digits << 32) + ((uint64_t{1} << 32) - power) : digits << 32;
    }
    return table;
}

inline constexpr std::array<uint64_t, 32> kDigitCounts = makeDigitCountTable();

}  // namespace detail

// How many decimal digits the value has (1 for 0), from its highest set bit and one
// addition.
inline unsigned decimalDigits(uint32_t value) {
    return static_cast<unsigned>((value + detail::kDigitCounts[31 - std::countl_zero(value | 1)]) >> 32);
}
// The decimal text of a value below 100000000, without leading zeros, as the eight
// characters of one word (in memory order) of which the first `digits` count; the rest
// are NULs. On little-endian machines it is built with three multiplications: the value
// is split into lanes of four digits, then two, then one, each lane divided by a
// multiplication and a shift that gives the exact quotient for the lane's range.
inline uint64_t decimalWord(uint32_t value, unsigned& digits) {
    if constexpr (std::endian::native == std::endian::little) {
        uint64_t x = value / 10000 | uint64_t{value % 10000} << 32;
        uint64_t hundreds = (x * 10486) >> 20 & 0x0000007F0000007Full;
        x = hundreds | (x - hundreds * 100) << 16;
        uint64_t tens = (x * 103) >> 10 & 0x000F000F000F000Full;
        x = tens | (x - tens * 10) << 8;
        // The count comes from the value, not from the word, so that what follows the
        // number in the line need not wait for the multiplications.
        digits = decimalDigits(value);
        return (x + 0x3030303030303030ull) >> (8 * (8 - digits));
    } else {
        uint64_t word = 0;
        char text[20];
        digits = static_cast<unsigned>(putDecimal(text, value) - text);
        for (unsigned i = 0; i < digits; ++i) word |= uint64_t{static_cast<unsigned char>(text[i])} << (8 * (7 - i));
        return word;
    }
}
// putDecimal of a value below 100000000, written as one word: eight characters are
// written, of which the digits count.
inline char* putDecimalWord(char* out, uint32_t value) {
    unsigned digits;
    uint64_t word = decimalWord(value, digits);
    std::memcpy(out, &word, 8);
    return out + digits;
}
inline char* putTwoDigits(char* out, unsigned value) {
    value %= 100;
    out[0] = static_cast<char>('0' + value / 10);
    out[1] = static_cast<char>('0' + value % 10);
    return out + 2;
}

// A text with its first 32 characters in a fixed piece: texts that fit are copied as the
// whole piece (the line has room for it), which is quicker than a copy of exact length.
struct ShortText {
    explicit ShortText(std::string s) : text(std::move(s)) {
        length = text.size();
        std::memcpy(piece, text.data(), std::min(length, sizeof piece));
    }
    // Writes the text at `out`: the whole piece when the text fits in it.
    char* put(char* out) const {
        if (length > sizeof piece) {
            std::memcpy(out, text.data(), length);
        } else {
            std::memcpy(out, piece, sizeof piece);
        }
        return out + length;
    }
    std::string text;
    char piece[32] = {};
    std::size_t length;
};

}  // namespace tevra
