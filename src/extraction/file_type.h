#pragma once
// Which exchange family wrote a CDR file, told from its first bytes.

#include "extraction/file_family.h"

#include <cstddef>
#include <string>

namespace tevra {

// Throws std::runtime_error naming the path when the file cannot be opened or read.
FileFamily detectFileFamily(const std::string& path);
// The same tests on bytes already in memory (the first bytes of a file).
FileFamily detectFileFamily(const unsigned char* data, std::size_t size);

// The family's text: "OCB", "CDOT", "E10B", "AXE", "5ESS", "EWSD", "CDOT38" or
// "Unknown".
std::string detectFileType(const std::string& path);
std::string detectFileType(const unsigned char* data, std::size_t size);

}  // namespace tevra
