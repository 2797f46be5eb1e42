#pragma once
// Fixed columns of the text records of AXE and 5ESS files, and the decimal text of the
// numbers read from them. Columns are 1-based, as in the record layouts.

#include "core/text.h"
#include "extraction/decode_helpers.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tevra {

// The `count` characters from column `first`, cut at the end of the record.
inline std::string_view columnText(std::string_view record, std::size_t first, std::size_t count) {
    if (first > record.size())
        return {};
    return record.substr(first - 1, count);
}

struct DateTimeColumns {
    std::size_t year, month, day, hour, minute, second;
};

// "20" + year + "-" + month + "-" + day + "," + hour + ":" + minute + ":" + second, each
// two characters copied from the record as they stand.
inline void appendDateTime(std::string& line, std::string_view record, const DateTimeColumns& at) {
    line += "20";
    line += columnText(record, at.year, 2);
    line += '-';
    line += columnText(record, at.month, 2);
    line += '-';
    line += columnText(record, at.day, 2);
    line += ',';
    line += columnText(record, at.hour, 2);
    line += ':';
    line += columnText(record, at.minute, 2);
    line += ':';
    line += columnText(record, at.second, 2);
}

// A number read from record characters, as decimal text: whole values without a point,
// others with at most 15 significant digits and no trailing zeros (0.5, -12.25).
inline void appendNumber(std::string& out, double value) {
    if (value == std::trunc(value) && std::fabs(value) < 1e15) {
        appendDecimal(out, static_cast<int64_t>(value));
        return;
    }
    int wholeDigits = 1;
    for (double magnitude = std::fabs(value); magnitude >= 10 && wholeDigits < 15; magnitude /= 10)
        ++wholeDigits;
    char text[64];
    auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 15 - wholeDigits);
    if (error != std::errc()) {
        out += '0';
        return;
    }
    while (end[-1] == '0')
        --end;
    if (end[-1] == '.')
        --end;
    std::string_view digits(text, static_cast<std::size_t>(end - text));
    out += digits == "-0" ? std::string_view("0") : digits;
}

}  // namespace tevra
