#include "extraction/decoders/decoders.h"

#include "core/rounding.h"
#include "extraction/block_reader.h"
#include "extraction/decode_helpers.h"
#include "platform/program.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tevra {

namespace {

// Working fields, 1-based as the record array of the trade: date, time, calling number,
// called number, duration, charge units.
enum Field { Date = 1, Time = 2, Calling = 3, Called = 4, Duration = 5, Units = 6 };

// Records below this length cannot hold their own header; packages begin at position 9.
constexpr std::size_t kMinimumRecordLength = 9;
constexpr int kTransitLimit = 31;

enum class WalkEnd { Stopped, CutByFileEnd, ScanPassedEnd, GivenUp };

// What a package does with the walk position; the decoded packages each have a kind of
// their own, so that one dense switch dispatches every package.
enum class PackageKind {
    Unsupported,
    Fixed,
    OwnLength,
    DateTime,           // 100
    Called,             // 101
    Units,              // 103
    CallingWithLength,  // 142, 170
    DigitCount,         // 146
    CalledIfEmpty,      // 168
    TenDigitCalling,    // 172
    DigitString,        // 118: not decoded, stepped over
    LengthAtOffset1,    // 138: not decoded, stepped over
};

struct PackageRule {
    PackageKind kind = PackageKind::Unsupported;
    std::size_t length = 0;
};

constexpr std::array<PackageRule, 256> makePackageRules() {
    std::array<PackageRule, 256> rules{};
    auto fixed = [&](int number, std::size_t length) { rules[number] = {PackageKind::Fixed, length}; };
    fixed(102, 4);
    fixed(104, 3);  // charge units for facility usage: not decoded, stepped over
    fixed(105, 9);
    fixed(106, 9);
    fixed(107, 10);
    fixed(108, 10);
    fixed(110, 6);
    fixed(116, 8);
    fixed(120, 2);
    fixed(122, 3);
    fixed(130, 5);
    fixed(135, 5);
    for (int number : {112, 113, 119, 128, 134, 140, 141, 145, 150, 151, 152, 153, 154, 167, 171, 178, 186, 191})
        rules[number] = {PackageKind::OwnLength, static_cast<std::size_t>(number)};
    rules[100] = {PackageKind::DateTime, 0};
    rules[101] = {PackageKind::Called, 0};
    rules[103] = {PackageKind::Units, 0};
    rules[142] = rules[170] = {PackageKind::CallingWithLength, 0};
    rules[146] = {PackageKind::DigitCount, 0};
    rules[168] = {PackageKind::CalledIfEmpty, 0};
    rules[172] = {PackageKind::TenDigitCalling, 0};
    rules[118] = {PackageKind::DigitString, 0};
    rules[138] = {PackageKind::LengthAtOffset1, 0};
    return rules;
}

constexpr std::array<PackageRule, 256> kPackageRules = makePackageRules();

constexpr bool kLittleEndian = std::endian::native == std::endian::little;

// The value of a date or time byte as written: a byte of 100 or more keeps its last two
// digits. One look-up instead of a division per byte.
constexpr std::array<uint8_t, 256> kLastTwoDigits = [] {
    std::array<uint8_t, 256> table{};
    for (unsigned byte = 0; byte < 256; ++byte) table[byte] = static_cast<uint8_t>(byte % 100);
    return table;
}();

// The last day of each month 0 to 255 (0 where there is no such month) of the years 20YY
// whose YY is divisible by 4 ([1]) and of the others ([0]), so that the date check of a
// record is two look-ups.
const std::array<std::array<uint8_t, 256>, 2> kLastDays = [] {
    std::array<std::array<uint8_t, 256>, 2> table{};
    for (int leap = 0; leap < 2; ++leap)
        for (int month = 1; month <= 12; ++month)
            table[leap][month] =
                static_cast<uint8_t>(daysInMonth(leap ? 2004 : 2001, month, LeapRule::EveryFourthYear));
    return table;
}();

// Characters placed in one 8-byte word at the place they take in memory: character i of
// the word, and the two characters of a pair at i and i + 1.
constexpr uint64_t charAt(unsigned char c, unsigned i) {
    return kLittleEndian ? uint64_t{c} << (8 * i) : uint64_t{c} << (8 * (7 - i));
}
inline uint64_t pairAt(const char (&pair)[2], unsigned i) {
    uint16_t both;
    std::memcpy(&both, pair, 2);
    return kLittleEndian ? uint64_t{both} << (8 * i) : uint64_t{both} << (8 * (6 - i));
}

// The two digits of a value below 100 at characters i and i + 1.
inline uint64_t twoDigitsAt(unsigned value, unsigned i) { return pairAt(detail::kDigitPairs.decimal[value], i); }

// The hexadecimal digits (upper case, high nibble first) of `count` bytes, at most 4, as
// one word of 2 * count characters; `readable` bytes may be read from `bytes` (the word
// is quicker to make from four bytes, of which only the first `count` count).
inline uint64_t hexWord(const unsigned char* bytes, std::size_t count, std::size_t readable) {
    if (kLittleEndian && readable >= 4) {
        uint32_t four;
        std::memcpy(&four, bytes, 4);
        // Byte i into bits 16i to 16i+7, then its high nibble first, then each nibble to
        // its digit: '0' + n, and 7 more from 10 on ('0' + 10 + 7 is 'A').
        uint64_t x = four;
        x = (x | x << 16) & 0x0000FFFF0000FFFFull;
        x = (x | x << 8) & 0x00FF00FF00FF00FFull;
        uint64_t n = ((x >> 4) & 0x000F000F000F000Full) | ((x & 0x000F000F000F000Full) << 8);
        return n + 0x3030303030303030ull + (((n + 0x0606060606060606ull) >> 4) & 0x0101010101010101ull) * 7;
    }
    uint64_t word = 0;
    for (std::size_t i = 0; i < count; ++i)
        word |= pairAt(detail::kDigitPairs.hex[bytes[i]], static_cast<unsigned>(2 * i));
    return word;
}

// One working field held in place while a file is decoded. Its text is written and read
// only in whole 8-byte words at the same places: a word copied into the line then comes
// straight from the store that wrote it, while a copy of text written byte by byte waits
// until those bytes have reached the cache (the largest single cost in the profile).
// The longest text is the calling number of a package 142 or 170 of 255 bytes, 500
// hexadecimal digits.
struct FieldText {
    static constexpr std::size_t kCapacity = 512;
    uint64_t words[kCapacity / 8] = {};
    std::size_t length = 0;

