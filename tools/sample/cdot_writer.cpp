/*
 * Builds fixed-size binary call records of 34 or 38 bytes and appends them straight to the output,
 * with no blocks around them. Both sizes share the layout of the first 20 bytes; the later fields
 * depend on the size.
 */
#include "sample/byte_fields.h"
#include "sample/sample_writers.h"

#include <vector>

namespace tevra::sample {

namespace {

constexpr unsigned char kServiceRecord = 2;
constexpr unsigned char kCallRecord = 1;

// C-DOT writes a zero digit as A and fills numbers up with F.
unsigned char cdotNibble(char c) { return c == '0' ? 0x0A : digitNibble(c); }

}  // namespace

void CdotWriter::call(const SampleCall& c, bool previousDay) {
    std::size_t s = static_cast<std::size_t>(recordSize_);
    std::vector<unsigned char> record(s, 0);
    record[0] = kCallRecord;
    // Room for eight digits: 550100 becomes 55 A1 AA FF.
    packNibbles(record.data() + 2, 4, nibblesOf(c.calling, cdotNibble), 0x0F);
    record[6] = static_cast<unsigned char>(c.hour);
    record[7] = static_cast<unsigned char>(c.minute);
    record[8] = static_cast<unsigned char>(c.second);
    packNibbles(record.data() + 10, 10, nibblesOf(c.called, cdotNibble), 0x0F);
    // Milliseconds, with a remainder that the decoder rounds away.
    putBigEndian(record.data() + s - 14, 4, static_cast<uint32_t>(c.duration) * 1000 + 250);
    // Counted from the end, duration and units start at 20 and 24 in the short record, at 24 and
    // 28 in the long one.
    putBigEndian(record.data() + s - 10, 4, static_cast<uint32_t>(c.units));
    if (previousDay) {
        if (recordSize_ == 34)
            record[29] = 2;
        else
            record[32] = 1;
    }
    bytes_.append(reinterpret_cast<const char*>(record.data()), s);
    ++records_;
}

// Leaves records_ alone, so the reported count covers calls only.
void CdotWriter::serviceRecord() {
    std::string record(static_cast<std::size_t>(recordSize_), '\0');
    record[0] = static_cast<char>(kServiceRecord);
    record[29] = 7;
    bytes_ += record;
}

}  // namespace tevra::sample
