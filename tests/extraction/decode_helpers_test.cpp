/*
 * Checks the small helpers that turn the raw bytes and names of call record files into text and
 * numbers: hex digits, byte-order values, decimal text, dates, times and the area code of a
 * folder. Byte positions handed to the helpers count from 1, not 0. Where two helpers must agree,
 * one serves as the measure of the other: packedDecimalValue is held to leadingNumber over
 * hexDigits, the in-place writers to the appending ones, and decimalWord to putDecimal.
 */
#include "extraction/decode_helpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace tevra {
namespace {

TEST(DecodeHelpers, HexDigitsAreUpperCaseHighNibbleFirst) {
    const unsigned char buffer[] = {0xFF, 0x04, 0x5A, 0xBC};
    // Position 2 with count 2 means buffer[1] and buffer[2], hence 04 and 5A. A count of 0 gives
    // empty text.
    EXPECT_EQ(hexDigits(buffer, 2, 2), "045A");
    EXPECT_EQ(hexDigits(buffer, 1, 4), "FF045ABC");
    EXPECT_EQ(hexDigits(buffer, 3, 0), "");
    std::string out = "x";
    // Appending leaves the text already in the string alone, so the "x" stays in front.
    appendHexDigits(out, buffer, 4, 1);
    EXPECT_EQ(out, "xBC");
}

TEST(DecodeHelpers, ByteOrderValues) {
    const unsigned char buffer[] = {0x10, 0x27, 0x00, 0x01, 0xFF};
    EXPECT_EQ(bigEndianValue(buffer, 1, 2), 0x1027u);
    EXPECT_EQ(bigEndianValue(buffer, 2, 4), 0x270001FFu);
    // The bytes 10 27 00, lowest first, make 0x002710, which is 10000; read highest first, the
    // same bytes would make 0x102700.
    EXPECT_EQ(littleEndianValue(buffer, 1, 3), 10000u);
    EXPECT_EQ(littleEndianValue(buffer, 3, 3), 0xFF0100u);
    EXPECT_EQ(littleEndianValue(buffer, 2, 3), 0x010027u);
}

struct NumberCase {
    const char* name;
    const char* text;
    double expected;
};

TEST(DecodeHelpers, LeadingNumberReadsTheDecimalValueAtTheStart) {
    // Spaces, tabs and newlines are passed over even between digits, so " 1 2\t3\n" is 123, but a
    // carriage return ends the number. Text without a digit gives 0.
    const NumberCase cases[] = {
        {"leading zero", "0123", 123},
        {"stops at a letter", "01A3", 1},
        {"no digits", "AB", 0},
        {"empty", "", 0},
        {"blanks anywhere", " 1 2\t3\n", 123},
        {"sign", "-42", -42},
        {"plus sign", "+7x", 7},
        {"fraction", "3.25", 3.25},
        {"stops at a comma", "12,5", 12},
        {"carriage return is not a blank", "1\r2", 1},
        {"sign alone", "-", 0},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(leadingNumber(c.text), c.expected) << c.name;
        // The comparison above takes -0.0 and 0.0 as equal, so the sign is checked apart: a lone
        // "-" must give plain 0, not negative zero.
        EXPECT_EQ(std::signbit(leadingNumber(c.text)), std::signbit(c.expected)) << c.name;
    }
}

struct DateCase {
    const char* name;
    int year;
    int day;
    int month;
    int dayOfMonth;
};

TEST(DecodeHelpers, DayOfYearDateUsesTheDivisibleByFourRule) {
    // January and February have 59 days in a common year, so day 60 is March 1 in 2009 but
    // February 29 in 2008. Days outside the year are not refused: 0 becomes January 0, and day 366
    // of 2009 becomes 366 - 334 = December 32. A caller that needs a real date has to check the
    // range itself.
    const DateCase cases[] = {
        {"first day", 2009, 1, 1, 1},
        {"end of January", 2009, 31, 1, 31},
        {"day 60 in a common year", 2009, 60, 3, 1},
        {"day 60 in a leap year", 2008, 60, 2, 29},
        {"1900 counts as a leap year", 1900, 60, 2, 29},
        {"last day", 2009, 365, 12, 31},
        {"last day of a leap year", 2008, 366, 12, 31},
        {"day 0 stays in January", 2009, 0, 1, 0},
        {"past the year's end stays in December", 2009, 366, 12, 32},
        {"far past the end", 2009, 9999, 12, 9999 - 334},
    };
    for (const auto& c : cases) {
        MonthDay date = dayOfYearDate(c.year, c.day);
        EXPECT_EQ(date.month, c.month) << c.name;
        EXPECT_EQ(date.day, c.dayOfMonth) << c.name;
    }
}

TEST(DecodeHelpers, HhmmssSecondsReadsEachPair) {
    EXPECT_EQ(hhmmssSeconds("000000"), 0);
    EXPECT_EQ(hhmmssSeconds("010203"), 3723);
    // Each pair is read as a leading number, so a blank may stand for the first digit, and "0A"
    // counts as 0.
    EXPECT_EQ(hhmmssSeconds(" 1 0 5"), 3600 + 0 + 5);
    EXPECT_EQ(hhmmssSeconds("0A0B01"), 1);
    // A missing pair counts as 0, and the last one may hold a fraction: "0001.5" splits into 00,
    // 01 and .5, which makes 60.5 seconds.
    EXPECT_EQ(hhmmssSeconds("0001"), 60);
    EXPECT_EQ(hhmmssSeconds("0001.5"), 60.5);
}

struct LacCase {
    const char* name;
    const char* path;
    bool flag;
    const char* expected;
};

TEST(DecodeHelpers, FolderLacIsTheHoldingFolderWhenItBeginsWith4) {
    // The name is that of the last folder before the file, whichever separator is used. It is cut
    // at a comma or a line end, either of which would split the comma-separated line the area code
    // is written into.
    const LacCase cases[] = {
        {"backslash path", "C:\\cdr\\4221\\E10B001.dat", true, "4221"},
        {"slash path", "/work/cdr/4221/E10B001.dat", true, "4221"},
        {"mixed separators", "C:\\cdr/4521\\x", true, "4521"},
        {"folder not beginning with 4", "C:\\cdr\\5221\\E10B001.dat", true, ""},
        {"flag off", "C:\\cdr\\4221\\E10B001.dat", false, ""},
        {"no separator", "E10B001.dat", true, ""},
        {"file at the root", "\\E10B001.dat", true, ""},
        {"relative folder", "4221/E10B001.dat", true, "4221"},
        {"whole folder name", "/d/4x-old/f", true, "4x-old"},
        {"name up to a comma", "/d/4221,old/f", true, "4221"},
        {"name up to a line end", "/d/4221\r\nx/f", true, "4221"},
        {"comma right after the 4", "/d/4,221/f", true, "4"},
    };
    for (const auto& c : cases) EXPECT_EQ(folderLac(c.path, c.flag), c.expected) << c.name;
}

TEST(DecodeHelpers, PackedDecimalValueIsLeadingNumberOfTheHexDigits) {
    const unsigned char buffer[] = {0x00, 0x31, 0x0A, 0x31, 0x99, 0x99, 0x12, 0xF4, 0xA1, 0x00};
    // Takes each run of bytes that starts at positions 1 to 9 and stays inside the ten bytes. The
    // letters placed among them end the number early: 31 0A 31 reads as "310A31" and gives 310.
    for (std::size_t first = 1; first <= 9; ++first)
        for (std::size_t count = 1; first + count <= 11; ++count)
            EXPECT_EQ(packedDecimalValue(buffer, first, count), leadingNumber(hexDigits(buffer, first, count)))
                << first << "," << count;
}

TEST(DecodeHelpers, InPlaceWritersMatchTheAppendingOnes) {
    // The writers return the position after their last character and the text is taken up to
    // there, with no reliance on a closing NUL. The longest text here, that of UINT64_MAX, has 20
    // characters.
    char buffer[24];
    const int64_t values[] = {0, 7, 10, 99, 100, 65536, 16777215, INT64_MAX};
    for (int64_t v : values) {
        std::string appended;
        appendDecimal(appended, v);
        EXPECT_EQ(std::string(buffer, putDecimal(buffer, static_cast<uint64_t>(v))), appended);
    }
    // UINT64_MAX does not fit the int64_t list above, so its text is written out.
    EXPECT_EQ(std::string(buffer, putDecimal(buffer, UINT64_MAX)), "18446744073709551615");
    const unsigned char bytes[] = {0x04, 0x5A, 0xFF};
    EXPECT_EQ(std::string(buffer, putHexDigits(buffer, bytes, 1, 3)), "045AFF");
    // Only the last two digits are kept: 109 gives "09".
    EXPECT_EQ(std::string(buffer, putTwoDigits(buffer, 109)), "09");
}

// Every three-byte value (the EWSD durations and units), and every power of ten and its
// neighbours up to the largest eight-digit value: the word holds putDecimal's text, then
// NULs.
TEST(DecodeHelpers, DecimalWordHoldsTheDecimalText) {
    auto expectSame = [](uint32_t value) {
        char expected[24], text[8];
        std::string_view digits(expected, static_cast<std::size_t>(putDecimal(expected, value) - expected));
        unsigned length = 0;
        uint64_t word = decimalWord(value, length);
        // Copying the word to memory checks its byte order too: the first digit must lie at the
        // lowest address.
        std::memcpy(text, &word, 8);
        // The padding is compared only once the length has matched. These values have at most
        // eight digits, so 8 - length cannot wrap below zero.
        if (std::string_view(text, length) != digits ||
            std::string_view(text + length, 8 - length) != std::string_view("\0\0\0\0\0\0\0\0", 8 - length))
            ADD_FAILURE() << "decimalWord(" << value << ") gives " << std::string_view(text, 8) << " of length "
                          << length;
    };
    for (uint32_t value = 0; value < (1u << 24); ++value) expectSame(value);
    // The last power, 100000000, has nine digits and adds only its lower neighbour, 99999999. The
    // largest product, 900000009, still fits in 32 bits.
    for (uint32_t power = 1; power <= 100000000; power *= 10)
        for (uint32_t value : {power - 1, power, power + 1, 2 * power - 1, 5 * power, 9 * power + 9})
            if (value < 100000000) expectSame(value);
    expectSame(99999999);
    expectSame(12345678);
    expectSame(90000009);
}

// Around every power of ten and every power of two of 32 bits, where the count changes
// or the table's entry does.
TEST(DecodeHelpers, DecimalDigitsCountTheDigitsOfEveryValue) {
    std::vector<uint32_t> values = {0, UINT32_MAX};
    // The 64-bit counter lets the loop end: after 1000000000 comes 10000000000, which would wrap
    // in 32 bits and never pass UINT32_MAX.
    for (uint64_t power = 1; power <= UINT32_MAX; power *= 10)
        for (uint64_t value : {power - 1, power, power + 1}) values.push_back(static_cast<uint32_t>(value));
    for (unsigned bit = 0; bit < 32; ++bit)
        for (uint64_t value : {(uint64_t{1} << bit) - 1, uint64_t{1} << bit, (uint64_t{1} << bit) + 1})
            values.push_back(static_cast<uint32_t>(value));
    for (uint32_t value : values) EXPECT_EQ(decimalDigits(value), std::to_string(value).size()) << value;
}

TEST(DecodeHelpers, DecimalAndTwoDigitText) {
    std::string out;
    appendDecimal(out, 0);
    out += ',';
    appendDecimal(out, 65536);
    out += ',';
    appendDecimal(out, -12);
    out += ',';
    // The size of INT64_MIN is one more than INT64_MAX, so its digits cannot be had by negating it
    // as an int64_t.
    appendDecimal(out, INT64_MIN);
    EXPECT_EQ(out, "0,65536,-12,-9223372036854775808");
    out.clear();
    for (int v : {0, 9, 10, 99, 100, 109, 255}) appendTwoDigits(out, v);
    EXPECT_EQ(out, "00091099000955");
}

}  // namespace
}  // namespace tevra