    bool empty() const { return length == 0; }
    void clear() { length = 0; }
    std::string_view view() const { return {reinterpret_cast<const char*>(words), length}; }
    void assign(std::string_view from) {
        length = from.size() < kCapacity ? from.size() : kCapacity;
        std::memcpy(words, from.data(), length);
    }
    // The hexadecimal digits of `count` bytes, of which the first `digits` characters
    // count; `readable` (at least `count`) bytes lie in the record from `bytes`.
    void setHex(const unsigned char* bytes, std::size_t count, std::size_t digits, std::size_t readable) {
        length = digits;
        // Numbers of up to 16 digits, the usual ones, as two words whatever their length:
        // a loop over their length would mispredict its end for every other number.
#if defined(__SSE2__)
        // With SSE2 the 16 digits of eight bytes are made at once: the high and low
        // nibbles interleaved, then '0' added to each and 7 more from 10 on.
        if (count <= 8 && readable >= 8) {
            const __m128i nibble = _mm_set1_epi8(0x0F);
            __m128i x = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes));
            __m128i n = _mm_unpacklo_epi8(_mm_and_si128(_mm_srli_epi16(x, 4), nibble), _mm_and_si128(x, nibble));
            __m128i letters = _mm_and_si128(_mm_cmpgt_epi8(n, _mm_set1_epi8(9)), _mm_set1_epi8(7));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(words),
                             _mm_add_epi8(_mm_add_epi8(n, _mm_set1_epi8('0')), letters));
            return;
        }
