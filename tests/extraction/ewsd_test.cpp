#include "extraction_fixture.h"

#include <optional>

namespace tevra::test {
namespace {

// Packed digits of an EWSD number: the count byte, then two digits per byte, high nibble first.
Bytes ewsdNumber(const std::string& digits, int countByte = -1) {
    // A countByte of 0 or more replaces the real count, so a case can set the upper bits as well:
    // 0x2A with ten digits still means 10, the value of its low five bits.
    Bytes out{static_cast<unsigned char>(countByte >= 0 ? countByte : static_cast<int>(digits.size()))};
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        // Letters must be upper case: 'A' gives 10 and 'F' gives 15.
        auto nibble = [](char c) { return c <= '9' ? c - '0' : c - 'A' + 10; };
        int high = nibble(digits[i]);
        // An odd number of digits leaves the last low nibble 0, and only the count byte tells that
        // it is no digit: "45A" becomes 03 45 A0.
        int low = i + 1 < digits.size() ? nibble(digits[i + 1]) : 0;
        out.push_back(static_cast<unsigned char>(high << 4 | low));
    }
    return out;
}

// The low byte comes first, unlike the three-byte fields of E10B: 10000 is 0x2710 and becomes 10
// 27 00.
Bytes le3(uint32_t v) {
    return bytes({static_cast<int>(v & 0xFF), static_cast<int>(v >> 8 & 0xFF), static_cast<int>(v >> 16 & 0xFF)});
}

// One EWSD call record: type 0x84, its length, the header flag at position 4, the own
// number at position 8 (or an unused byte there), then the packages and one spare byte.
class EwsdRecord {
public:
    EwsdRecord& ownNumber(const std::string& digits, int countByte = -1) {
        own_ = ewsdNumber(digits, countByte);
        return *this;
    }
    EwsdRecord& package100(int year, int month, int day, int hour, int minute, int second, uint32_t duration) {
        return raw(bytes({100, year, month, day, hour, minute, second, 0}) + le3(duration));
    }
    EwsdRecord& package101(const std::string& called) { return raw(bytes({101}) + ewsdNumber(called)); }
    EwsdRecord& package103(uint32_t units) { return raw(bytes({103}) + le3(units)); }
    // Packages 142 and 170: own length, transit indicator at offset 4, digit bytes from offset 5.
    EwsdRecord& package142(int transit, const Bytes& digitBytes, int number = 142) {
        return raw(bytes({number, static_cast<int>(5 + digitBytes.size()), 0, 0, transit}) + digitBytes);
    }
    EwsdRecord& package168(const std::string& called) { return raw(bytes({168, 0, 0, 0}) + ewsdNumber(called)); }
    // A package of `length` bytes that is stepped over, its bytes after the number 0.
    EwsdRecord& fixed(int number, int length) {
        Bytes b(static_cast<std::size_t>(length), 0);
        b[0] = static_cast<unsigned char>(number);
        return raw(b);
    }
    EwsdRecord& package172(int transit, const std::string& calling) {
        return raw(bytes({172, 0, 0, 0, transit}) + ewsdNumber(calling));
    }
    EwsdRecord& raw(const Bytes& b) {
        packages_ += b;
        return *this;
    }
    EwsdRecord& length(int l) {
        length_ = l;
        return *this;
    }
    Bytes build() const {
        Bytes body = own_.empty() ? test::bytes({0}) : own_;
        body += packages_;
        int length = length_ ? length_ : static_cast<int>(7 + body.size() + 1);
        Bytes out = test::bytes({0x84, length, 0, own_.empty() ? 0x80 : 0x00, 0, 0, 0}) + body;
        out.resize(std::max<std::size_t>(out.size(), static_cast<std::size_t>(length)), 0);
        return out;
    }
    operator Bytes() const { return build(); }

private:
    Bytes own_;
    Bytes packages_;
    int length_ = 0;
};

EwsdRecord ewsdRecord() { return {}; }

// A complete call with a time, own number, called number and units.
EwsdRecord call(const std::string& calling = "4521234567") {
    // The chain yields a reference to a temporary that ends with this statement, so the function
    // must return a value, not a reference.
    return ewsdRecord().ownNumber(calling).package100(9, 1, 31, 10, 20, 30, 100).package101("4529876543").package103(3);
}

// Nothing is put between the parts, so positions can be worked out: after one call() of 36 bytes
// the next item starts at byte 37, the number named in the expected messages.
Bytes file(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) out += part;
    return out;
}

