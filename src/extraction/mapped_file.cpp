/*
 * Maps a whole regular file read-only and leaves its pages to be loaded as they are touched. The
 * constructor closes the descriptor on each path, since a mapping stays valid without it, and the
 * destructor undoes the mapping.
 */
#include "extraction/mapped_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tevra {

namespace {

[[noreturn]] void failOpen(const std::string& path, int error) {
    throw std::runtime_error("Cannot read file " + path + ": " + std::strerror(error));
}

}  // namespace

MappedFile::MappedFile(const std::string& path) {
    // Not blocking, so that a named pipe is refused below instead of waiting for a writer.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        failOpen(path, errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        // close() may change errno, so the cause is saved first.
        int error = errno;
        ::close(fd);
        failOpen(path, error);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        failOpen(path, S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    }
    size_ = static_cast<std::size_t>(st.st_size);
    // mmap refuses a length of 0, so an empty file keeps a null data pointer and at() gives 0
    // throughout.
    if (size_ > 0) {
        void* p = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
        if (p == MAP_FAILED) {
            int error = errno;
            ::close(fd);
            failOpen(path, error);
        }
        ::madvise(p, size_, MADV_SEQUENTIAL);
        mapping_ = p;
        data_ = static_cast<const unsigned char*>(p);
    }
    ::close(fd);
}

MappedFile::~MappedFile() {
    if (mapping_)
        ::munmap(mapping_, size_);
}

}  // namespace tevra
