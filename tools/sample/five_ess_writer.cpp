/*
 * Writes calls as fixed-width text records of 127 characters, 15 to a block, with 95 spaces
 * between blocks: 15 * 127 + 95 = 2000. The spaces are added only when another call follows, so
 * the last block ends right after its last record.
 */
#include "sample/byte_fields.h"
#include "sample/sample_writers.h"

namespace tevra::sample {

namespace {

constexpr std::size_t kRecordSize = 127;
constexpr int kRecordsPerBlock = 15;
constexpr std::size_t kSpare = 95;

// Columns count from 1. As many characters are replaced as inserted, so the record keeps its
// length and short text leaves the spaces behind it.
void put(std::string& record, std::size_t column, std::string_view text, std::size_t width) {
    record.replace(column - 1, text.size() < width ? text.size() : width, text.substr(0, width));
}

}  // namespace

void FiveEssWriter::call(const SampleCall& c) {
    if (recordsInBlock_ == kRecordsPerBlock) {
        bytes_.append(kSpare, ' ');
        recordsInBlock_ = 0;
    }
    std::string record(kRecordSize, ' ');
    put(record, 1, "AMAREC001", 9);
    put(record, 10, c.calling, 10);
    put(record, 20, c.called, 24);
    std::string fields;
    appendTwo(fields, c.year % 100);
    appendTwo(fields, c.month);
    appendTwo(fields, c.day);
    appendTwo(fields, c.hour);
    appendTwo(fields, c.minute);
    appendTwo(fields, c.second);
    appendHhmmss(fields, c.duration);
    // Six pairs of date and time, then the duration as HHMMSS: 3725 seconds give 010205.
    put(record, 44, fields, 18);
    fields.clear();
    appendSix(fields, c.units);
    put(record, 63, fields, 6);
    bytes_ += record;
    ++recordsInBlock_;
    ++records_;
}

}  // namespace tevra::sample
