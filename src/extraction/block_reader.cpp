/*
 * Serves byte ranges of a regular file from one buffer that moves along it. The inline bytes()
 * answers from the buffer while the range lies inside it and otherwise calls fill, which reads
 * afresh from the asked offset. The size is fixed at opening and bounds what fill reads. Two
 * thread-local pointers change what happens on their own thread: one puts a descriptor in place of
 * a named file, the other hands each filled block to an observer.
 */
#include "extraction/block_reader.h"

#include "core/text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace tevra {

namespace {

// One read fills this much; small enough to stay in the processor's cache while the
// decoder walks it.
constexpr std::size_t kBlockSize = std::size_t{256} * 1024;

thread_local BlockObserver* blockObserver = nullptr;

[[noreturn]] void failOpen(const std::string& path, int error) {
    throw std::runtime_error("Cannot read file " + path + ": " + errorText(error));
}

}  // namespace

namespace {

struct NamedFile {
    std::string name;
    int fd = -1;
};

thread_local NamedFile* fileUnderName = nullptr;

}  // namespace

FileUnderName::FileUnderName(std::string name, int fd) { fileUnderName = new NamedFile{std::move(name), fd}; }

FileUnderName::~FileUnderName() {
    delete fileUnderName;
    fileUnderName = nullptr;
}

int openCdrFile(const std::string& path) {
    // The caller can close the duplicate while the original stays open. Both share one file
    // position, which the pread in fill neither uses nor moves.
    if (fileUnderName && fileUnderName->name == path) return ::fcntl(fileUnderName->fd, F_DUPFD_CLOEXEC, 0);
    // Not blocking, so that a named pipe is refused by its reader instead of waiting for a writer.
    return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
}

uint64_t cdrFileSize(const std::string& path) {
    int fd = openCdrFile(path);
    if (fd < 0) return 0;
    struct stat st {};
    uint64_t size = ::fstat(fd, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
    ::close(fd);
    return size;
}

BlockObserver* observeBlockReads(BlockObserver* observer) {
    BlockObserver* before = blockObserver;
    blockObserver = observer;
    return before;
}

BlockReader::BlockReader(const std::string& path) : path_(path) {
    fd_ = openCdrFile(path);
    if (fd_ < 0) failOpen(path, errno);
    struct stat st {};
    int error = ::fstat(fd_, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : !S_ISREG(st.st_mode) ? EINVAL : 0;
    // The destructor does not run when the constructor throws, so the descriptor must be closed
    // here.
    if (error != 0) {
        ::close(fd_);
        failOpen(path, error);
    }
    size_ = static_cast<std::size_t>(st.st_size);
    ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
}

BlockReader::~BlockReader() { ::close(fd_); }

const unsigned char* BlockReader::fill(std::size_t offset, std::size_t count) {
    if (offset > size_ || size_ - offset < count)
        failRead("position " + std::to_string(offset + count) + " lies past its end", false);
    // One block, cut at the file's end, or more when count is larger: at offset 262000 of 300000
    // bytes, a count of 100 reads 38000 bytes.
    std::size_t wanted = std::max(count, std::min(kBlockSize, size_ - offset));
    if (wanted > capacity_) {
        capacity_ = std::max(wanted, kBlockSize);
        buffer_ = std::make_unique<unsigned char[]>(capacity_);
    }
    // Marked empty first: if a read below throws, bytes() does not take a half-overwritten buffer
    // for the old range.
    start_ = end_ = 0;
    std::size_t got = 0;
    while (got < wanted) {
        ssize_t n = ::pread(fd_, buffer_.get() + got, wanted - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) failRead(errorText(errno), true);
        if (n == 0) failRead("the file became shorter while it was read. The rest of the file is not decoded.", true);
        got += static_cast<std::size_t>(n);
    }
    start_ = offset;
    end_ = offset + wanted;
    if (blockObserver) blockObserver->blockRead(path_, offset, buffer_.get(), wanted);
    return buffer_.get();
}

void BlockReader::failRead(const std::string& reason, bool readError) const {
    std::string message = "Cannot read file " + path_ + ": " + reason;
    // FileReadError derives from std::runtime_error, so a handler that tells the two apart must
    // catch it first.
    if (readError) throw FileReadError(path_, message);
    throw std::runtime_error(message);
}

}  // namespace tevra
