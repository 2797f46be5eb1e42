#include "sample/byte_fields.h"
#include "sample/sample_writers.h"

namespace tevra::sample {

namespace {

constexpr int kRecordType = 0x84;

void appendByte(std::string& out, int value) { out.push_back(static_cast<char>(value & 0xFF)); }

void appendZeros(std::string& out, std::size_t count) { out.append(count, '\0'); }

// The EWSD number: a count byte, then the digits packed two to a byte, F-filled.
void appendEwsdNumber(std::string& out, std::string_view digits) {
    appendByte(out, static_cast<int>(digits.size()));
    unsigned char packed[16];
    std::size_t count = (digits.size() + 1) / 2;
    packNibbles(packed, count, nibblesOf(digits, digitNibble), 0x0F);
    out.append(reinterpret_cast<const char*>(packed), count);
}

void appendLittleEndian(std::string& out, uint32_t value) {
    unsigned char bytes[3];
    putLittleEndian(bytes, 3, value);
    out.append(reinterpret_cast<const char*>(bytes), 3);
}

// Package 100: date, time and duration of the call.
void appendCallTime(std::string& out, const SampleCall& c) {
    for (int v : {100, c.year % 100, c.month, c.day, c.hour, c.minute, c.second, 0}) appendByte(out, v);
    appendLittleEndian(out, static_cast<uint32_t>(c.duration));
}

// Packages 142 and 170: length, transit indicator, then the calling digits unpacked by
// nibbles (all kept).
void appendCallingPackage(std::string& out, int package, int transit, std::string_view calling) {
    std::size_t digitBytes = (calling.size() + 1) / 2;
    for (int v : {package, static_cast<int>(5 + digitBytes), 0, 0, transit}) appendByte(out, v);
    unsigned char packed[16];
    packNibbles(packed, digitBytes, nibblesOf(calling, digitNibble), 0x0F);
    out.append(reinterpret_cast<const char*>(packed), digitBytes);
}

// Package 172: transit indicator and a number that replaces the calling number only
// when it has ten digits.
void appendPackage172(std::string& out, int transit, std::string_view number) {
    for (int v : {172, 0, 0, 0, transit}) appendByte(out, v);
    appendEwsdNumber(out, number);
}

// Packages the decoder steps over by their known lengths.
void appendSkippedPackages(std::string& out) {
    appendByte(out, 102);
    appendZeros(out, 3);
    appendByte(out, 120);
    appendZeros(out, 1);
    appendByte(out, 130);
    appendZeros(out, 4);
    for (int v : {146, 0, 0, 0, 0, 0, 3, 0x12, 0x3F}) appendByte(out, v);
}

}  // namespace

void EwsdWriter::call(const SampleCall& c, const Shape& shape) {
    std::size_t start = bytes_.size();
    bool own = shape.calling == CallingFrom::OwnNumber;
    // Position 4, bit 7 set: no own number at position 8, packages from position 9.
    for (int v : {kRecordType, 0, 0, own ? 0x00 : 0x80, 0, 0, 0}) appendByte(bytes_, v);
    if (own)
        appendEwsdNumber(bytes_, c.calling);
    else
        appendByte(bytes_, 0);
    appendCallTime(bytes_, c);
    switch (shape.calling) {
    case CallingFrom::OwnNumber:
        appendPackage172(bytes_, shape.transitIndicator, std::string_view(c.calling).substr(0, 8));
        break;
    case CallingFrom::Package142:
        appendCallingPackage(bytes_, 142, shape.transitIndicator, c.calling);
        break;
    case CallingFrom::Package170:
        appendCallingPackage(bytes_, 170, shape.transitIndicator, c.calling);
        break;
    case CallingFrom::Package172:
        appendPackage172(bytes_, shape.transitIndicator, c.calling);
        break;
    }
    if (shape.skippedPackages) appendSkippedPackages(bytes_);
    if (shape.calledIn168) {
        for (int v : {168, 0, 0, 0}) appendByte(bytes_, v);
    } else {
        appendByte(bytes_, 101);
    }
    appendEwsdNumber(bytes_, c.called);
    appendByte(bytes_, 103);
    appendLittleEndian(bytes_, static_cast<uint32_t>(c.units));
    bytes_[start + 1] = static_cast<char>(bytes_.size() - start);
    if (shape.transitIndicator >= 31) ++records_;
}

void EwsdWriter::fillerBytes(int count) { bytes_.append(static_cast<std::size_t>(count), static_cast<char>(0x80)); }

void EwsdWriter::fillerBlock(int length) {
    appendByte(bytes_, 0x81);
    appendByte(bytes_, length & 0xFF);
    appendByte(bytes_, length >> 8);
    appendZeros(bytes_, static_cast<std::size_t>(length - 3));
}

void EwsdWriter::skippedItem(unsigned char type) {
    appendByte(bytes_, type);
    appendZeros(bytes_, type >= 122 ? 63 : 31);
}

}  // namespace tevra::sample
