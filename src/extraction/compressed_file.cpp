/*
 * Recognises compressed files by their first bytes, lists the members they hold and unpacks one
 * member at a time for the readers. listCdrFiles walks the archive once and keeps each regular
 * member's header count; UnpackedMember opens the archive again and walks to that same count, so
 * both must count headers alike. The unpacked bytes go to a temporary file that is readable under
 * the member's name while the object lives. Failing to open, find or write throws, while damage
 * inside a member's data only ends the copy and is kept as text.
 */
#include "extraction/compressed_file.h"

#include "core/text.h"
#include "extraction/block_reader.h"
#include "extraction/file_type.h"

#include <archive.h>
#include <archive_entry.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>

namespace tevra {

namespace {

// The type detection looks at most this far into a file.
constexpr std::size_t kHeadSize = 10243;
// Unpacked in pieces of this size: a damaged member loses at most one piece before its damage.
constexpr std::size_t kChunk = std::size_t{64} * 1024;

bool startsWith(const unsigned char* head, std::size_t size, std::initializer_list<unsigned char> magic) {
    if (size < magic.size()) return false;
    return std::equal(magic.begin(), magic.end(), head);
}

// gzip 1F 8B, compress 1F 9D, bzip2 "BZh", xz FD "7zXZ" 00, zip "PK" 03 04 (05 06 for an
// empty archive).
bool hasCompressedMagic(const unsigned char* head, std::size_t size) {
    return startsWith(head, size, {0x1F, 0x8B}) || startsWith(head, size, {0x1F, 0x9D}) ||
           startsWith(head, size, {'B', 'Z', 'h'}) || startsWith(head, size, {0xFD, '7', 'z', 'X', 'Z', 0x00}) ||
           startsWith(head, size, {'P', 'K', 0x03, 0x04}) || startsWith(head, size, {'P', 'K', 0x05, 0x06});
}

// An archive open for reading; a lone compressed file reads as one member ("raw").
class ArchiveReader {
public:
    explicit ArchiveReader(const std::string& path) : path_(path), archive_(archive_read_new()) {
        archive_read_support_filter_all(archive_);
        archive_read_support_format_zip(archive_);
        archive_read_support_format_tar(archive_);
        // Raw bids lowest in libarchive, so it takes over only when the data is neither zip nor
        // tar: a gzipped tar is listed by its members, a gzipped record file becomes one raw
        // member.
        archive_read_support_format_raw(archive_);
        if (archive_read_open_filename(archive_, path.c_str(), kChunk) != ARCHIVE_OK)
            throw std::runtime_error("Cannot read the compressed file " + path + ": " + error());
    }
    ~ArchiveReader() { archive_read_free(archive_); }
    ArchiveReader(const ArchiveReader&) = delete;
    ArchiveReader& operator=(const ArchiveReader&) = delete;

