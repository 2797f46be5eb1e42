#include "extraction_fixture.h"

#include "extraction/compressed_file.h"
#include "extraction/extraction_ledger.h"
#include "sample/sample_month.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <filesystem>
#include <random>

namespace tevra::test {
namespace {

namespace fs = std::filesystem;

enum class Packing { Gzip, Bzip2, Xz, Compress, Zip };

struct Member {
    std::string name;
    std::string bytes;
};

// Writes the members through libarchive's writer: a lone member packed by one of the
// four compressors, or any number in a zip archive.
void writePacked(const std::string& path, Packing packing, const std::vector<Member>& members) {
    archive* a = archive_write_new();
    switch (packing) {
    case Packing::Gzip:
        archive_write_add_filter_gzip(a);
        break;
    case Packing::Bzip2:
        archive_write_add_filter_bzip2(a);
        break;
    case Packing::Xz:
        archive_write_add_filter_xz(a);
        break;
    case Packing::Compress:
        archive_write_add_filter_compress(a);
        break;
    case Packing::Zip:
        break;
    }
    if (packing == Packing::Zip)
        archive_write_set_format_zip(a);
    else
        archive_write_set_format_raw(a);
    ASSERT_EQ(archive_write_open_filename(a, path.c_str()), ARCHIVE_OK) << archive_error_string(a);
    for (const Member& member : members) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, member.name.c_str());
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0600);
        archive_entry_set_size(entry, static_cast<la_int64_t>(member.bytes.size()));
        ASSERT_EQ(archive_write_header(a, entry), ARCHIVE_OK) << archive_error_string(a);
        ASSERT_EQ(archive_write_data(a, member.bytes.data(), member.bytes.size()),
                  static_cast<la_ssize_t>(member.bytes.size()));
        archive_entry_free(entry);
    }
    archive_write_close(a);
    archive_write_free(a);
}

struct Corpus {
    CdrFolder folder;
    std::vector<sample::WrittenFile> written = sample::writeSampleMonth({folder.path("cdr"), 60, 2009, 1});
    bool lacFromFolder = true;

    ExtractionOptions options(const std::string& output) const {
        ExtractionOptions options = optionsIn(folder);
        options.outputPath = folder.path(output);
        options.ledgerFolder = folder.path("ledger");
        options.e10bYear = options.cdotYear = "2009";
        options.lacFromFolder = lacFromFolder;
        return options;
    }
    std::vector<std::string> plainLines(const sample::WrittenFile& file) const {
        DecoderMemory memory;
        return runFiles({{file.path, file.type}}, options("plain-" + fs::path(file.path).filename().string()), memory)
            .lines;
    }
};

// Each corpus file gzip-, bzip2-, xz-, compress- and zip-packed is listed with the
// family of its uncompressed bytes and gives the plain file's lines; the ledger knows it
// by the fingerprint of those bytes, under the name the run gave it.
TEST(CompressedFiles, EachPackingGivesThePlainFilesLines) {
    Corpus corpus;
    const struct {
        const char* name;
        Packing packing;
    } packings[] = {{"gzip", Packing::Gzip},
                    {"bzip2", Packing::Bzip2},
                    {"xz", Packing::Xz},
                    {"compress", Packing::Compress},
                    {"zip", Packing::Zip}};
    for (const sample::WrittenFile& plain : corpus.written) {
        SCOPED_TRACE(plain.path);
        const std::vector<std::string> lines = corpus.plainLines(plain);
        ASSERT_FALSE(lines.empty());
        const std::string member = fs::path(plain.path).filename().string();
        for (const auto& packing : packings) {
            SCOPED_TRACE(packing.name);
            // Named for neither form: the first bytes tell. Beside the plain file, whose
            // folder gives the area code.
            const std::string packed =
                (fs::path(plain.path).parent_path() / (member + "." + packing.name + ".packed")).string();
            writePacked(packed, packing.packing, {{member, readText(plain.path)}});
            ASSERT_TRUE(isCompressedFile(packed));
            std::vector<ExtractionFile> listed = listCdrFiles(packed);
            ASSERT_EQ(listed.size(), 1u);
            const std::string name = packing.packing == Packing::Zip ? packed + ":" + member : packed;
            EXPECT_EQ(listed[0].path, name);
            EXPECT_EQ(familyName(listed[0].family), plain.type);

            fs::remove_all(corpus.folder.path("ledger"));
            DecoderMemory memory;
            RunResult result = runFiles(listed, corpus.options("packed.txt"), memory);
            ASSERT_TRUE(result.started);
            EXPECT_EQ(result.lines, lines);
            std::vector<LedgerEntry> entries = ExtractionLedger(corpus.folder.path("ledger")).readAll();
            ASSERT_EQ(entries.size(), 1u);
            EXPECT_EQ(entries[0].fingerprint, fileFingerprint(plain.path));
            EXPECT_EQ(entries[0].size, fs::file_size(plain.path));
            EXPECT_EQ(entries[0].path, name);
            EXPECT_EQ(entries[0].status, LedgerStatus::Whole);
        }
    }
}

