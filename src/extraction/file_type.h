#pragma once

#include <cstddef>
#include <string>

namespace tevra {

// "OCB", "CDOT", "E10B", "AXE", "5ESS", "EWSD", "CDOT38" or "Unknown". Throws
// std::runtime_error naming the path when the file cannot be opened or read.
std::string detectFileType(const std::string& path);
// The same tests on bytes already in memory (the first bytes of a file).
std::string detectFileType(const unsigned char* data, std::size_t size);

}  // namespace tevra
