/*
 * Checks which type text a file gets from the bytes at its head. A builder fills a buffer and
 * plants marker bytes in it, and a table pairs such buffers with the expected text. One test puts
 * each buffer through detectFileType twice, from memory and as a file on disk, and both answers
 * must agree. The other tests cover paths that cannot be read and the lookups between families,
 * texts and decoders.
 */
#include "extraction/file_type.h"

#include "extraction_fixture.h"

#include <sys/stat.h>

namespace tevra::test {
namespace {

// A file head of `size` bytes of `fill`, with bytes set at 1-based positions.
class Head {
public:
    explicit Head(std::size_t size = 1001, int fill = 0xFF) : bytes_(size, static_cast<unsigned char>(fill)) {}
    Head& at(std::size_t position, std::initializer_list<int> values) {
        // A position past the end throws instead of growing the buffer, so a case cannot change
        // its own size by mistake.
        for (int v : values) bytes_.at(position++ - 1) = static_cast<unsigned char>(v);
        return *this;
    }
    Head& text(std::size_t position, const std::string& chars) {
        for (char c : chars) bytes_.at(position++ - 1) = static_cast<unsigned char>(c);
        return *this;
    }
    // The low bytes of a sequence at positions 2, 28, ..., 262.
    Head& e10bSequence(int first, int zeroAt = -1) {
        int v = first;
        // An empty record takes no number from the sequence: first 7 with zeroAt 4 gives 7, 8, 9,
        // 10, 0, 11 and so on. The cast in at() keeps one byte, so first 250 reaches 255 and then
        // goes on from 0.
        for (int k = 0; k <= 10; ++k) at(26 * k + 2, {k == zeroAt ? 0 : v++});
        return *this;
    }
    Head& axeBoundaries(const std::string& length = "120") {
        // The last length ends at position 10243, so a shorter head makes text() throw.
        for (std::size_t i = 2048; i <= 10240; i += 2048) at(i, {0}).text(i + 1, length);
        return *this;
    }
    const Bytes& bytes() const { return bytes_; }

private:
    Bytes bytes_;
};

struct Case {
    const char* name;
    Head head;
    const char* type;
};

// Bytes a case does not set are 0xFF unless it names another fill. The sequence break at 132 hits
// the sixth place, 26 * 5 + 2, where 12 would stand.
std::vector<Case> cases() {
    return {
        {"E10B running sequence", Head().e10bSequence(7), "E10B"},
        {"E10B sequence with an empty record", Head().e10bSequence(7, 4), "E10B"},
        {"E10B ends with an empty record at 262", Head().e10bSequence(7, 10), "Unknown"},
        {"E10B sequence break", Head().e10bSequence(7).at(132, {99}), "Unknown"},
        {"E10B low byte cannot run past 255", Head().e10bSequence(250), "Unknown"},
        {"EWSD record followed by a record", Head().at(1, {0x84, 40}).at(41, {0x84}), "EWSD"},
        {"EWSD length 0 points at itself", Head().at(1, {0x84, 0x00}), "EWSD"},
        {"EWSD without a second record", Head().at(1, {0x84, 40}), "Unknown"},
        {"E10B comes before EWSD", Head().e10bSequence(1).at(1, {0x84}).at(3, {0x84}), "E10B"},
        {"5ESS same letters at the second record", Head().text(1, "ABCDEF").text(128, "ABCDEF"), "5ESS"},
        {"5ESS lower case is not", Head().text(1, "ABCDEf").text(128, "ABCDEf"), "Unknown"},
        {"5ESS different second record", Head().text(1, "ABCDEF").text(128, "ABCDEG"), "Unknown"},
        {"OCB marker after the prefix", Head().at(33, {0xC6, 0xC4}), "OCB"},
        {"OCB marker at the second block", Head().at(929, {0xC6, 0xC4}), "OCB"},
        {"OCB plain file marked at its start", Head().at(1, {0xC6, 0xC4}), "OCB"},
        {"OCB half a marker", Head().at(1, {0xC6, 0xC5}).at(33, {0xC6}), "Unknown"},
        {"CDOT all zero records", Head(1001, 0), "CDOT"},
        {"CDOT records of kind 2",
         [] {
             Head h(1001, 0x33);
             for (int k = 0; k < 20; ++k) h.at(34 * k + 1, {2});
             return h;
         }(),
         "CDOT"},
        {"CDOT38 when 34-byte records fail",
         [] {
             // Position 64 is byte 30 of the second 34-byte record, and the 9 there rules that
             // length out. The 1s fall on byte 30 of each 38-byte record: 30, 68, ..., 752.
             Head h(1001, 0);
             h.at(34 + 30, {9});
             for (int k = 0; k < 20; ++k) h.at(38 * k + 30, {1});
             return h;
         }(),
         "CDOT38"},
        {"AXE five block boundaries", Head(10243).axeBoundaries(), "AXE"},
        {"AXE length with blanks", Head(10243).axeBoundaries(" 80"), "AXE"},
        {"AXE length above 200", Head(10243).axeBoundaries("201"), "Unknown"},
        {"AXE cut before the last length",
         [] {
             Head h(10240);
             // axeBoundaries() would throw on 10240 bytes, so this loop ends with the boundary at
             // 8192; the last boundary gets its zero byte but has no room for a length.
             for (std::size_t i = 2048; i < 10240; i += 2048) h.at(i, {0}).text(i + 1, "120");
             return h.at(10240, {0});
         }(),
         "Unknown"},
        {"nothing matches", Head(), "Unknown"},
        {"empty file reads as zero bytes", Head(0), "CDOT"},
    };
}

TEST(DetectFileType, Cases) {
    CdrFolder folder;
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(detectFileType(c.head.bytes().data(), c.head.bytes().size()), c.type);
        EXPECT_EQ(detectFileType(folder.writeFile("head.bin", c.head.bytes())), c.type);
    }
}

TEST(DetectFileType, UnreadablePathThrowsNamingIt) {
    CdrFolder folder;
    std::string pipe = folder.path("pipe.bin");
    // Opening a pipe that has no writer for reading normally blocks, so a detector that did so
    // would hang here instead of failing.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    for (const std::string& path : {folder.path("missing.bin"), folder.root().string(), pipe}) {
        try {
            detectFileType(path);
            ADD_FAILURE() << "no error for " << path;
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find(path), std::string::npos);
        }
    }
}