// A zip archive gives one file for each member, in its order, named ARCHIVE:MEMBER; a
// plain file is listed as itself.
TEST(CompressedFiles, AZipGivesEachMemberUnderItsName) {
    Corpus corpus;
    corpus.lacFromFolder = false;
    const sample::WrittenFile& first = corpus.written[0];
    const sample::WrittenFile& second = corpus.written[1];
    const std::string zip = corpus.folder.path("month.zip");
    writePacked(zip, Packing::Zip, {{"a/first.dat", readText(first.path)}, {"second.dat", readText(second.path)}});
    std::vector<ExtractionFile> listed = listCdrFiles(zip);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].path, zip + ":a/first.dat");
    EXPECT_EQ(listed[1].path, zip + ":second.dat");
    EXPECT_EQ(familyName(listed[1].family), second.type);
    DecoderMemory memory;
    RunResult result = runFiles(listed, corpus.options("zip.txt"), memory);
    ASSERT_TRUE(result.started);
    std::vector<std::string> lines = corpus.plainLines(first);
    for (const std::string& line : corpus.plainLines(second)) lines.push_back(line);
    EXPECT_EQ(result.lines, lines);

    EXPECT_FALSE(isCompressedFile(first.path));
    std::vector<ExtractionFile> plain = listCdrFiles(first.path);
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(plain[0].path, first.path);
    EXPECT_TRUE(plain[0].archive.empty());
}

// A compressed file cut part way: the records before the damage are written and
// counted, a message names the archive, the member and how far it got, and the ledger
// enters the file as damaged.
TEST(CompressedFiles, ADamagedArchiveKeepsTheRecordsBeforeTheDamage) {
    Corpus corpus;
    // An EWSD file (its decoder walks any bytes after its records without throwing), then
    // bytes that do not compress, so that half the packed file holds the whole of it.
    const sample::WrittenFile* plain = &corpus.written[0];
    for (const sample::WrittenFile& file : corpus.written)
        if (file.type == "EWSD") plain = &file;
    std::string text = readText(plain->path);
    std::mt19937 random(7);
    for (std::size_t i = 0; i < 400000; ++i) text.push_back(static_cast<char>(random() & 0xFF));
    const std::string packed = corpus.folder.path("cut.gz");
    writePacked(packed, Packing::Gzip, {{"data", text}});
    fs::resize_file(packed, fs::file_size(packed) / 2);

    std::vector<ExtractionFile> listed = listCdrFiles(packed);
    ASSERT_EQ(listed.size(), 1u);
    DecoderMemory memory;
    RunResult result = runFiles(listed, corpus.options("cut.txt"), memory);
    ASSERT_TRUE(result.started);
    EXPECT_EQ(std::vector<std::string>(result.lines.begin(), result.lines.begin() + plain->records),
              corpus.plainLines(*plain));
    const RecordedMessage* said = nullptr;
    for (const RecordedMessage& message : result.messages)
        if (message.text.find("The compressed file " + packed + " is damaged in its member " + packed + " after ") !=
            std::string::npos)
            said = &message;
    ASSERT_NE(said, nullptr);
    std::vector<LedgerEntry> entries = ExtractionLedger(corpus.folder.path("ledger")).readAll();
    auto entry = std::find_if(entries.begin(), entries.end(), [&](const LedgerEntry& e) { return e.path == packed; });
    ASSERT_NE(entry, entries.end());
    EXPECT_EQ(entry->status, LedgerStatus::Damaged);
    EXPECT_EQ(entry->records, result.recordsWritten);
}

}  // namespace
}  // namespace tevra::test