#endif
        if (kLittleEndian && count <= 8 && readable >= 8) {
            words[0] = hexWord(bytes, 4, readable);
            words[1] = hexWord(bytes + 4, 4, readable - 4);
            return;
        }
        for (std::size_t i = 0; i < count; i += 4)
            words[i / 4] = hexWord(bytes + i, count - i < 4 ? count - i : 4, readable - i);
    }
    // A value of at most 8 digits (the three-byte values of the packages).
    void setDecimal(uint32_t value) {
        unsigned digits = 0;
        words[0] = decimalWord(value, digits);
        length = digits;
    }
    // Writes the text at `out`, whole words (the line has room for them): two words at
    // least, which hold every field but long numbers.
    char* put(char* out) const {
        std::memcpy(out, &words[0], 8);
        std::memcpy(out + 8, &words[1], 8);
        if (length > 16)
            for (std::size_t i = 2; i < wordsOf(length); ++i) std::memcpy(out + 8 * i, &words[i], 8);
        return out + length;
    }
    static std::size_t wordsOf(std::size_t length) { return (length + 7) / 8; }
};

class EwsdDecoder {
public:
    EwsdDecoder(const std::string& path, ExtractionRun& run)
        : path_(path), run_(run), memory_(run.memory().ewsdFields), transit_(run.memory().ewsdTransitIndicator),
          file_(path) {
        for (int field = Date; field <= Units; ++field) fields_[field].assign(memory_[field]);
        dateTimeValid_ = isRealDateTime(memory_[Date], memory_[Time]);
        progressDivisor_ =
            progressDivisor(file_.size(), static_cast<std::size_t>(run.progressMaximum()), ProgressRounding::Down);
    }

    void decode() {
        WalkEnd end = walkFile();
        for (int field = Date; field <= Units; ++field) memory_[field].assign(fields_[field].view());
        if (end == WalkEnd::Stopped || end == WalkEnd::CutByFileEnd) run_.setProgressValue(run_.progressMaximum());
        run_.addWritten(written_);
        run_.writeCountLines({{transitSkipped_, "\tTransit Records Skipped"},
                              {invalidSkipped_, "\tInvalid Records Skipped from EWSD File " + path_},
                              {unknownPackages_, "\tRecords with Unknown Packages Set Aside from EWSD File " + path_},
                              {written_, "\tRecords Written from EWSD File " + path_, true}});
    }

private:
    WalkEnd walkFile() {
        for (;;) {
            if (run_.stopRequested()) return WalkEnd::Stopped;
            std::size_t p = scanToRecord(nextRecord_);
            if (p == 0) return WalkEnd::ScanPassedEnd;
            std::size_t length = file_.at(p + 1);
            // A record whose length byte lies past the end of the file is cut there.
            bool lengthMissing = p == file_.size();
            if (!lengthMissing && length < kMinimumRecordLength) {
                giveUp("EWSD record at byte " + std::to_string(p) + " of " + path_ + " has the length " +
                       std::to_string(length) + ". The rest of the file is not decoded.");
                return WalkEnd::GivenUp;
            }
            bool cut = loadRecord(p, length) || lengthMissing;
            recordOffset_ = p - 1;
            nextRecord_ = p + length;
            if (unsigned unknown = walkRecord(); unknown != 0)
                setAsideUnknown(unknown);
            else
                finishRecord();
            run_.pumpEvents();
            if (cut) return WalkEnd::CutByFileEnd;
        }
    }

    // The file position of the next call record from p on, stepping over fillers and
    // items not decoded; 0 when the scan passes the end of the file or is given up.
    std::size_t scanToRecord(std::size_t p) {
        const std::size_t size = file_.size();
        while (p <= size) {
            unsigned char t = file_.at(p);
            if (t == 0x80) {
                p += 1;
            } else if (t == 0x81) {
                // A filler block cut by the end of the file before its length ends the scan.
                if (p + 2 > size) return 0;
                std::size_t length = file_.at(p + 1) + 256u * file_.at(p + 2);
                // A filler block of length 0 would hold the scan on the spot: the file has
                // lost its item boundaries, so the rest of it is given up.
                if (length == 0) {
                    giveUp("EWSD filler block of length 0 at byte " + std::to_string(p) + " of " + path_ +
                           ". The rest of the file is not decoded.");
                    return 0;
                }
                p += length;
            } else if (t == 0x00 || (t >= 1 && t <= 3)) {
                p += 32;
            } else if (t >= 122 && t <= 124) {
                p += 64;
            } else {
                return p;
            }
        }
        return 0;
    }

