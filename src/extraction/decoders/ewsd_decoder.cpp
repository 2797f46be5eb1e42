#include "extraction/decoders/decoders.h"

#include "extraction/block_reader.h"
#include "extraction/decode_helpers.h"
#include "platform/program.h"

#include <cstring>

namespace tevra {

namespace {

// Working fields, 1-based as the record array of the trade: date, time, calling number,
// called number, duration, charge units.
enum Field { Date = 1, Time = 2, Calling = 3, Called = 4, Duration = 5, Units = 6 };

// Records below this length cannot hold their own header; packages begin at position 9.
constexpr std::size_t kMinimumRecordLength = 9;
constexpr int kTransitLimit = 31;

enum class WalkEnd { Stopped, CutByFileEnd, ScanPassedEnd, GivenUp };

// What a package does with the walk position.
enum class PackageKind { Unsupported, Fixed, OwnLength, Decoded };

struct PackageRule {
    PackageKind kind = PackageKind::Unsupported;
    std::size_t length = 0;
};

constexpr std::array<PackageRule, 256> makePackageRules() {
    std::array<PackageRule, 256> rules{};
    auto fixed = [&](int number, std::size_t length) { rules[number] = {PackageKind::Fixed, length}; };
    fixed(102, 4);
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
    for (int number : {100, 101, 103, 142, 146, 168, 170, 172})
        rules[number] = {PackageKind::Decoded, 0};
    return rules;
}

constexpr std::array<PackageRule, 256> kPackageRules = makePackageRules();

// One working field held in place while a file is decoded: the longest text is the
// calling number of a package 142 or 170 of 255 bytes, 500 hexadecimal digits.
struct FieldText {
    char text[512];
    std::size_t length = 0;

    bool empty() const { return length == 0; }
    void clear() { length = 0; }
    std::string_view view() const { return {text, length}; }
    void assign(std::string_view from) {
        length = from.size() < sizeof text ? from.size() : sizeof text;
        std::memcpy(text, from.data(), length);
    }
    void assign(const FieldText& from) {
        length = from.length;
        copyText(text, from.text, length);
    }
    // Writes the text at `out`; a short one as a whole piece of kPiece characters, which
    // is quicker than a copy of exact length (the line has room for it).
    char* put(char* out) const {
        copyText(out, text, length);
        return out + length;
    }
    static void copyText(char* out, const char* from, std::size_t length) {
        if (length <= kPiece)
            std::memcpy(out, from, kPiece);
        else
            std::memcpy(out, from, length);
    }
    static constexpr std::size_t kPiece = 32;
};

class EwsdDecoder {
public:
    EwsdDecoder(const std::string& path, ExtractionRun& run)
        : path_(path), run_(run), memory_(run.memory().ewsdFields), transit_(run.memory().ewsdTransitIndicator),
          file_(path) {
        for (int field = Date; field <= Units; ++field)
            fields_[field].assign(memory_[field]);
        std::size_t divisor = file_.size() / static_cast<std::size_t>(run.progressMaximum());
        progressDivisor_ = divisor < 1 ? 1 : divisor;
    }