    // The next member's header; false at the end (or when the archive is damaged there:
    // `error()` then says how).
    bool next(archive_entry*& entry) {
        int status = archive_read_next_header(archive_, &entry);
        ended_ = status == ARCHIVE_EOF;
        // A warning still leaves a usable header, so the member is kept; any other status ends the
        // walk, and ended_ tells the plain end from a failure.
        return status == ARCHIVE_OK || status == ARCHIVE_WARN;
    }
    bool ended() const { return ended_; }
    // Bytes of the current member: the count, 0 at its end, negative when damaged.
    la_ssize_t read(void* buffer, std::size_t size) { return archive_read_data(archive_, buffer, size); }
    std::string error() const {
        const char* text = archive_error_string(archive_);
        return text ? text : "the data cannot be read";
    }
    bool isRaw() const { return archive_format(archive_) == ARCHIVE_FORMAT_RAW; }

private:
    std::string path_;
    archive* archive_;
    bool ended_ = false;
};

bool isRegularMember(archive_entry* entry) { return archive_entry_filetype(entry) == AE_IFREG; }

std::string memberName(const std::string& archive, archive_entry* entry, bool raw) {
    // A raw member stands for the whole file and keeps its path; a member a.cdr of x.zip becomes
    // x.zip:a.cdr.
    if (raw) return archive;
    const char* name = archive_entry_pathname(entry);
    return archive + ":" + (name ? name : "");
}

// An unnamed file for a member's bytes, readable by its owner only: they are calls.
int unnamedTemporaryFile() {
    std::string folder = std::filesystem::temp_directory_path().string();
    int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    // Where O_TMPFILE does not work, a named file is made and its name removed at once; the data
    // stays reachable through the descriptor and is freed when that closes.
    std::string name = folder + "/tevra-member-XXXXXX";
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) ::unlink(name.c_str());
    return fd;
}

void writeAll(int fd, const char* data, std::size_t size, const std::string& name) {
    // write may take fewer bytes than asked, so the rest is sent from where it stopped; an
    // interrupted call is repeated.
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw std::runtime_error("Cannot unpack " + name + ": " + errorText(errno));
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

}  // namespace

bool isCompressedFile(const std::string& path) {
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a named pipe; the
    // regular file check below then turns it away.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st {};
    unsigned char head[6] = {};
    ssize_t n = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? ::pread(fd, head, sizeof head, 0) : -1;
    ::close(fd);
    return n > 0 && hasCompressedMagic(head, static_cast<std::size_t>(n));
}

std::vector<ExtractionFile> listCdrFiles(const std::string& path) {
    if (!isCompressedFile(path)) return {ExtractionFile(path, detectFileFamily(path))};
    ArchiveReader reader(path);
    std::vector<ExtractionFile> files;
    std::unique_ptr<unsigned char[]> head(new unsigned char[kHeadSize]);
    archive_entry* entry = nullptr;
    for (int index = 0; reader.next(entry); ++index) {
        // Directories and links are skipped but still counted by the loop: with a directory first,
        // the file after it gets member 1, the count UnpackedMember walks to.
        if (!isRegularMember(entry)) continue;
        // A member damaged within its first bytes is typed from the bytes before the damage.
        std::size_t got = 0;
        for (la_ssize_t n; got < kHeadSize && (n = reader.read(head.get() + got, kHeadSize - got)) > 0;)
            got += static_cast<std::size_t>(n);
        ExtractionFile file(memberName(path, entry, reader.isRaw()), detectFileFamily(head.get(), got));
        file.archive = path;
        file.member = index;
        files.push_back(std::move(file));
    }
    // Damage at a header throws only when no member was listed before it. An archive read to its
    // end without regular members gives an empty list.
    if (files.empty() && !reader.ended())
        throw std::runtime_error("Cannot read the compressed file " + path + ": " + reader.error());
    return files;
}

UnpackedMember::UnpackedMember(const ExtractionFile& file) {
    ArchiveReader reader(file.archive);
    archive_entry* entry = nullptr;
    for (int index = 0; index <= file.member; ++index) {
        if (!reader.next(entry))
            throw std::runtime_error("Cannot read the member " + file.path + " of the compressed file " + file.archive +
                                     ": " + (reader.ended() ? std::string("it is no longer there") : reader.error()));
    }
    fd_ = unnamedTemporaryFile();
    if (fd_ < 0) throw std::runtime_error("Cannot unpack " + file.path + ": " + errorText(errno));
    std::unique_ptr<char[]> buffer(new char[kChunk]);
    uint64_t unpacked = 0;
    // The destructor does not run when a constructor throws, so the handler below closes the
    // descriptor itself.
    try {
        for (la_ssize_t n; (n = reader.read(buffer.get(), kChunk)) != 0;) {
            if (n < 0) {
                damage_ = "The compressed file " + file.archive + " is damaged in its member " + file.path + " after " +
                          std::to_string(unpacked) + " bytes (" + reader.error() +
                          "). The records before the damage are decoded and counted; the file is entered as damaged.";
                break;
            }
            writeAll(fd_, buffer.get(), static_cast<std::size_t>(n), file.path);
            unpacked += static_cast<uint64_t>(n);
        }
    } catch (...) {
        ::close(fd_);
        throw;
    }
    under_ = std::make_unique<FileUnderName>(file.path, fd_);
}

UnpackedMember::~UnpackedMember() {
    // The name is withdrawn before the descriptor closes, so that no reader can find a name whose
    // descriptor is closed or already reused for another file.
    under_.reset();
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace tevra