// The texts are what the file list shows, `tevra detect` prints and scripts compare.
TEST(FileFamilyTable, EveryFamilyHasItsTextAndADecoderUnknownHasNone) {
    struct Case {
        FileFamily family;
        const char* name;
    };
    const Case cases[] = {
        {FileFamily::Ocb, "OCB"},       {FileFamily::Cdot34, "CDOT"},     {FileFamily::E10b, "E10B"},
        {FileFamily::Axe, "AXE"},       {FileFamily::FiveEss, "5ESS"},    {FileFamily::Ewsd, "EWSD"},
        {FileFamily::Cdot38, "CDOT38"}, {FileFamily::Unknown, "Unknown"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(familyName(c.family), c.name);
        EXPECT_EQ(familyOfName(c.name), c.family) << c.name;
        // The comparison runs both ways: Unknown must have no decoder and the other families must
        // have one.
        EXPECT_EQ(decoderOf(c.family) == nullptr, c.family == FileFamily::Unknown) << c.name;
    }
    // The lookup is exact: case and trailing blanks count, and the text of Cdot34 is "CDOT", not
    // "CDOT34".
    for (const char* other : {"", "cdot", "CDOT34", "EWSD "})
        EXPECT_EQ(familyOfName(other), FileFamily::Unknown) << '"' << other << '"';
}

}  // namespace
}  // namespace tevra::test
