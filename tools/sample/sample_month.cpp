#include "sample/sample_month.h"

#include "sample/byte_fields.h"
#include "sample/call_maker.h"
#include "sample/number_plan.h"
#include "sample/sample_files.h"
#include "sample/sample_writers.h"

#include <algorithm>
#include <filesystem>

namespace tevra::sample {

namespace {

// Calls between the members of each closed user group, the called member dialled in
// each of the four forms. Whole-month groups call on the 7th; part-month groups on the
// 5th and the 25th, one inside and one outside each member's period.
std::vector<SampleCall> cugCalls(CallMaker& maker) {
    std::vector<SampleCall> calls;
    std::span<const CugMember> members = cugMembers();
    for (const CugMember& a : members) {
        for (const CugMember& b : members) {
            if (a.id != b.id || a.member == b.member) continue;
            std::string number(b.member);
            const std::string forms[] = {number, "0" + number, "95" + number,
                                         number.substr(number.size() - kCugDialledDigits)};
            bool wholeMonth = a.period == Membership::WholeMonth;
            for (int day : wholeMonth ? std::vector<int>{7} : std::vector<int>{5, 25}) {
                for (const std::string& form : forms) {
                    SampleCall c = maker.next(familySubscribers("EWSD"));
                    c.day = day;
                    c.calling = std::string(a.member);
                    c.called = form;
                    calls.push_back(c);
                }
            }
        }
    }
    return calls;
}

// Records of every shape: own number or calling number from packages 142, 170 and 172,
// called number from 101 or 168, skipped packages, and every 11th a transit record.
EwsdWriter::Shape ewsdShape(int i) {
    EwsdWriter::Shape shape;
    static constexpr EwsdWriter::CallingFrom from[] = {
        EwsdWriter::CallingFrom::OwnNumber, EwsdWriter::CallingFrom::OwnNumber, EwsdWriter::CallingFrom::Package142,
        EwsdWriter::CallingFrom::Package170, EwsdWriter::CallingFrom::Package172};
    shape.calling = from[i % 5];
    shape.skippedPackages = i % 5 == 1;
    shape.calledIn168 = i % 7 == 3;
    shape.transitIndicator = i % 11 == 10 ? 12 : 63;
    return shape;
}

// Filler and skipped items between the records, never before the second record (the
// file type is told by two records in a row).
void ewsdFillers(EwsdWriter& writer, int i) {
    if (i < 2) return;
    if (i % 9 == 0) writer.fillerBytes(3);
    if (i % 13 == 0) writer.fillerBlock(40);
    if (i % 17 == 0) writer.skippedItem(0x00);
    if (i % 19 == 0) writer.skippedItem(122);
    if (i % 23 == 0) writer.skippedItem(1);
}

void writeEwsd(SampleFiles& files, CallMaker& maker, int records) {
    std::span<const std::string> subscribers = familySubscribers("EWSD");
    std::vector<SampleCall> extra = cugCalls(maker);
    extra.push_back(maker.nextInOtherMonth(subscribers));
    extra.push_back(maker.nextInOtherMonth(subscribers));
    for (int file = 0; file < 2; ++file) {
        EwsdWriter writer;
        int count = file == 0 ? records / 2 : records - records / 2;
        for (int i = 0; i < count; ++i) {
            writer.call(maker.next(subscribers), ewsdShape(i));
            ewsdFillers(writer, i);
        }
        if (file == 0)
            for (const SampleCall& c : extra) writer.call(c);
        files.write("EWSD", "ewsd/EWSD000" + std::to_string(file + 1) + ".dat", writer);
    }
}

// Empty records after the first dozen, a restart of the sequence at 1 half-way.
void writeE10b(SampleFiles& files, CallMaker& maker, int records) {
    std::span<const std::string> subscribers = familySubscribers("E10B");
    E10bWriter writer;
    for (int i = 0; i < records; ++i) {
        if (i == std::max(12, records / 2)) writer.restartSequence();
        if (i > 12 && i % 13 == 0) writer.emptyRecord();
        writer.call(i % 40 == 39 ? maker.nextInOtherMonth(subscribers) : maker.next(subscribers));
    }
    files.write("E10B", "e10b/E10B0001.dat", writer);
}

// A call late in the year before, which the reference day of the header dates back.
SampleCall previousYearCall(CallMaker& maker, std::span<const std::string> subscribers) {
    SampleCall c = maker.next(subscribers);
    c.year = maker.year() - 1;
    c.month = 12;
    c.day = 20;
    return c;
}

void writeOcb(SampleFiles& files, CallMaker& maker, int records) {
    std::span<const std::string> subscribers = familySubscribers("OCB");
    int referenceDay = dayOfYear(maker.year(), maker.month(), monthLength(maker.year(), maker.month()));
    bool previousYearFits = dayOfYear(maker.year() - 1, 12, 20) > referenceDay;
    static constexpr unsigned char kinds[] = {0x20, 0x30, 0x10};
    for (int file = 0; file < 2; ++file) {
        bool prefixed = file == 1;
        OcbWriter writer(prefixed, maker.year(), referenceDay, prefixed ? 700 : 500);
        int count = file == 0 ? records / 2 : records - records / 2;
        for (int i = 0; i < count; ++i) {
            if (i % 15 == 14) writer.emptyRecord();
            bool previousYear = previousYearFits && i % 25 == 24;
            writer.call(previousYear ? previousYearCall(maker, subscribers) : maker.next(subscribers), kinds[i % 3]);
        }
        writer.junkBlocks(prefixed ? 2 : 3);
        files.write("OCB", prefixed ? "ocb/OCBP0001.dat" : "ocb/OCB00001.dat", writer);
    }
}

// Named ABCD + DDMMYY: the file's date. Every 10th record is a service record, every
// 7th belongs to the day before.
void writeCdot(SampleFiles& files, CallMaker& maker, int records) {
    struct CdotFile {
        const char* type;
        int recordSize;
        const char* station;
        int day;
    };
    static constexpr CdotFile cdotFiles[] = {
        {"CDOT", 34, "ABCD", 1}, {"CDOT", 34, "ABCD", 15}, {"CDOT38", 38, "WXYZ", 20}};
    std::span<const std::string> subscribers = familySubscribers("CDOT");
    for (std::size_t f = 0; f < std::size(cdotFiles); ++f) {
        const CdotFile& file = cdotFiles[f];
        CdotWriter writer(file.recordSize);
        int count = records / 3 + (f == 0 ? records % 3 : 0);
        for (int i = 0; i < count; ++i) {
            if (i % 10 == 9) writer.serviceRecord();
            writer.call(maker.next(subscribers), i % 7 == 6);
        }
        std::string name = file.station;
        appendTwo(name, file.day);
        appendTwo(name, maker.month());
        appendTwo(name, maker.year() % 100);
        files.write(file.type, "cdot/" + std::string(kLacFolder) + "/" + name + ".dat", writer);
    }
}

// One file per layout; at least six blocks each, which the file type test needs. Every
// 9th called number carries a trailing F.
void writeAxe(SampleFiles& files, CallMaker& maker, int records) {
    struct AxeFile {
        AxeWriter::Layout layout;
        const char* name;
    };
    static constexpr AxeFile axeFiles[] = {{AxeWriter::Layout::A0, "axe/AXEA0001.dat"},
                                           {AxeWriter::Layout::A1, "axe/AXEA1001.dat"},
                                           {AxeWriter::Layout::B, "axe/AXEB0001.dat"}};
    std::span<const std::string> subscribers = familySubscribers("AXE");
    for (const AxeFile& file : axeFiles) {
        int count = std::max(6, records / 3);
        AxeWriter writer(file.layout, count / 6);
        for (int i = 0; i < count; ++i) {
            SampleCall c = i % 30 == 29 ? maker.nextInOtherMonth(subscribers) : maker.next(subscribers);
            if (i % 9 == 8) c.called += 'F';
            writer.call(c);
        }
        files.write("AXE", file.name, writer);
    }
}

// The file ends inside its last block.
void writeFiveEss(SampleFiles& files, CallMaker& maker, int records) {
    std::span<const std::string> subscribers = familySubscribers("5ESS");
    FiveEssWriter writer;
    int count = records % 15 == 0 ? records + 1 : records;
    for (int i = 0; i < count; ++i)
        writer.call(i % 40 == 39 ? maker.nextInOtherMonth(subscribers) : maker.next(subscribers));
    files.write("5ESS", "5ess/5ESS0001.dat", writer);
}

}  // namespace

std::vector<WrittenFile> writeSampleMonth(const SampleMonthOptions& options) {
    SampleFiles files(options.folder);
    CallMaker maker(options.year, options.month);
    // Fewer calls would not fill the heads that the file type tests read.
    int records = std::max(kFewestRecords, options.records);
    writeEwsd(files, maker, records);
    writeE10b(files, maker, records);
    writeOcb(files, maker, records);
    writeCdot(files, maker, records);
    writeAxe(files, maker, records);
    writeFiveEss(files, maker, records);
    return files.written();
}

}  // namespace tevra::sample