// The length byte inside the data stays as it was. In the case with length 200, the 20 bytes kept
// are 7 of header, 2 of own number and 11 of package 100, so the call still has its time.
Bytes firstBytes(Bytes b, std::size_t count) {
    b.resize(count);
    return b;
}

struct Case {
    const char* name;
    Bytes file;
    bool transitFilter;
    std::vector<std::string> lines;
    int written;
    int transitSkipped;
    std::optional<std::string> message;  // text of a message box, when one is expected
    int unknownSetAside = 0;             // records set aside for a package no table lists
};

std::vector<Case> cases() {
    const std::string line = "2009/01/31,10:20:30,4521234567,4529876543,100,3";
    return {
        {"single record", call(), false, {line}, 1, 0, {}},
        {"duration is three bytes low first",
         file({ewsdRecord().ownNumber("1").package100(9, 1, 31, 0, 0, 0, 10000),
               ewsdRecord().ownNumber("1").package100(9, 1, 31, 0, 0, 0, 65536)}),
         false,
         {"2009/01/31,00:00:00,1,,10000,", "2009/01/31,00:00:00,1,,65536,"},
         2,
         0,
         {}},
        {"year of 100 or more keeps its last two digits",
         ewsdRecord().ownNumber("1").package100(109, 12, 5, 23, 59, 7, 0),
         false,
         {"2009/12/05,23:59:07,1,,0,"},
         1,
         0,
         {}},
        {"count byte uses its low five bits",
         ewsdRecord().ownNumber("4521234567", 0x2A).package100(9, 1, 1, 1, 1, 1, 1),
         false,
         {"2009/01/01,01:01:01,4521234567,,1,"},
         1,
         0,
         {}},
        {"hex letters in a number stay",
         ewsdRecord().ownNumber("45A").package100(9, 1, 1, 1, 1, 1, 1),
         false,
         {"2009/01/01,01:01:01,45A,,1,"},
         1,
         0,
         {}},
        {"package 142 gives the calling number in hex digits",
         ewsdRecord().package142(40, bytes({0x45, 0x21, 0x2A, 0xBF})).package100(9, 1, 1, 1, 1, 1, 1),
         false,
         {"2009/01/01,01:01:01,45212ABF,,1,"},
         1,
         0,
         {}},
        // Numbers of up to 16 digits are read in two words, longer ones and those too near
        // the end of their record digit group by digit group.
        {"numbers of every length keep all their digits",
         file(
             {ewsdRecord()
                  .ownNumber("4521234567890123")
                  .package101("45212345678901234")
                  .package100(9, 1, 1, 1, 1, 1, 1),
              ewsdRecord().ownNumber("7").package101("452123456789012345678901234567A").package100(9, 1, 1, 1, 1, 1, 1),
              ewsdRecord()
                  .package142(40, bytes({0x45, 0x21, 0x23, 0x45, 0x67, 0x89, 0x01, 0x23, 0x45}))
                  .package100(9, 1, 1, 1, 1, 1, 1),
              ewsdRecord().ownNumber("8").package100(9, 1, 1, 1, 1, 1, 1).package101("452123")}),
         false,
         {"2009/01/01,01:01:01,4521234567890123,45212345678901234,1,",
          "2009/01/01,01:01:01,7,452123456789012345678901234567A,1,", "2009/01/01,01:01:01,452123456789012345,,1,",
          "2009/01/01,01:01:01,8,452123,1,"},
         4,
         0,
         {}},
        {"package 170 short of offset 5 empties the calling number",
         ewsdRecord().ownNumber("77").package142(40, {}, 170).package100(9, 1, 1, 1, 1, 1, 1),
         false,
         {"2009/01/01,01:01:01,,,1,"},
         1,
         0,
         {}},
        {"package 172 with 8 digits keeps the calling number",
         ewsdRecord().ownNumber("1111").package172(40, "45212345").package100(9, 1, 1, 1, 1, 1, 1),
         false,
         {"2009/01/01,01:01:01,1111,,1,"},
         1,
         0,
         {}},
        {"package 172 with 10 digits replaces it",
         ewsdRecord().ownNumber("1111").package172(40, "4521234567").package100(9, 1, 1, 1, 1, 1, 1),
         false,
         {"2009/01/01,01:01:01,4521234567,,1,"},
         1,
         0,
         {}},
        {"package 168 does not replace package 101",
         ewsdRecord().ownNumber("1").package101("222").package168("333").package100(9, 1, 1, 1, 1, 1, 1),
         false,
         {"2009/01/01,01:01:01,1,222,1,"},
         1,
         0,
         {}},
        {"package 168 alone gives the called number",
         ewsdRecord().ownNumber("1").package168("333").package100(9, 1, 1, 1, 1, 1, 1),
         false,
         {"2009/01/01,01:01:01,1,333,1,"},
         1,
         0,
         {}},
        {"transit 30 skipped with the filter on",
         ewsdRecord().package172(30, "4521234567").package100(9, 1, 1, 1, 1, 1, 1),
         true,
         {},
         0,
         1,
         {}},
        {"transit 31 written with the filter on",
         ewsdRecord().package172(31, "4521234567").package100(9, 1, 1, 1, 1, 1, 1),
         true,
         {"2009/01/01,01:01:01,4521234567,,1,"},
         1,
         0,
         {}},
        {"transit 30 written with the filter off",
         ewsdRecord().package172(30, "4521234567").package100(9, 1, 1, 1, 1, 1, 1),
         false,
         {"2009/01/01,01:01:01,4521234567,,1,"},
         1,
         0,
         {}},
        {"package 113 past the record's end ends its walk",
         file({ewsdRecord().ownNumber("1").package100(9, 1, 1, 1, 1, 1, 1).raw(bytes({113})).length(60), call()}),
         false,
         {"2009/01/01,01:01:01,1,,1,", line},
         2,
         0,
         {}},
        {"packages not decoded are stepped over by their lengths",
         ewsdRecord()
             .ownNumber("1")
             .raw(bytes({102, 9, 9, 9, 120, 9, 146, 9, 9, 9, 9, 9, 3, 0x12, 0x30}))
             .package100(9, 1, 1, 1, 1, 1, 1),
         false,
         {"2009/01/01,01:01:01,1,,1,"},
         1,
         0,
         {}},
        {"record without package 100 is neither written nor counted",
         ewsdRecord().ownNumber("1").package101("2"),
         false,
         {},
         0,
         0,
         {}},
        {"fillers and items not decoded are skipped",
         file({bytes({0x81, 5, 0, 9, 9}), bytes({0x80, 0x80, 0x80}), Bytes(32, 0), bytes({122}) + Bytes(63, 7),
               bytes({2}) + Bytes(31, 7), call()}),
         false,
         {line},
         1,
         0,
         {}},
        {"package 99 sets its record aside and the walk goes on with the next record",
         file({call(), ewsdRecord().ownNumber("1").package100(9, 1, 1, 1, 1, 1, 1).raw(bytes({99, 0, 0})), call()}),
         false,
         {line, line},
         2,
         0,
         "EWSD package 99 in the record at byte offset 36 of PATH is not known: such records are set aside and the "
         "rest of the file is decoded.",
         1},
        {"package 201 is not known",
         file({ewsdRecord().ownNumber("1").raw(bytes({201, 0}))}),
         false,
         {},
         0,
         0,
         "EWSD package 201 in the record at byte offset 0 of PATH is not known: such records are set aside and the "
         "rest of the file is decoded.",
         1},
        {"packages 104 (3 bytes), 118 (2 + (n+1) div 2 bytes) and 138 (its own length) are stepped over",
         ewsdRecord()
             .ownNumber("4521234567")
             .package100(9, 1, 31, 10, 20, 30, 100)
             .raw(bytes({104, 7, 7}))
             .raw(bytes({118, 3, 0x12, 0x30}))
             .raw(bytes({138, 4, 0, 0}))
             .package101("4529876543")
             .package103(3),
         false,
         {line},
         1,
         0,
         {}},
        {"filler block of length 0 gives the file up",
         file({call(), bytes({0x81, 0, 0}), call()}),
         false,
         {line},
         1,
         0,
         "EWSD filler block of length 0 at byte 37 of PATH. The rest of the file is not decoded."},
        {"filler block cut before its length ends the file quietly",
         file({call(), bytes({0x81, 5})}),
         false,
         {line},
         1,
         0,
         {}},
        {"record shorter than its header gives the file up",
         file({call(), bytes({0x84, 0, 0x84, 0x84})}),
         false,
         {line},
         1,
         0,
         "EWSD record at byte 37 of PATH has the length 0. The rest of the file is not decoded."},
        {"record length 8 gives the file up",
         file({call(), bytes({0x84, 8, 0, 0, 0, 0, 0, 0})}),
         false,
         {line},
         1,
         0,
         "EWSD record at byte 37 of PATH has the length 8. The rest of the file is not decoded."},
        {"package 142 of length 0 ends the walk of its record",
         file({ewsdRecord()
                   .ownNumber("1")
                   .package100(9, 1, 1, 1, 1, 1, 1)
                   .raw(bytes({142, 0, 0, 0, 0, 0}))
                   .package103(5)}),
         false,
         {"2009/01/01,01:01:01,1,,1,"},
         1,
         0,
         {}},
        {"package 100 cut by the record's end is not read",
         file({ewsdRecord().ownNumber("1").raw(bytes({100, 9, 1, 1, 1, 1})).length(14)}),
         false,
         {},
         0,
         0,
         {}},
        {"number reaching past the record ends its walk",
         file({ewsdRecord().ownNumber("1").package100(9, 1, 1, 1, 1, 1, 1).raw(bytes({101, 20, 0x12}))}),
         false,
         {"2009/01/01,01:01:01,1,,1,"},
         1,
         0,
         {}},
        {"record cut before its length byte ends the file quietly",
         file({call(), bytes({0x84})}),
         false,
         {line},
         1,
         0,
         {}},
        // The cut record's header lies past the end of a file of whole memory pages.
        {"record cut before its header ends the file quietly",
         file({call(), Bytes(4096 - 36 - 3, 0x80), bytes({0x84, 40, 0})}),
         false,
         {line},
         1,
         0,
         {}},
        {"record cut by the end of the file is walked over the bytes it has",
         file({call(), firstBytes(ewsdRecord().ownNumber("1").package100(9, 1, 1, 1, 1, 1, 1).length(200), 20)}),
         false,
         {line, "2009/01/01,01:01:01,1,,1,"},
         2,
         0,
         {}},
    };
}

