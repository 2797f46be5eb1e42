#pragma once
// Fixed columns of the text records of AXE and 5ESS files, and the decimal text of the
// numbers read from them. Columns are 1-based, as in the record layouts.

#include "core/text.h"
#include "extraction/decode_helpers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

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

inline void appendNumber(std::string& out, double value) {
    char text[64];
    out.append(text, putNumber(text, value));
}

}  // namespace tevra
