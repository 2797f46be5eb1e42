// C-DOT files are plain runs of fixed-size records (34 or 38 bytes). The records carry
// no date: it comes from the file name, and a flag moves a call to the day before.

#include "core/calendar.h"
#include "core/rounding.h"
#include "extraction/block_reader.h"
#include "extraction/decode_helpers.h"
#include "extraction/decoders/decoders.h"
#include "extraction/decoders/filler_digits.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace tevra {

namespace {

constexpr unsigned char kServiceRecord = 2;

struct CdotLayout {
    std::size_t recordSize;
    std::size_t previousDayPos;  // 1-based
    unsigned char previousDayValue;
};

// The run passes 34 or 38; any other size is read as the 34-byte layout.
CdotLayout layoutFor(int recordSize) { return recordSize == 38 ? CdotLayout{38, 33, 1} : CdotLayout{34, 30, 2}; }

// The file name without its folders and without anything from its first ".".
std::string_view fileNameStem(std::string_view path) {
    // A member of a compressed file ("ARCHIVE:NAME") is named by its own name.
    std::size_t slash = path.find_last_of("\\/:");
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    return name.substr(0, name.find('.'));
}

// DDMMYY at the end of a 10-character name, DDMM at the end of an 8-character one (the
// year then comes from the "CDOT Data Year" option); any other name is the date as it
// stands. A comma or a line end in the name ends the date there, since it would split
// every line of the file.
std::string fileDate(std::string_view path, const std::string& dataYear) {
    std::string_view stem = fileNameStem(path);
    std::string date;
    if (stem.size() == 10) {
        std::string_view ddmmyy = stem.substr(4);
        date.append("20").append(ddmmyy.substr(4, 2));
        date.append("-").append(ddmmyy.substr(2, 2)).append("-").append(ddmmyy.substr(0, 2));
    } else if (stem.size() == 8) {
        std::string_view ddmm = stem.substr(4);
        date.append(dataYear).append("-").append(ddmm.substr(2, 2)).append("-").append(ddmm.substr(0, 2));
    } else {
        date.assign(stem);
    }
    date.resize(std::min(date.size(), lineBreakerAt(date)));
    return date;
}

bool readNumber(std::string_view text, int& value) {
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return !text.empty();
}

// The calendar day before a YYYY-MM-DD date. A file date that is not a calendar date
// (a name of neither 8 nor 10 characters, 2009-01-00, 2009-78-56) has no day before:
// flagged records then keep the file date unchanged.
std::string dayBefore(const std::string& date) {
    int year = 0;
    int month = 0;
    int day = 0;
    std::string_view text(date);
    bool isDate = text.size() == 10 && text[4] == '-' && text[7] == '-' && readNumber(text.substr(0, 4), year) &&
                  readNumber(text.substr(5, 2), month) && readNumber(text.substr(8, 2), day) && year >= 1 &&
                  isCalendarDate(year, month, day, LeapRule::Gregorian);
    if (!isDate) return date;
    if (--day == 0) {
        if (--month == 0) {
            month = 12;
            --year;
        }
        day = daysInMonth(year, month, LeapRule::Gregorian);
    }
    std::string before;
    appendTwoDigits(before, year / 100);
    appendTwoDigits(before, year % 100);
    before.push_back('-');
    appendTwoDigits(before, month);
    before.push_back('-');
    appendTwoDigits(before, day);
    return before;
}

// The C-DOT digits: A reads as 0 and F fillers are left out.
constexpr FillerFreeTable kCdotDigits = makeFillerFreeTable("01234567890BCDE");

char* putCdotDigits(char* out, const unsigned char* bytes, std::size_t count) {
    return putFillerFreeDigits(out, kCdotDigits, bytes, count);
}

// Milliseconds to whole seconds, a half going to the even neighbour.
uint32_t roundedSeconds(uint32_t milliseconds) { return static_cast<uint32_t>(roundedQuotient(milliseconds, 1000)); }

// Every line of a file begins with the file date (or the day before), the time and the
// number prefix, so both beginnings are laid out once; each record copies one and fills
// in its time.
class CdotLine {
public:
    CdotLine(const std::string& date, const std::string& prefix)
        : start_(date + ",00:00:00," + prefix), timeAt_(date.size() + 1) {}