TEST(EwsdDecoder, Cases) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        CdrFolder folder;
        std::string path = folder.writeFile("EWSD0001.dat", c.file);
        ExtractionOptions options;
        options.transitFilter = c.transitFilter;
        RunResult result = runDecoder("EWSD", path, folder, options);
        EXPECT_EQ(result.lines, c.lines);
        std::vector<std::string> log;
        if (c.transitSkipped > 0) log.push_back(std::to_string(c.transitSkipped) + "\tTransit Records Skipped");
        if (c.unknownSetAside > 0)
            log.push_back(std::to_string(c.unknownSetAside) +
                          "\tRecords with Unknown Packages Set Aside from EWSD File " + path);
        log.push_back(std::to_string(c.written) + "\tRecords Written from EWSD File " + path);
        EXPECT_EQ(result.decoderLog, log);
        EXPECT_EQ(result.recordsWritten, c.written);
        EXPECT_EQ(setAsideLines(folder).size(), static_cast<std::size_t>(c.unknownSetAside + c.transitSkipped));
        if (c.message) {
            std::string text = *c.message;
            if (auto at = text.find("PATH"); at != std::string::npos) text.replace(at, 4, path);
            ASSERT_EQ(result.messages.size(), 1u);
            EXPECT_EQ(result.messages[0].text, text);
            // An unknown package is said at the run's end; damage ends the file at once.
            EXPECT_EQ(result.messages[0].icon,
                      c.unknownSetAside > 0 ? MessageIcon::Information : MessageIcon::Critical);
        } else {
            EXPECT_TRUE(result.messages.empty()) << result.messages[0].text;
        }
    }
}

