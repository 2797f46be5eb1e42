// Random bytes after a valid start of each family: whatever the decoders make of them,
// every output line is one whole record (six fields, no CR or LF inside) and a file
// decoded to its end wrote as many lines as its "Records Written" line says.

#include "extraction_fixture.h"

#include "../../fuzz/whole_records.h"

#include <functional>
#include <random>
#include <string>

namespace tevra::test {
namespace {

using Random = std::mt19937;

unsigned char randomByte(Random& random) { return static_cast<unsigned char>(random() & 0xFF); }

Bytes randomBytes(Random& random, std::size_t count) {
    Bytes out(count);
    for (unsigned char& b : out) b = randomByte(random);
    return out;
}

// Packed decimal of a value below 100.
unsigned char bcd(int value) { return static_cast<unsigned char>((value / 10) << 4 | (value % 10)); }

// An EWSD number of up to 15 random digits.
Bytes ewsdNumber(Random& random) {
    std::size_t digits = random() % 16;
    return Bytes{static_cast<unsigned char>(digits)} + randomBytes(random, (digits + 1) / 2);
}

// A package the decoder knows, of its right length, with random contents: random dates
// and times among them.
Bytes ewsdPackage(Random& random) {
    switch (random() % 8) {
    case 0:
        return bytes({100, static_cast<int>(random() % 120), static_cast<int>(random() % 16),
                      static_cast<int>(random() % 36), static_cast<int>(random() % 28), static_cast<int>(random() % 64),
                      static_cast<int>(random() % 64), 0}) +
               randomBytes(random, 3);
    case 1:
        return bytes({101}) + ewsdNumber(random);
    case 2:
        return bytes({103}) + randomBytes(random, 3);
    case 3: {
        int e = 5 + static_cast<int>(random() % 8);
        return bytes({random() % 2 ? 142 : 170, e}) + randomBytes(random, static_cast<std::size_t>(e - 2));
    }
    case 4:
        return bytes({168}) + randomBytes(random, 3) + ewsdNumber(random);
    case 5:
        return bytes({172}) + randomBytes(random, 4) + ewsdNumber(random);
    case 6:
        return bytes({102}) + randomBytes(random, 3);
    default:
        return bytes({146, 0, 0, 0, 0, 0, 4, 0x12, 0x34});
    }
}

// One good call, then records of random packages with and without their own number,
// then random bytes.
Bytes ewsdFile(Random& random) {
    Bytes file = bytes(
        {0x84, 28, 0, 0, 0, 0, 0, 2, 0x45, 100, 9, 1, 31, 10, 20, 30, 0, 100, 0, 0, 101, 2, 0x71, 103, 3, 0, 0, 0});
    for (int r = 0; r < 400; ++r) {
        bool own = random() % 2 == 0;
        Bytes record = bytes({0x84, 0, 0, own ? 0x00 : 0x80, 0, 0, 0});
        record += own ? ewsdNumber(random) : bytes({0});
        for (int p = 0; p < 4; ++p) record += ewsdPackage(random);
        record.push_back(0);
        record[1] = static_cast<unsigned char>(record.size());
        file += record;
    }
    return file + randomBytes(random, 2000);
}

// Blocks of random records that keep their sequence, so that every record is decoded;
// some are empty.
Bytes e10bFile(Random& random) {
    Bytes file;
    int sequence = 1;
    for (int n = 0; n < 8; ++n) {
        Bytes block = randomBytes(random, 2048);
        for (int k = 0; k < 78; ++k) {
            int s = random() % 20 == 0 ? 0 : sequence++;
            block[std::size_t{26} * k] = static_cast<unsigned char>(s >> 8);
            block[std::size_t{26} * k + 1] = static_cast<unsigned char>(s & 0xFF);
        }
        file += block;
    }
    return file;
}

// Plain blocks with their marker and running numbers, and random records.
Bytes ocbFile(Random& random) {
    Bytes file;
    for (int n = 0; n < 8; ++n) {
        Bytes block = randomBytes(random, 2048);
        Bytes header = bytes({0xC6, 0xC4, 0x00, 0x00, bcd(n + 1), 0x09, 0x03, 0x65});
        std::copy(header.begin(), header.end(), block.begin());
        file += block;
    }
    return file;
}

Bytes cdotFile(Random& random) { return randomBytes(random, std::size_t{38} * 34 * 12); }

// Text bytes with a fair share of the characters that matter here.
char textChar(Random& random) {
    static const char kChars[] = "0123456789 ,\r\n\\ABF-:.";
    return random() % 3 == 0 ? static_cast<char>(randomByte(random)) : kChars[random() % (sizeof kChars - 1)];
}

// Blocks of records of valid lengths whose columns are random text or random digits.
Bytes axeFile(Random& random) {
    Bytes file;
    for (int n = 0; n < 8; ++n) {
        Bytes block;
        while (block.size() < 1900) {
            std::size_t length = 80 + random() % 40;
            std::string record = (length < 100 ? "0" : "") + std::to_string(length);
            // Every other record is digits only, so that some dates and times are digits
            // and their records reach the output.
            bool digitsOnly = random() % 2 == 0;
            while (record.size() < length)
                record += digitsOnly ? static_cast<char>('0' + random() % 10) : textChar(random);
            block.insert(block.end(), record.begin(), record.end());
        }
        block.resize(2048, 0);
        file += block;
    }
    return file;
}

// Two records with the same head of capital letters, as the detection wants, then random text.
Bytes fiveEssFile(Random& random) {
    std::string text;
    for (int n = 0; n < 2000 * 8 - 254; ++n) text += textChar(random);
    std::string head = "CDRAMA" + std::string(121, '0');
    std::string file = head + head + text;
    return Bytes(file.begin(), file.end());
}

struct FamilyCase {
    const char* type;
    std::function<Bytes(Random&)> file;
};

TEST(WholeRecords, RandomBytesAfterAValidStartGiveOnlyWholeRecords) {
    const FamilyCase cases[] = {
        {"EWSD", ewsdFile},   {"E10B", e10bFile}, {"OCB", ocbFile},      {"CDOT", cdotFile},
        {"CDOT38", cdotFile}, {"AXE", axeFile},   {"5ESS", fiveEssFile},
    };
    for (const FamilyCase& c : cases) {
        SCOPED_TRACE(c.type);
        int64_t written = 0;
        int64_t skipped = 0;
        for (unsigned seed = 1; seed <= 20; ++seed) {
            SCOPED_TRACE(seed);
            Random random(seed);
            CdrFolder folder;
            std::string path = folder.writeFile("4221", "ABCD050109.cdr", c.file(random));
            ExtractionOptions options;
            options.transitFilter = seed % 2 == 0;
            RunResult result = runDecoder(c.type, path, folder, options);
            EXPECT_EQ(fuzz::wholeRecordsProblem(result.output, readText(folder.path("morvil.log")), 1), "");
            ASSERT_FALSE(result.decoderLog.empty());
            EXPECT_EQ(fuzz::writtenCountOf(result.decoderLog.back()), result.recordsWritten)
                << "the file is decoded to its end";
            written += result.recordsWritten;
            for (const std::string& line : result.decoderLog)
                if (line.find("Invalid Records Skipped") != std::string::npos) skipped += std::atoll(line.c_str());
        }
        EXPECT_GT(written, 0) << "random records reach the output";
        EXPECT_GT(skipped, 0) << "random records are skipped as invalid";
    }
}

}  // namespace
}  // namespace tevra::test