    // Points record_ at the L bytes from file position p. Returns whether the record is
    // cut by the end of the file; such a record is walked over the bytes the file holds.
    bool loadRecord(std::size_t p, std::size_t length) {
        std::size_t present = file_.size() - (p - 1);
        length_ = length < present ? length : present;
        record_ = file_.bytes(p - 1, length_);
        return length > present;
    }

    unsigned char at(std::size_t pos) const { return record_[pos - 1]; }
    // The three bytes from record position pos, low byte first (littleEndianValue's value
    // without its loop).
    uint32_t threeByteValue(std::size_t pos) const {
        return uint32_t{at(pos)} | uint32_t{at(pos + 1)} << 8 | uint32_t{at(pos + 2)} << 16;
    }
    // Whether record positions up to `last` lie inside the record.
    bool inside(std::size_t last) const { return last <= length_; }

    // The position after the EWSD number at record position pos, or 0 when its digits
    // reach past the end of the record.
    std::size_t skipNumber(std::size_t pos) const {
        std::size_t bytes = ((at(pos) & 0x1Fu) + 1) / 2;
        return inside(pos + bytes) ? pos + 1 + bytes : 0;
    }
    // Reads the EWSD number at record position pos into `out`, which is left as it was
    // when the number reaches past the end of the record; returns what skipNumber does.
    std::size_t readNumber(std::size_t pos, FieldText& out) {
        std::size_t next = skipNumber(pos);
        if (next != 0) out.setHex(record_ + pos, next - pos - 1, at(pos) & 0x1Fu, length_ - pos);
        return next;
    }

    // Walks the packages of the record; the number of a package no table lists, which
    // ends the walk, or 0.
    unsigned walkRecord() {
        // A record cut by the end of the file before position 8 holds neither its own
        // number nor a package.
        if (!inside(8)) return 0;
        std::size_t walk = 9;
        if ((at(4) & 0x80) == 0) {
            // Read straight into the field: readNumber changes nothing when it fails.
            walk = readNumber(8, fields_[Calling]);
            if (walk == 0) return 0;
        }
        while (walk < length_) {
            unsigned number = at(walk);
            const PackageRule& rule = kPackageRules[number];
            // One switch over every kind, so that a package costs one indirect jump.
            switch (rule.kind) {
            case PackageKind::Unsupported:
                return number;
            case PackageKind::Fixed:
            case PackageKind::OwnLength:
                walk += rule.length;
                continue;
            case PackageKind::DateTime:
                walk = inside(walk + 10) ? package100(walk) : 0;
                break;
            case PackageKind::Called:
                walk = readNumber(walk + 1, fields_[Called]);
                break;
            case PackageKind::Units:
                walk = inside(walk + 3) ? package103(walk) : 0;
                break;
            case PackageKind::CallingWithLength:
                walk = packageWithLength(walk);
                break;
            case PackageKind::DigitCount:
                walk = inside(walk + 6) ? walk + 7 + (at(walk + 6) + 1u) / 2 : 0;
                break;
            case PackageKind::CalledIfEmpty:
                walk = package168(walk);
                break;
            case PackageKind::TenDigitCalling:
                walk = package172(walk);
                break;
            case PackageKind::DigitString:
                // n digits, two to a byte, after the package number and n.
                walk = inside(walk + 1) ? walk + 2 + (at(walk + 1) + 1u) / 2 : 0;
                break;
            case PackageKind::LengthAtOffset1:
                // A stated length of 0 would hold the walk on the spot; it ends the walk.
                walk = inside(walk + 1) && at(walk + 1) != 0 ? walk + at(walk + 1) : 0;
                break;
            }
            // A decoded package cut by the end of its record (0) ends the walk of that
            // record, as a package that steps past the end does: what was read before it
            // stands and the record is finished.
            if (walk == 0) return 0;
        }
        return 0;
    }