// A date or time that cannot be real, as written (a value of 100 or more keeps its last
// two digits), makes the record no call: it is skipped, counted and its fields emptied.
TEST(EwsdDecoder, RecordsWhoseDateOrTimeCannotBeRealAreSkippedAndCounted) {
    CdrFolder folder;
    // The deduced return type is a value, so the record is copied out before the temporary ends.
    auto withTime = [](int year, int month, int day, int hour, int minute, int second) {
        return ewsdRecord().ownNumber("1").package100(year, month, day, hour, minute, second, 1).package103(2);
    };
    // Of the eleven records, eight have an impossible date or time and one has no package 100,
    // which leaves it out of both counts. The two written are February 29 of 2008 and the last
    // withTime, where 109, 101, 131, 123, 159, 159 read as 09, 01, 31, 23, 59, 59.
    std::string path = folder.writeFile(
        "e.dat", file({withTime(9, 13, 1, 1, 1, 1), withTime(9, 2, 29, 1, 1, 1), withTime(8, 2, 29, 1, 1, 1),
                       withTime(9, 4, 31, 1, 1, 1), withTime(9, 0, 5, 1, 1, 1), withTime(9, 1, 0, 1, 1, 1),
                       withTime(9, 1, 1, 24, 0, 0), withTime(9, 1, 1, 23, 60, 0), withTime(9, 1, 1, 23, 59, 60),
                       withTime(109, 101, 131, 123, 159, 159), ewsdRecord().ownNumber("2").package101("3")}));
    ExtractionOptions options;
    options.transitFilter = false;
    RunResult result = runDecoder("EWSD", path, folder, options);
    EXPECT_EQ(result.lines, (std::vector<std::string>{"2008/02/29,01:01:01,1,,1,2", "2009/01/31,23:59:59,1,,1,2"}));
    EXPECT_EQ(result.decoderLog, (std::vector<std::string>{"8\tInvalid Records Skipped from EWSD File " + path,
                                                           "2\tRecords Written from EWSD File " + path}));
    EXPECT_EQ(result.recordsWritten, 2);
}

