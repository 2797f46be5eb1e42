#pragma once
// Decoding helpers shared by several decoders. Positions are 1-based, as everywhere
// in CDR files.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tevra {

// Two upper-case hexadecimal digits per byte, high nibble first.
std::string hexDigits(const unsigned char* buffer, std::size_t first, std::size_t count);
// Appends the same digits to `out` (no allocation when `out` has room).
void appendHexDigits(std::string& out, const unsigned char* buffer, std::size_t first, std::size_t count);
// The value leadingNumber gives for the hexDigits of the bytes (packed decimal): the
// digits up to the first nibble above 9.
uint32_t packedDecimalValue(const unsigned char* buffer, std::size_t first, std::size_t count);
uint32_t bigEndianValue(const unsigned char* buffer, std::size_t first, std::size_t count);
uint32_t littleEndianValue(const unsigned char* buffer, std::size_t first, std::size_t count);
// The decimal value at the start of the text: blanks, tabs and line feeds are
// skipped wherever they stand, then a sign, digits and a fraction are read.
double leadingNumber(std::string_view text);

struct MonthDay {
    int month;
    int day;
};
// Month and day of a day of the year; February has 29 days when the year is divisible by 4.
MonthDay dayOfYearDate(int year, int dayOfYear);
// HHMMSS as seconds, each pair read with leadingNumber.
long long hhmmssSeconds(std::string_view text);
// The area code taken from the name of the file's folder, or empty.
std::string folderLac(std::string_view path, bool lacFromFolder);

// Decimal text of a number, appended without streams or locales.
void appendDecimal(std::string& out, int64_t value);
// Two digits with a leading zero below 10; a value of 100 or more keeps its last two digits.
void appendTwoDigits(std::string& out, int value);

// The same texts written at `out`, for lines built in place (ExtractionRun::beginRecord);
// each returns the position after what it wrote.
char* putHexDigits(char* out, const unsigned char* buffer, std::size_t first, std::size_t count);
char* putDecimal(char* out, uint64_t value);  // at most 20 characters
inline char* putTwoDigits(char* out, unsigned value) {
    value %= 100;
    out[0] = static_cast<char>('0' + value / 10);
    out[1] = static_cast<char>('0' + value % 10);
    return out + 2;
}

}  // namespace tevra
