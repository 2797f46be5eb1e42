#pragma once
// Fast writers of large EWSD and E10B files for the benchmark: a few record shapes
// repeated with running numbers, written through a large buffer.

#include <cstdint>
#include <string>

namespace tevra::bench {

// Writes about `size` bytes; returns the number of lines the decoder will write.
int64_t writeEwsdBenchFile(const std::string& path, uint64_t size);
int64_t writeE10bBenchFile(const std::string& path, uint64_t size);

}  // namespace tevra::bench