// Records of unknown packages are said once a file, at the run's end, and each is kept
// whole in the store with the package as its reason.
TEST(EwsdDecoder, UnknownPackagesAreSaidOnceAFileAndTheirRecordsKept) {
    CdrFolder folder;
    Bytes unknown = ewsdRecord().ownNumber("1").raw(bytes({99, 0}));
    std::string path = folder.writeFile("e.dat", file({unknown, call(), unknown}));
    ExtractionOptions options;
    options.transitFilter = false;
    RunResult result = runDecoder("EWSD", path, folder, options);
    ASSERT_EQ(result.messages.size(), 1u);
    EXPECT_EQ(result.messages[0].title, "Tevra");
    EXPECT_NE(result.messages[0].text.find("package 99 in the record at byte offset 0 of " + path), std::string::npos);
    EXPECT_EQ(result.lines.size(), 1u);
    auto store = setAsideLines(folder);
    ASSERT_EQ(store.size(), 2u);
    std::string hex;
    for (unsigned char b : unknown) {
        static const char* digits = "0123456789ABCDEF";
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    const std::string second = std::to_string(unknown.size() + call().build().size());
    EXPECT_EQ(store[0], (std::vector<std::string>{path, "0", "EWSD", "unknown-package-99", hex}));
    EXPECT_EQ(store[1], (std::vector<std::string>{path, second, "EWSD", "unknown-package-99", hex}));
}

// Three records as a live exchange writes them (2021-11-01, 81 bytes each): packages 142
// or 170, 100, 103, 107, 108, 110, 122, 130, 138 and 168. With the transit filter off they
// are three calls; with it on they are transit records, set aside, and the file is
// decoded to its end either way.
TEST(EwsdDecoder, RecordsOfALiveExchangeWithPackage138GiveTheirCalls) {
    auto live = [](int number, const std::string& calling, int second, uint32_t duration, const std::string& called) {
        Bytes digitBytes = ewsdNumber(calling);
        digitBytes.erase(digitBytes.begin());
        return ewsdRecord()
            .package142(0, digitBytes, number)
            .package100(21, 11, 1, 9, 15, second, duration)
            .package103(2)
            .fixed(107, 10)
            .fixed(108, 10)
            .fixed(110, 6)
            .fixed(122, 3)
            .fixed(130, 5)
            .raw(bytes({0x8a, 0x04, 0x00, 0x00}))
            .package168(called);
    };
    Bytes records = file({live(142, "45212345", 1, 61, "4529876543"), live(170, "45211111", 2, 5, "0712234567"),
                          live(142, "45212222", 3, 300, "4527777777")});
    ASSERT_EQ(records.size(), 3u * 81u);
    const std::vector<std::string> calls = {"2021/11/01,09:15:01,45212345,4529876543,61,2",
                                            "2021/11/01,09:15:02,45211111,0712234567,5,2",
                                            "2021/11/01,09:15:03,45212222,4527777777,300,2"};
    for (bool filter : {false, true}) {
        SCOPED_TRACE(filter ? "transit filter on" : "transit filter off");
        CdrFolder folder;
        std::string path = folder.writeFile("EWSD0001.dat", records);
        ExtractionOptions options;
        options.transitFilter = filter;
        RunResult result = runDecoder("EWSD", path, folder, options);
        EXPECT_TRUE(result.messages.empty());
        EXPECT_EQ(result.lines, filter ? std::vector<std::string>{} : calls);
        EXPECT_EQ(setAsideLines(folder).size(), filter ? 3u : 0u);
    }
}

// A record without a time leaves its fields to the next record, whose package 168 then
// finds the called number taken and keeps it.
TEST(EwsdDecoder, FieldsOfARecordWithoutTimeCarryOverToTheNextFile) {
    CdrFolder folder;
    std::string first = folder.writeFile("a.dat", ewsdRecord().ownNumber("111").package101("222").package103(7));
    // raw(Bytes{}) adds nothing. The expected line takes 111, 222 and the units 7 from the first
    // file, and only the time and the duration 8 from this one.
    std::string second =
        folder.writeFile("b.dat", ewsdRecord().raw(Bytes{}).package168("999").package100(9, 2, 3, 4, 5, 6, 8));
    // Both files must share this memory, since it carries the fields from one to the other.
    DecoderMemory memory;
    ExtractionOptions options = optionsIn(folder);
    options.transitFilter = false;
    RunResult result = runFiles({{first, "EWSD"}, {second, "EWSD"}}, options, memory);
    EXPECT_EQ(result.lines, (std::vector<std::string>{"2009/02/03,04:05:06,111,222,8,7"}));
    // Writing the line does not clear everything: the date stays in the memory while ewsdFields[2]
    // is emptied.
    EXPECT_EQ(memory.ewsdFields[1], "2009/02/03");
    EXPECT_EQ(memory.ewsdFields[2], "");
}

TEST(EwsdDecoder, TransitIndicatorLastsAcrossRuns) {
    CdrFolder folder;
    std::string setter =
        folder.writeFile("a.dat", ewsdRecord().package172(20, "4521234567").package100(9, 1, 1, 1, 1, 1, 1));
    // Has no package with a transit indicator, so it is judged by the 20 that the first run leaves
    // in the memory. The options are left alone, which means the filter must be on by default for
    // the record to be skipped.
    std::string plain = folder.writeFile("b.dat", ewsdRecord().ownNumber("1").package100(9, 1, 1, 1, 1, 1, 1));
    DecoderMemory memory;
    RunResult first = runDecoder("EWSD", setter, folder, {}, &memory);
    EXPECT_EQ(memory.ewsdTransitIndicator, 20);
    RunResult second = runDecoder("EWSD", plain, folder, {}, &memory);
    EXPECT_TRUE(second.lines.empty());
    EXPECT_EQ(second.decoderLog.front(), "1\tTransit Records Skipped");
    DecoderMemory fresh;
    // The same file is written when the memory holds 31, which shows that the skip above came from
    // the memory and not from the file.
    fresh.ewsdTransitIndicator = 31;
    EXPECT_EQ(runDecoder("EWSD", plain, folder, {}, &fresh).lines.size(), 1u);
}

TEST(EwsdDecoder, StopEndsTheWalkBeforeTheNextRecordAndFillsTheBar) {
    CdrFolder folder;
    std::string path = folder.writeFile("e.dat", file({call(), call(), call()}));
    DecoderMemory memory;
    ExtractionOptions options = optionsIn(folder);
    options.transitFilter = false;
    // The stop is requested at the first pumpEvents call, when one of the three records makes it
    // into the output; the count is logged before the stop message.
    RunResult result = runFiles({{path, "EWSD"}}, options, memory, 1);
    EXPECT_EQ(result.lines.size(), 1u);
    EXPECT_EQ(result.decoderLog,
              (std::vector<std::string>{"1\tRecords Written from EWSD File " + path, "Oven Stopped by User"}));
    // The 100 is followed by one closing value, so it is second from the end. The size is
    // unsigned, and without this check size() - 2 could wrap round to a huge index.
    ASSERT_GE(result.view.progress.size(), 2u);
    EXPECT_EQ(result.view.progress[result.view.progress.size() - 2], 100);
}

TEST(EwsdDecoder, ProgressFollowsTheFilePositionAndStaysBelowTheMaximum) {
    CdrFolder folder;
    Bytes data;
    for (int i = 0; i < 10; ++i) data += call();
    std::string path = folder.writeFile("e.dat", data);
    ExtractionOptions options;
    options.transitFilter = false;
    // The file has 360 bytes. After the eighth record the position is 289, and 289 / 3 = 96 is the
    // last step shown; the ninth and tenth would give 325 / 3 = 108 and 361 / 3 = 120. The zeros
    // at both ends are the start and the end of the run.
    RunResult result = runDecoder("EWSD", path, folder, options);
    // 10 records of 36 bytes, divisor 3: the next record's position 37, 73, ... over 3;
    // values of 100 and more are not shown when the scan passes the end.
    EXPECT_EQ(result.view.progress, (std::vector<int>{0, 12, 24, 36, 48, 60, 72, 84, 96, 0}));
}

}  // namespace
}  // namespace tevra::test
