#include "extraction/file_type.h"

#include "core/text.h"
#include "extraction/decode_helpers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace tevra {

namespace {

// The AXE test looks furthest: three length characters after the fifth 2048-byte block.
constexpr std::size_t kHeadSize = 10243;

// The first bytes of a file by 1-based position; bytes past the end read as 0.
class Head {
public:
    Head(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}
    unsigned char operator[](std::size_t pos) const { return pos >= 1 && pos <= size_ ? data_[pos - 1] : 0; }
    std::string text(std::size_t first, std::size_t count) const {
        std::string chars(count, '\0');
        for (std::size_t i = 0; i < count; ++i) chars[i] = static_cast<char>((*this)[first + i]);
        return chars;
    }

private:
    const unsigned char* data_;
    std::size_t size_;
};

// 26-byte records whose second byte is the low byte of a running sequence number.
bool isE10b(const Head& b) {
    unsigned v = b[2];
    for (std::size_t k = 1; k <= 10; ++k) {
        unsigned x = b[26 * k + 2];
        if (x == 0) continue;
        if (x != v + 1) return false;
        v = x;
        if (k == 10) return true;
    }
    return false;
}

// Records that begin with 0x84 followed by their own length.
bool isEwsd(const Head& b) { return b[1] == 0x84 && b[std::size_t{b[2]} + 1] == 0x84; }

// 127-byte text records that begin with the same six upper-case letters.
bool is5ess(const Head& b) {
    std::string head = b.text(1, 6);
    if (head != b.text(128, 6)) return false;
    for (char c : head)
        if (c < 'A' || c > 'Z') return false;
    return true;
}

bool isOcbMarker(const Head& b, std::size_t pos) { return b[pos] == 0xC6 && b[pos + 1] == 0xC4; }

// Block headers marked C6 C4: after a 32-byte prefix, after the 928-byte first block,
// or at the very start of a plain file.
bool isOcb(const Head& b) { return isOcbMarker(b, 33) || isOcbMarker(b, 929) || isOcbMarker(b, 1); }

bool isCdot(const Head& b, std::size_t recordSize) {
    for (std::size_t k = 0; k < 20; ++k) {
        std::size_t p = recordSize * k;
        if (b[p + 30] > 2 && b[p + 1] != 2) return false;
    }
    return true;
}

// 2048-byte blocks of text records: each block ends in 0 and the next starts with a
// three-digit record length.
bool isAxe(const Head& b) {
    for (std::size_t i = 2048; i <= 10240; i += 2048) {
        if (b[i] != 0) return false;
        double length = leadingNumber(b.text(i + 1, 3));
        if (length < 80 || length > 200) return false;
    }
    return true;
}

}  // namespace

FileFamily detectFileFamily(const unsigned char* data, std::size_t size) {
    Head b(data, size);
    if (isE10b(b)) return FileFamily::E10b;
    if (isEwsd(b)) return FileFamily::Ewsd;
    if (is5ess(b)) return FileFamily::FiveEss;
    if (isOcb(b)) return FileFamily::Ocb;
    if (isCdot(b, 34)) return FileFamily::Cdot34;
    if (isCdot(b, 38)) return FileFamily::Cdot38;
    if (isAxe(b)) return FileFamily::Axe;
    return FileFamily::Unknown;
}

std::string detectFileType(const unsigned char* data, std::size_t size) {
    return std::string(familyName(detectFileFamily(data, size)));
}

std::string detectFileType(const std::string& path) { return std::string(familyName(detectFileFamily(path))); }

FileFamily detectFileFamily(const std::string& path) {
    // Not blocking, so that a named pipe is refused instead of waiting for a writer.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0) {
        struct stat st {};
        int error = ::fstat(fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : S_ISREG(st.st_mode) ? 0 : EINVAL;
        if (error != 0) {
            ::close(fd);
            fd = -1;
            errno = error;
        }
    }
    if (fd < 0) throw std::runtime_error("Cannot read file " + path + ": " + errorText(errno));
    std::vector<unsigned char> head(kHeadSize);
    std::size_t got = 0;
    while (got < kHeadSize) {
        ssize_t n = ::read(fd, head.data() + got, kHeadSize - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int error = errno;
            ::close(fd);
            throw std::runtime_error("Cannot read file " + path + ": " + errorText(error));
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return detectFileFamily(head.data(), got);
}

}  // namespace tevra