    // "20" + year + "/" + month + "/" + day and hours ":" minutes ":" seconds, two digits
    // each; a value of 100 or more keeps its last two digits.
    std::size_t package100(std::size_t walk) {
        unsigned year = kLastTwoDigits[at(walk + 1)], month = kLastTwoDigits[at(walk + 2)],
                 day = kLastTwoDigits[at(walk + 3)];
        unsigned hour = kLastTwoDigits[at(walk + 4)], minute = kLastTwoDigits[at(walk + 5)],
                 second = kLastTwoDigits[at(walk + 6)];
        FieldText& date = fields_[Date];
        date.words[0] = charAt('2', 0) | charAt('0', 1) | twoDigitsAt(year, 2) | charAt('/', 4) |
                        twoDigitsAt(month, 5) | charAt('/', 7);
        date.words[1] = twoDigitsAt(day, 0);
        date.length = 10;
        FieldText& time = fields_[Time];
        time.words[0] =
            twoDigitsAt(hour, 0) | charAt(':', 2) | twoDigitsAt(minute, 3) | charAt(':', 5) | twoDigitsAt(second, 6);
        time.length = 8;
        fields_[Duration].setDecimal(threeByteValue(walk + 8));
        dateTimeValid_ = isRealDateTime(year, month, day, hour, minute, second);
        return walk + 11;
    }

    // The date and time as written (a value of 100 or more keeps its last two digits)
    // must be a real one; a record that carries another is skipped and counted.
    // The values are below 256.
    static bool isRealDateTime(unsigned year, unsigned month, unsigned day, unsigned hour, unsigned minute,
                               unsigned second) {
        return day - 1 < kLastDays[year % 4 == 0 ? 1 : 0][month] && isTimeOfDay(hour, minute, second);
    }
    // The same of the texts a file inherits ("2009/01/31", "10:20:30"); without a time
    // the record is not finished, so only a time makes the pair matter.
    static bool isRealDateTime(std::string_view date, std::string_view time) {
        auto pair = [](std::string_view text, std::size_t at) {
            bool digits = at + 2 <= text.size() && text[at] >= '0' && text[at] <= '9' && text[at + 1] >= '0' &&
                          text[at + 1] <= '9';
            return digits ? static_cast<unsigned>((text[at] - '0') * 10 + (text[at + 1] - '0')) : 100u;
        };
        if (time.empty()) return true;
        bool shaped = date.size() == 10 && time.size() == 8;
        return shaped &&
               isRealDateTime(pair(date, 2), pair(date, 5), pair(date, 8), pair(time, 0), pair(time, 3), pair(time, 6));
    }

    std::size_t package103(std::size_t walk) {
        fields_[Units].setDecimal(threeByteValue(walk + 1));
        return walk + 4;
    }

    // Packages 142 and 170: their own length e at offset 1, the transit indicator at
    // offset 4 and the calling number as hexadecimal digits from offset 5 to e-1.
    std::size_t packageWithLength(std::size_t walk) {
        std::size_t e = at(walk + 1);
        // A stated length of 0 would hold the walk on the spot; it ends the walk of the record.
        if (e == 0 || !inside(walk + 4) || !inside(walk + e - 1)) return 0;
        transit_ = at(walk + 4);
        std::size_t bytes = e >= 6 ? e - 5 : 0;
        fields_[Calling].setHex(record_ + walk + 4, bytes, 2 * bytes, length_ - (walk + 4));
        return walk + e;
    }

    std::size_t package168(std::size_t walk) {
        if (!inside(walk + 4)) return 0;
        // A called number already taken is kept: the number is only stepped over.
        return fields_[Called].empty() ? readNumber(walk + 4, fields_[Called]) : skipNumber(walk + 4);
    }

    std::size_t package172(std::size_t walk) {
        if (!inside(walk + 5)) return 0;
        std::size_t next = skipNumber(walk + 5);
        if (next == 0) return 0;
        transit_ = at(walk + 4);
        // Only a number of ten digits is the calling number.
        if ((at(walk + 5) & 0x1F) == 10) readNumber(walk + 5, fields_[Calling]);
        return next;
    }