    // Writes the beginning with the record's time at `out` (the whole piece of a short
    // beginning); returns the position after the prefix.
    char* put(char* out, const unsigned char* record) const {
        char* end = start_.put(out);
        char* time = out + timeAt_;
        putTwoDigits(time, record[6]);
        putTwoDigits(time + 3, record[7]);
        putTwoDigits(time + 6, record[8]);
        return end;
    }
    // The room the beginning takes in a line.
    std::size_t room() const { return std::max(start_.length, sizeof start_.piece); }

private:
    ShortText start_;
    std::size_t timeAt_;
};

class CdotRecordWriter {
public:
    CdotRecordWriter(ExtractionRun& run, const CdotLayout& layout, const std::string& date, const std::string& prefix)
        : run_(run), layout_(layout), sameDay_(date, prefix), dayBefore_(dayBefore(date), prefix),
          longestLine_(std::max(sameDay_.room(), dayBefore_.room()) + kLongestFields) {}

    void write(const unsigned char* record) {
        std::size_t s = layout_.recordSize;
        const CdotLine& line = record[layout_.previousDayPos - 1] == layout_.previousDayValue ? dayBefore_ : sameDay_;
        char* p = line.put(run_.beginRecord(longestLine_), record);
        p = putCdotDigits(p, record + 2, 4);
        *p++ = ',';
        p = putCdotDigits(p, record + 10, 10);
        *p++ = ',';
        p = putNumber(p, roundedSeconds(bigEndianValue(record, s - 13, 4)));
        *p++ = ',';
        p = putNumber(p, bigEndianValue(record, s - 9, 4));
        run_.endRecord(p);
    }

private:
    // Four bytes give up to ten digits; the usual values, below 100000000, are written
    // as one word.
    static char* putNumber(char* out, uint32_t value) {
        return value < 100000000 ? putDecimalWord(out, value) : putDecimal(out, value);
    }

    // Calling 8, called 20, duration and units 10 each and 3 commas after the prefix.
    static constexpr std::size_t kLongestFields = 51;

    ExtractionRun& run_;
    CdotLayout layout_;
    CdotLine sameDay_;
    CdotLine dayBefore_;
    std::size_t longestLine_;
};

// The hour, minute and second bytes as written (a value of 100 or more keeps its last
// two digits) must be a time of day; a record with another time cannot be a real call.
// The date comes from the file name, not the record, and is not judged here.
bool hasRealTime(const unsigned char* record) {
    return isTimeOfDay(record[6] % 100u, record[7] % 100u, record[8] % 100u);
}

struct CdotCounts {
    int64_t written = 0;
    int64_t service = 0;
    int64_t invalid = 0;
};

void logFileEnd(ExtractionRun& run, const std::string& path, const CdotCounts& counts) {
    run.writeCountLines({{counts.service, " Service Records Skipped from CDOT File " + path, true},
                         {counts.invalid, " Invalid Records Skipped from CDOT File " + path},
                         {counts.written, " Records Written from CDOT File " + path, true}});
}

}  // namespace

void decodeCdotFile(const std::string& path, int recordSize, ExtractionRun& run) {
    const ExtractionOptions& options = run.options();
    CdotLayout layout = layoutFor(recordSize);
    // Both are free of commas and line ends: folderLac cuts the folder name, and the run
    // refuses a code prefix that is not digits.
    std::string prefix = folderLac(path, run.lacFromFolder());
    if (prefix.empty()) prefix = options.cdotPrefix;
    BlockReader file(path);
    int maximum = run.progressMaximum();
    std::size_t divisor = progressDivisor(file.size(), static_cast<std::size_t>(maximum), ProgressRounding::Down);
    CdotRecordWriter writer(run, layout, fileDate(path, options.cdotYear), prefix);
    CdotCounts counts;
    std::size_t s = layout.recordSize;
    // The bar's value is worked out again only once the position reaches its next step,
    // as positions only grow; the first record always works it out.
    std::size_t nextStep = 0;
    // Only records that lie wholly within the file are decoded.
    for (std::size_t offset = 0; file.size() - offset >= s; offset += s) {
        const unsigned char* record = file.bytes(offset, s);
        if (record[0] == kServiceRecord) {
            ++counts.service;
        } else if (!hasRealTime(record)) {
            ++counts.invalid;
            run.setAside("impossible-date-time", offset, record, s);
        } else {
            writer.write(record);
            ++counts.written;
        }
        run.pumpEvents();
        if (std::size_t position = offset + s + 1; position >= nextStep && run.progressValue() < maximum) {
            int value = static_cast<int>(position / divisor);
            if (value != run.progressValue()) run.setProgressValue(value);
            nextStep = (static_cast<std::size_t>(value) + 1) * divisor;
        }
        if (run.stopRequested()) break;
    }
    run.setProgressValue(maximum);
    run.addWritten(static_cast<int32_t>(counts.written));
    logFileEnd(run, path, counts);
}

}  // namespace tevra
