#pragma once
// Packed digits with their F fillers left out, as OCB and C-DOT numbers carry them. The
// shared hexadecimal writers always give two digits per byte, so the decoders that drop
// fillers build a table of their own from the characters they give nibbles 0 to E.

#include <array>
#include <cstddef>
#include <cstring>

namespace tevra {

// The characters of one byte: 0, 1 or 2.
struct FillerFreeDigits {
    char text[2];
    unsigned char length;
};

using FillerFreeTable = std::array<FillerFreeDigits, 256>;

// `nibbleCharacters` holds the characters of nibbles 0 to E.
constexpr FillerFreeTable makeFillerFreeTable(const char (&nibbleCharacters)[16]) {
    FillerFreeTable table{};
    for (unsigned byte = 0; byte < 256; ++byte) {
        FillerFreeDigits& entry = table[byte];
        for (unsigned nibble : {byte >> 4, byte & 0x0F}) {
            if (nibble != 0x0F) entry.text[entry.length++] = nibbleCharacters[nibble];
        }
    }
    return table;
}

// The characters of `count` bytes from `bytes`; returns the end of the text. Two
// characters are stored for every byte, so `out` needs room for 2 * count.
inline char* putFillerFreeDigits(char* out, const FillerFreeTable& table, const unsigned char* bytes,
                                 std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const FillerFreeDigits& digits = table[bytes[i]];
        std::memcpy(out, digits.text, 2);
        out += digits.length;
    }
    return out;
}

}  // namespace tevra
