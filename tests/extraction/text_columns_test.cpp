#include "extraction/decoders/text_columns.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

// The word by word readers of AXE and 5ESS columns give what the character by character
// ones give, for every kind of column: digits, blanks, other characters, line-breaking
// bytes at every place, and bytes just outside the column that must not count.
namespace tevra::test {
namespace {

// The column's text in a buffer whose bytes after it are `after`, with room for every
// piece read. Columns are read with SSE2 where the machine has it and character by
// character elsewhere; both ways are checked here.
struct Padded {
    char bytes[96];
    Padded(std::string_view column, char after) {
        std::string text(sizeof bytes, after);
        text.replace(0, column.size(), column);
        text.copy(bytes, sizeof bytes);
    }
};

std::string written(char* begin, char* end) { return std::string(begin, end); }

TEST(TextColumnWords, SixCharacterNumbersAsTheCharacterPathWritesThem) {
    const char* columns[] = {
        "000094",    "000000", "999999", "100000", "000001", "010000",  "900000",  "  45  ", "4 5   ",
        "    45",    "      ", "-00045", "12.5  ", "  ab  ", "00000\n", "0000 0",  "00,000", "\xB0\xB1\xB2\xB3\xB4\xB5",
        "00000\xB9", "00000:", "/00000", "0000.5", "01 203", "235959",  "\t00045",
    };
    for (const char* column : columns) {
        SCOPED_TRACE(column);
        std::string_view text(column, 6);
        for (char after : {'7', ' ', ','}) {
            Padded in(text, after);
            char expected[32], actual[32];
            EXPECT_EQ(written(actual, words::putSixColumnNumber(actual, in.bytes)),
                      written(expected, putColumnNumber(expected, text)));
            EXPECT_EQ(written(actual, words::putSixHhmmssSeconds(actual, in.bytes)),
                      written(expected, putHhmmssSeconds(expected, text)));
        }
    }
}

template <std::size_t Width>
void expectTrimmedAsTrimSpaces(std::string_view column) {
    SCOPED_TRACE("width " + std::to_string(Width) + ": \"" + std::string(column) + "\"");
    ASSERT_EQ(column.size(), Width);
    for (char after : {'X', ' ', 'F'}) {
        Padded in(column, after);
        words::Column<Width, true> vectors(in.bytes);
        words::Column<Width, false> bytes(in.bytes);
        std::string_view trimmed = trimSpaces(column);
        char actual[64];
        EXPECT_EQ(written(actual, vectors.putTrimmed(actual)), std::string(trimmed));
        EXPECT_EQ(written(actual, bytes.putTrimmed(actual)), std::string(trimmed));
        if (!trimmed.empty() && trimmed.back() == 'F') trimmed.remove_suffix(1);
        EXPECT_EQ(written(actual, vectors.putTrimmed(actual, true)), std::string(trimmed));
        EXPECT_EQ(written(actual, bytes.putTrimmed(actual, true)), std::string(trimmed));
    }
}

template <std::size_t Width>
void expectTrimmedColumns() {
    auto padded = [](std::string_view text, std::size_t at) {
        std::string column(Width, ' ');
        column.replace(at, text.size(), text);
        return column;
    };
    expectTrimmedAsTrimSpaces<Width>(std::string(Width, ' '));
    expectTrimmedAsTrimSpaces<Width>(std::string(Width, '9'));
    expectTrimmedAsTrimSpaces<Width>(padded("4521234567", 0));
    expectTrimmedAsTrimSpaces<Width>(padded("95123", Width - 5));
    expectTrimmedAsTrimSpaces<Width>(padded("12 34", 2));
    expectTrimmedAsTrimSpaces<Width>(padded("\t1\t", 1));
    expectTrimmedAsTrimSpaces<Width>(padded("F", 0));
    expectTrimmedAsTrimSpaces<Width>(padded("12F", 4));
    expectTrimmedAsTrimSpaces<Width>(padded("12 F", 0));
    expectTrimmedAsTrimSpaces<Width>(padded("FF", Width - 2));
    // One character at every place, and every last word full or cut.
    for (std::size_t at = 0; at < Width; ++at) expectTrimmedAsTrimSpaces<Width>(padded("7", at));
    expectTrimmedAsTrimSpaces<Width>(padded("1", 0).replace(Width - 1, 1, "2"));
}

TEST(TextColumnWords, TrimmedNumbersAsTrimSpacesGivesThem) {
    expectTrimmedColumns<10>();
    expectTrimmedColumns<15>();
    expectTrimmedColumns<24>();
}

template <std::size_t Width, bool Vectors>
void expectLineBreakersFound() {
    using Column = words::Column<Width, Vectors>;
    for (char breaker : {',', '\r', '\n', '\\'}) {
        for (std::size_t at = 0; at < Width; ++at) {
            std::string column(Width, '5');
            column[at] = breaker;
            Padded in(column, '5');
            EXPECT_TRUE(Column(in.bytes).holdsLineBreaker()) << Width << " at " << at;
        }
        // Just after the column, and bytes that equal a breaker in their low seven bits or
        // sit next to one, count for nothing.
        Padded outside(std::string(Width, '5'), breaker);
        EXPECT_FALSE(Column(outside.bytes).holdsLineBreaker()) << Width;
    }
    std::string near(Width, '\x01');
    for (std::size_t i = 0; i < Width; i += 2) near[i] = static_cast<char>(i % 4 == 0 ? 0xAC : 0xDC);
    Padded in(near, '\0');
    EXPECT_FALSE(Column(in.bytes).holdsLineBreaker()) << Width;
}

TEST(TextColumnWords, LineBreakingBytesFoundAtEveryPlaceOfTheColumnOnly) {
    expectLineBreakersFound<6, true>();
    expectLineBreakersFound<10, true>();
    expectLineBreakersFound<15, true>();
    expectLineBreakersFound<24, true>();
    expectLineBreakersFound<46, true>();
    expectLineBreakersFound<15, false>();
    expectLineBreakersFound<46, false>();
    for (std::size_t at = 0; at < 8; ++at) {
        Padded in(std::string(at, '0') + ",", '0');
        EXPECT_EQ(words::sixHoldLineBreaker(in.bytes), at < 6) << at;
    }
}

TEST(TextColumnWords, DateAndTimeAsTheCharacterPathWritesThem) {
    for (std::string_view r : {"090131235907", "  ab 9\t1:2;3"}) {
        Padded in(r, ',');
        char expected[32], actual[32];
        EXPECT_EQ(written(actual, words::putDateTime(actual, in.bytes, in.bytes + 6)),
                  written(expected, putDateTime(expected, r, {1, 3, 5, 7, 9, 11})));
    }
}

}  // namespace
}  // namespace tevra::test
