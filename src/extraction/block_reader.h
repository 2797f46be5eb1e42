#pragma once
// A CDR file read by position in large blocks: decoders ask for the bytes of a record or
// a block and get them from a buffer that one read fills. A file that becomes shorter
// while it is read gives a read error naming it, not bytes that are no longer there.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace tevra {

// A file that could not be read to its end after it was opened: an I/O error, or the
// file became shorter while it was read. What was decoded from it before is not whole.
class FileReadError : public std::runtime_error {
public:
    FileReadError(std::string path, const std::string& message) : std::runtime_error(message), path_(std::move(path)) {}
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Sees every block the readers of one thread read: the extraction ledger takes a
// file's fingerprint from the reads its decoder makes anyway.
class BlockObserver {
public:
    virtual ~BlockObserver() = default;
    virtual void blockRead(const std::string& path, std::size_t offset, const unsigned char* data,
                           std::size_t size) = 0;
};

// Sets the observer of this thread's reads (nullptr: none); returns the one before.
BlockObserver* observeBlockReads(BlockObserver* observer);

// A file read under a name that is not a path: a member of a compressed file, unpacked
// into an unnamed temporary file. While one lives, the readers of its thread that open
// `name` read `fd` (which it does not own) instead.
class FileUnderName {
public:
    FileUnderName(std::string name, int fd);
    ~FileUnderName();
    FileUnderName(const FileUnderName&) = delete;
    FileUnderName& operator=(const FileUnderName&) = delete;
};

// A descriptor of the CDR file `path` (or the file under that name) for reading, or -1
// with errno set.
int openCdrFile(const std::string& path);
// Its size in bytes; 0 when it cannot be read.
uint64_t cdrFileSize(const std::string& path);

class BlockReader {
public:
    // Throws std::runtime_error with a message naming the path when the file cannot be
    // opened (a folder or a pipe counts as not readable).
    explicit BlockReader(const std::string& path);
    ~BlockReader();
    BlockReader(const BlockReader&) = delete;
    BlockReader& operator=(const BlockReader&) = delete;

    // The size when the file was opened; a file that grows later is read to that size.
    std::size_t size() const { return size_; }
    // The `count` bytes from 0-based `offset`, which lie within size(); valid until the
    // next call. Throws FileReadError naming the path when they cannot be read.
    const unsigned char* bytes(std::size_t offset, std::size_t count) {
        if (offset >= start_ && offset + count <= end_) return buffer_.get() + (offset - start_);
        return fill(offset, count);
    }
    // The byte at 1-based position `pos`; positions past the end read as 0.
    unsigned char at(std::size_t pos) { return pos >= 1 && pos <= size_ ? *bytes(pos - 1, 1) : 0; }

private:
    const unsigned char* fill(std::size_t offset, std::size_t count);
    [[noreturn]] void failRead(const std::string& reason, bool readError) const;

    std::string path_;
    int fd_ = -1;
    std::size_t size_ = 0;
    std::unique_ptr<unsigned char[]> buffer_;
    std::size_t capacity_ = 0;
    // The file bytes start_ to end_ (exclusive) are in the buffer.
    std::size_t start_ = 0;
    std::size_t end_ = 0;
};

}  // namespace tevra
