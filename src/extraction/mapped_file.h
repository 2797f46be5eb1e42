#pragma once
// A CDR file mapped into memory for reading: decoders address it by position instead
// of issuing one read per record.

#include <cstddef>
#include <string>

namespace tevra {

class MappedFile {
public:
    // Throws std::runtime_error with a message naming the path when the file cannot
    // be opened or mapped (a folder counts as not readable).
    explicit MappedFile(const std::string& path);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    const unsigned char* data() const { return data_; }
    std::size_t size() const { return size_; }
    // The byte at 1-based position `pos`; positions past the end read as 0.
    unsigned char at(std::size_t pos) const { return pos >= 1 && pos <= size_ ? data_[pos - 1] : 0; }

private:
    const unsigned char* data_ = nullptr;
    std::size_t size_ = 0;
    void* mapping_ = nullptr;
};

}  // namespace tevra