    void decode() {
        WalkEnd end = walkFile();
        for (int field = Date; field <= Units; ++field)
            memory_[field].assign(fields_[field].view());
        if (end == WalkEnd::Stopped || end == WalkEnd::CutByFileEnd)
            run_.setProgressValue(run_.progressMaximum());
        run_.addWritten(written_);
        std::string count;
        if (transitSkipped_ > 0) {
            appendDecimal(count, transitSkipped_);
            run_.writeOvenLog(count + "\tTransit Records Skipped");
            count.clear();
        }
        appendDecimal(count, written_);
        run_.writeOvenLog(count + "\tRecords Written from EWSD File " + path_);
    }

private:
    WalkEnd walkFile() {
        for (;;) {
            if (run_.stopRequested())
                return WalkEnd::Stopped;
            std::size_t p = scanToRecord(nextRecord_);
            if (p == 0)
                return WalkEnd::ScanPassedEnd;
            std::size_t length = file_.at(p + 1);
            // A record whose length byte lies past the end of the file is cut there.
            bool lengthMissing = p == file_.size();
            if (!lengthMissing && length < kMinimumRecordLength) {
                giveUp("EWSD record at byte " + std::to_string(p) + " of " + path_ + " has the length " +
                       std::to_string(length) + ". The rest of the file is not decoded.");
                return WalkEnd::GivenUp;
            }
            bool cut = loadRecord(p, length) || lengthMissing;
            nextRecord_ = p + length;
            if (!walkRecord())
                return WalkEnd::GivenUp;
            finishRecord();
            run_.pumpEvents();
            if (cut)
                return WalkEnd::CutByFileEnd;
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
                if (p + 2 > size)
                    return 0;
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
    // Whether record positions up to `last` lie inside the record.
    bool inside(std::size_t last) const { return last <= length_; }

    // Reads an EWSD number at record position pos into `out`; returns the position after
    // it, or 0 when its digits reach past the end of the record.
    std::size_t readNumber(std::size_t pos, FieldText& out) {
        std::size_t digits = at(pos) & 0x1F;
        std::size_t bytes = (digits + 1) / 2;
        if (!inside(pos + bytes))
            return 0;
        putHexDigits(out.text, record_, pos + 1, bytes);
        out.length = digits;
        return pos + 1 + bytes;
    }

    // Walks the packages of the record; false when the file is given up.
    bool walkRecord() {
        // A record cut by the end of the file before position 8 holds neither its own
        // number nor a package.
        if (!inside(8))
            return true;
        std::size_t walk = 9;
        if ((at(4) & 0x80) == 0) {
            walk = readNumber(8, scratch_);
            if (walk == 0)
                return true;
            fields_[Calling].assign(scratch_);
        }
        while (walk < length_) {
            unsigned number = at(walk);
            const PackageRule& rule = kPackageRules[number];
            switch (rule.kind) {
            case PackageKind::Unsupported:
                reportUnsupported(number);
                return false;
            case PackageKind::Fixed:
            case PackageKind::OwnLength:
                walk += rule.length;
                break;
            case PackageKind::Decoded:
                walk = decodePackage(number, walk);
                if (walk == 0)
                    return true;
                break;
            }
        }
        return true;
    }

    // Handles a decoded package at `walk`; returns the position after it, or 0 when the
    // package reaches past the end of the record.
    // A package cut by the end of its record ends the walk of that record, as a package
    // that steps past the end does: what was read before it stands and the record is finished.
    std::size_t decodePackage(unsigned number, std::size_t walk) {
        switch (number) {
        case 100:
            return inside(walk + 10) ? package100(walk) : 0;
        case 101:
            return readNumber(walk + 1, fields_[Called]);
        case 103:
            return inside(walk + 3) ? package103(walk) : 0;
        case 142:
        case 170:
            return packageWithLength(walk);
        case 146:
            return inside(walk + 6) ? walk + 7 + (at(walk + 6) + 1u) / 2 : 0;
        case 168:
            return package168(walk);
        default:
            return package172(walk);
        }
    }

    std::size_t package100(std::size_t walk) {
        FieldText& date = fields_[Date];
        char* p = date.text;
        *p++ = '2';
        *p++ = '0';
        p = putTwoDigits(p, at(walk + 1));
        *p++ = '/';
        p = putTwoDigits(p, at(walk + 2));
        *p++ = '/';
        p = putTwoDigits(p, at(walk + 3));
        date.length = static_cast<std::size_t>(p - date.text);
        FieldText& time = fields_[Time];
        p = putTwoDigits(time.text, at(walk + 4));
        *p++ = ':';
        p = putTwoDigits(p, at(walk + 5));
        *p++ = ':';
        p = putTwoDigits(p, at(walk + 6));
        time.length = static_cast<std::size_t>(p - time.text);
        putValue(fields_[Duration], littleEndianValue(record_, walk + 8, 3));
        return walk + 11;
    }

    static void putValue(FieldText& field, uint32_t value) {
        field.length = static_cast<std::size_t>(putDecimal(field.text, value) - field.text);
    }

    std::size_t package103(std::size_t walk) {
        putValue(fields_[Units], littleEndianValue(record_, walk + 1, 3));
        return walk + 4;
    }

    // Packages 142 and 170: their own length e at offset 1, the transit indicator at
    // offset 4 and the calling number as hexadecimal digits from offset 5 to e-1.
    std::size_t packageWithLength(std::size_t walk) {
        std::size_t e = at(walk + 1);
        // A stated length of 0 would hold the walk on the spot; it ends the walk of the record.
        if (e == 0 || !inside(walk + 4) || !inside(walk + e - 1))
            return 0;
        transit_ = at(walk + 4);
        FieldText& calling = fields_[Calling];
        calling.length = e >= 6 ? 2 * (e - 5) : 0;
        putHexDigits(calling.text, record_, walk + 5, e >= 6 ? e - 5 : 0);
        return walk + e;
    }

    std::size_t package168(std::size_t walk) {
        if (!inside(walk + 4))
            return 0;
        std::size_t next = readNumber(walk + 4, scratch_);
        if (next != 0 && fields_[Called].empty())
            fields_[Called].assign(scratch_);
        return next;
    }

    std::size_t package172(std::size_t walk) {
        if (!inside(walk + 5))
            return 0;
        std::size_t next = readNumber(walk + 5, scratch_);
        if (next == 0)
            return 0;
        transit_ = at(walk + 4);
        if (scratch_.length == 10)
            fields_[Calling].assign(scratch_);
        return next;
    }

    void finishRecord() {
        if (fields_[Time].empty())
            return;
        if (transit_ < kTransitLimit && run_.transitFilter()) {
            ++transitSkipped_;
        } else {
            ++written_;
            writeLine();
        }
        for (int field = Time; field <= Units; ++field)
            fields_[field].clear();
        updateProgress();
    }

    // The bar shows the next record's position over the divisor; the division is only
    // made when the position has reached the next step, as positions only grow.
    void updateProgress() {
        if (lastProgress_ != kNoProgress && nextRecord_ < progressThreshold_)
            return;
        std::size_t value = nextRecord_ / progressDivisor_;
        if (value != lastProgress_ && value < static_cast<std::size_t>(run_.progressMaximum()))
            run_.setProgressValue(static_cast<int>(value));
        lastProgress_ = value;
        progressThreshold_ = (value + 1) * progressDivisor_;
    }

    // The fields hold only digits, hexadecimal letters and the date and time separators,
    // so the trimming of the line's fields never has a space to remove.
    void writeLine() {
        std::size_t length = 5 + 6 * FieldText::kPiece;
        for (int field = Date; field <= Units; ++field)
            length += fields_[field].length;
        char* p = fields_[Date].put(run_.beginRecord(length));
        for (int field = Time; field <= Units; ++field) {
            *p++ = ',';
            p = fields_[field].put(p);
        }
        run_.endRecord(p);
    }

    void reportUnsupported(unsigned number) {
        run_.showMessage(MessageIcon::Critical, "Contact The Programmer",
                         "Pack Message " + std::to_string(number) +
                             " Received. This Feature is not Enabled at Present. Cann't Proceed.");
    }

    void giveUp(const std::string& text) { run_.showMessage(MessageIcon::Critical, kProgramTitle, text); }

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
    FieldText scratch_;
    int32_t written_ = 0;
    int32_t transitSkipped_ = 0;
};

}  // namespace

void decodeEwsdFile(const std::string& path, ExtractionRun& run) { EwsdDecoder(path, run).decode(); }

}  // namespace tevra
