/*
 * Formats sample calls as fixed-width text records and packs them into blocks of 2048 bytes. call
 * adds a record to the open block, and closeBlock pads that block and moves it to bytes_. finish
 * has to follow the last call, or a partly filled block stays out of bytes_.
 */
#include "sample/byte_fields.h"
#include "sample/sample_writers.h"

namespace tevra::sample {

namespace {

constexpr std::size_t kBlockSize = 2048;

// Columns count from 1, and put takes the 1 off.
struct Columns {
    std::size_t length;
    std::size_t calling, called, hour, duration, units, year;
    bool calledRightAligned;
    bool durationIsHhmmss;
};

// Layout A places its fields one column later with shift 1; layout B has its own
// columns and stands its called number right-aligned, so columns 35 to 37 stay blank.
Columns columnsOf(AxeWriter::Layout layout) {
    switch (layout) {
    case AxeWriter::Layout::A0:
        return {100, 18, 34, 50, 56, 62, 71, false, false};
    case AxeWriter::Layout::A1:
        return {100, 19, 35, 51, 57, 63, 72, false, false};
    case AxeWriter::Layout::B:
        break;
    }
    return {110, 18, 37, 66, 72, 78, 87, true, true};
}

void put(std::string& record, std::size_t column, std::string_view text) {
    // Replaces as many characters as it writes, so the record keeps its length as long as the text
    // ends within it.
    record.replace(column - 1, text.size(), text);
}

std::string axeRecord(const SampleCall& c, const Columns& at) {
    std::string record(at.length, ' ');
    put(record, 1, std::to_string(at.length));
    put(record, 4, "CDR");
    put(record, at.calling, std::string_view(c.calling).substr(0, 15));
    std::string_view called = std::string_view(c.called).substr(0, 14);
    // The right-aligned number always ends at column 51: with 10 digits it starts at 37 + 15 - 10
    // = 42, with the full 14 at 38.
    put(record, at.calledRightAligned ? at.called + 15 - called.size() : at.called, called);
    std::string fields;
    appendTwo(fields, c.hour);
    appendTwo(fields, c.minute);
    appendTwo(fields, c.second);
    put(record, at.hour, fields);
    fields.clear();
    if (at.durationIsHhmmss)
        appendHhmmss(fields, c.duration);
    else
        appendSix(fields, c.duration);
    put(record, at.duration, fields);
    fields.clear();
    appendSix(fields, c.units);
    put(record, at.units, fields);
    fields.clear();
    appendTwo(fields, c.year % 100);
    appendTwo(fields, c.month);
    appendTwo(fields, c.day);
    put(record, at.year, fields);
    return record;
}

}  // namespace

void AxeWriter::call(const SampleCall& c) {
    std::string record = axeRecord(c, columnsOf(layout_));
    // A block keeps its last character 0, so records end before block position 2048.
    bool full = recordsPerBlock_ > 0 && recordsInBlock_ == recordsPerBlock_;
    // A count of 0 sets no limit but the block's size. Of 100-character records 20 fit, as a 21st
    // would reach 2100; of 110-character ones 18 fit.
    if (full || block_.size() + record.size() > kBlockSize - 1) closeBlock();
    block_ += record;
    ++recordsInBlock_;
    ++records_;
}

void AxeWriter::closeBlock() {
    block_.resize(kBlockSize, '\0');
    bytes_ += block_;
    block_.clear();
    recordsInBlock_ = 0;
}

void AxeWriter::finish() {
    // An empty block is not written, so finishing twice adds nothing.
    if (!block_.empty()) closeBlock();
}

}  // namespace tevra::sample
