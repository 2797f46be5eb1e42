/*
 * Turns bytes and record text into hexadecimal digits and numbers, and takes an area code from a
 * path; the functions share no state. Reading is lenient: leadingNumber gives 0 for text without a
 * number, and hhmmssSeconds builds on it. The append functions extend the caller's string.
 */
#include "extraction/decode_helpers.h"

#include "core/text.h"

namespace tevra {

namespace {

bool isIgnoredBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

}  // namespace

std::string hexDigits(const unsigned char* buffer, std::size_t first, std::size_t count) {
    std::string text;
    text.reserve(2 * count);
    appendHexDigits(text, buffer, first, count);
    return text;
}

void appendHexDigits(std::string& out, const unsigned char* buffer, std::size_t first, std::size_t count) {
    std::size_t start = out.size();
    out.resize(start + 2 * count);
    putHexDigits(out.data() + start, buffer, first, count);
}

double leadingNumber(std::string_view text) {
    // Record columns mostly hold digits and blanks only: their value is their digits.
    uint64_t digits = 0;
    std::size_t n = 0;
    // Stops at 15 characters because a whole number of 15 digits is still exact in a double. Only
    // a text made up of digits and spaces returns from here, so "1 2" gives 12; other texts are
    // read again from their start.
    for (; n < text.size() && n < 15; ++n) {
        char c = text[n];
        if (isDigit(c))
            digits = digits * 10 + static_cast<uint64_t>(c - '0');
        else if (c != ' ')
            break;
    }
    if (n == text.size()) return static_cast<double>(digits);
    std::size_t i = 0;
    auto skipBlanks = [&] {
        while (i < text.size() && isIgnoredBlank(text[i])) ++i;
    };
    skipBlanks();
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    double value = 0;
    for (skipBlanks(); i < text.size() && isDigit(text[i]); skipBlanks()) value = value * 10 + (text[i++] - '0');
    if (i < text.size() && text[i] == '.') {
        ++i;
        double scale = 0.1;
        for (skipBlanks(); i < text.size() && isDigit(text[i]); skipBlanks()) {
            value += (text[i++] - '0') * scale;
            scale /= 10;
        }
    }
    return negative && value != 0 ? -value : value;
}

double hhmmssSeconds(std::string_view text) {
    // A pair past the end counts as 0, and the check keeps substr from throwing: "0130" gives 1 *
    // 3600 + 30 * 60 = 5400.
    auto pair = [&](std::size_t at) { return at < text.size() ? leadingNumber(text.substr(at, 2)) : 0.0; };
    return pair(0) * 3600 + pair(2) * 60 + pair(4);
}

std::string folderLac(std::string_view path, bool lacFromFolder) {
    if (!lacFromFolder) return {};
    std::size_t last = path.find_last_of("\\/");
    if (last == std::string_view::npos) return {};
    // With the only separator at 0, last - 1 would wrap to npos and the search would find that
    // same separator again.
    std::size_t before = last == 0 ? std::string_view::npos : path.find_last_of("\\/", last - 1);
    std::size_t start = before == std::string_view::npos ? 0 : before + 1;
    std::string_view folder = path.substr(start, last - start);
    if (folder.empty() || folder.front() != '4') return {};
    // A folder "4221,old" gives the area code 4221: a comma or a line end there would
    // split every calling number of the file into two fields.
    return std::string(folder.substr(0, lineBreakerAt(folder)));
}

void appendDecimal(std::string& out, int64_t value) {
    char digits[21];
    char* p = digits;
    if (value < 0) *p++ = '-';
    // Negating as unsigned also works for the smallest int64_t, whose positive value does not fit
    // an int64_t.
    p = putDecimal(p, value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value));
    out.append(digits, p);
}

void appendTwoDigits(std::string& out, int value) {
    char digits[2];
    putTwoDigits(digits, static_cast<unsigned>(value < 0 ? -value : value));
    out.append(digits, 2);
}

}  // namespace tevra
