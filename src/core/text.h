#pragma once
// Small text helpers every layer uses, once: the blanks of fixed-width fields, names
// that the server compares without case, digits, and the text of a system error.

#include <cstddef>
#include <string>
#include <string_view>

namespace tevra {

// The text without the blanks (spaces) at both ends; tabs and other characters stay.
std::string_view trimSpaces(std::string_view text);

// Whether two names are the same letters regardless of case, as the server compares
// database, table and column names (ASCII; other bytes must match exactly).
bool sameNameIgnoringCase(std::string_view a, std::string_view b);

// '0' to '9' only, whatever the locale.
constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }
// Every character a digit (true for the empty text).
constexpr bool allDigits(std::string_view text) {
    for (char c : text) {
        if (!isDigit(c)) return false;
    }
    return true;
}

// The place of the first byte outside ASCII (0x80 and above), or npos: an ascii column
// of the server keeps such a byte only as '?'.
std::size_t firstNonAscii(std::string_view text);

// The system's text for an errno value ("No space left on device"). Safe on any
// thread, unlike std::strerror.
std::string errorText(int error);

}  // namespace tevra
