#pragma once
// Field encodings shared by the sample writers: packed decimal digits, binary values and
// the day of the year.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tevra::sample {

// The nibble of a digit or of a hexadecimal letter; anything else is the filler F.
inline unsigned char digitNibble(char c) {
    if (c >= '0' && c <= '9') return static_cast<unsigned char>(c - '0');
    if (c >= 'A' && c <= 'F') return static_cast<unsigned char>(c - 'A' + 10);
    return 0x0F;
}

// Packs nibbles two to a byte, high nibble first, into `count` bytes at `out`; nibbles
// past the end of `nibbles` are `filler`.
inline void packNibbles(unsigned char* out, std::size_t count, std::string_view nibbles, unsigned char filler) {
    for (std::size_t i = 0; i < count; ++i) {
        unsigned char high = 2 * i < nibbles.size() ? static_cast<unsigned char>(nibbles[2 * i]) : filler;
        unsigned char low = 2 * i + 1 < nibbles.size() ? static_cast<unsigned char>(nibbles[2 * i + 1]) : filler;
        out[i] = static_cast<unsigned char>(high << 4 | low);
    }
}

// Digit text as nibble values, each digit mapped by `map`.
template <typename Map>
std::string nibblesOf(std::string_view digits, Map map) {
    std::string nibbles;
    nibbles.reserve(digits.size());
    for (char c : digits) nibbles.push_back(static_cast<char>(map(c)));
    return nibbles;
}

// A number below 10^(2*count) as packed decimal, most significant digits first.
inline void packDecimal(unsigned char* out, std::size_t count, unsigned value) {
    for (std::size_t i = count; i > 0; --i) {
        unsigned pair = value % 100;
        value /= 100;
        out[i - 1] = static_cast<unsigned char>((pair / 10) << 4 | pair % 10);
    }
}

inline void putBigEndian(unsigned char* out, std::size_t count, uint32_t value) {
    for (std::size_t i = count; i > 0; --i) {
        out[i - 1] = static_cast<unsigned char>(value & 0xFF);
        value >>= 8;
    }
}

inline void putLittleEndian(unsigned char* out, std::size_t count, uint32_t value) {
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = static_cast<unsigned char>(value & 0xFF);
        value >>= 8;
    }
}

// February has 29 days in years divisible by 4, as the exchanges count.
inline int monthLength(int year, int month) {
    static constexpr int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && year % 4 == 0 ? 29 : lengths[month - 1];
}

inline int dayOfYear(int year, int month, int day) {
    for (int m = 1; m < month; ++m) day += monthLength(year, m);
    return day;
}

// Two decimal digits of a value below 100, appended as text.
inline void appendTwo(std::string& out, int value) {
    out.push_back(static_cast<char>('0' + value / 10 % 10));
    out.push_back(static_cast<char>('0' + value % 10));
}

// Six digits, leading zeros kept.
inline void appendSix(std::string& out, int value) {
    appendTwo(out, value / 10000 % 100);
    appendTwo(out, value / 100 % 100);
    appendTwo(out, value % 100);
}

// A number of seconds as HHMMSS.
inline void appendHhmmss(std::string& out, int seconds) {
    appendSix(out, seconds / 3600 * 10000 + seconds / 60 % 60 * 100 + seconds % 60);
}

}  // namespace tevra::sample