    // A record whose date or time cannot be real is no call: it is skipped and counted,
    // and its fields are emptied like those of a written record.
    void finishRecord() {
        if (fields_[Time].empty()) return;
        if (!dateTimeValid_) {
            ++invalidSkipped_;
            run_.setAside("impossible-date-time", recordOffset_, record_, length_);
        } else if (transit_ < kTransitLimit && run_.transitFilter()) {
            ++transitSkipped_;
            run_.setAside("transit", recordOffset_, record_, length_);
        } else {
            ++written_;
            writeLine();
        }
        for (int field = Time; field <= Units; ++field) fields_[field].clear();
        updateProgress();
    }

    // The bar shows the next record's position over the divisor; the division is only
    // made when the position has reached the next step, as positions only grow.
    void updateProgress() {
        if (lastProgress_ != kNoProgress && nextRecord_ < progressThreshold_) return;
        std::size_t value = nextRecord_ / progressDivisor_;
        if (value != lastProgress_ && value < static_cast<std::size_t>(run_.progressMaximum()))
            run_.setProgressValue(static_cast<int>(value));
        lastProgress_ = value;
        progressThreshold_ = (value + 1) * progressDivisor_;
    }

    // The fields hold only digits, hexadecimal letters and the date and time separators,
    // so the trimming of the line's fields never has a space to remove, and no field can
    // hold a comma or a line end.
    void writeLine() {
        // Room for the longest fields, their commas and the words written past the last one.
        constexpr std::size_t kLongestLine = 6 * FieldText::kCapacity + 5 + 16;
        char* p = fields_[Date].put(run_.beginRecord(kLongestLine));
        *p++ = ',';
        p = fields_[Time].put(p);
        *p++ = ',';
        p = fields_[Calling].put(p);
        *p++ = ',';
        p = fields_[Called].put(p);
        *p++ = ',';
        p = fields_[Duration].put(p);
        *p++ = ',';
        p = fields_[Units].put(p);
        run_.endRecord(p);
    }

    // The record's length is known, so the next record's place is too: the record that
    // holds a package no table lists is set aside whole, its fields emptied like those
    // of a finished record, and the walk goes on with the next record. Said once a file.
    void setAsideUnknown(unsigned number) {
        if (unknownPackages_ == 0)
            run_.noteAtEnd("EWSD package " + std::to_string(number) + " in the record at byte offset " +
                           std::to_string(recordOffset_) + " of " + path_ +
                           " is not known: such records are set aside and the rest of the file is decoded.");
        ++unknownPackages_;
        run_.setAside("unknown-package-" + std::to_string(number), recordOffset_, record_, length_);
        for (int field = Time; field <= Units; ++field) fields_[field].clear();
        updateProgress();
    }

    void giveUp(const std::string& text) {
        run_.noteDamaged();
        run_.showMessage(MessageIcon::Critical, kProgramTitle, text);
    }

    const std::string& path_;
    ExtractionRun& run_;
    std::array<std::string, 7>& memory_;
    std::array<FieldText, 7> fields_;
    int& transit_;
    BlockReader file_;
    std::size_t progressDivisor_ = 1;
    static constexpr std::size_t kNoProgress = static_cast<std::size_t>(-1);
    std::size_t lastProgress_ = kNoProgress;
    std::size_t progressThreshold_ = 0;
    std::size_t nextRecord_ = 1;
    const unsigned char* record_ = nullptr;
    std::size_t length_ = 0;
    std::size_t recordOffset_ = 0;  // 0-based, of the record being walked
    int32_t written_ = 0;
    int32_t unknownPackages_ = 0;
    int32_t transitSkipped_ = 0;
    int32_t invalidSkipped_ = 0;
    // Whether the date and time of the last package 100 are a real date and time.
    bool dateTimeValid_ = true;
};

}  // namespace

void decodeEwsdFile(const std::string& path, ExtractionRun& run) { EwsdDecoder(path, run).decode(); }

}  // namespace tevra
