/*
 * Detects the type of the same bytes from memory and from a file, and aborts when the answers
 * differ.
 */
#include "extraction/file_type.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string fromMemory = tevra::detectFileType(data, size);
    std::string fromFile = tevra::detectFileType(tevra::fuzz::writeInput(data, size, "head.bin"));
    if (fromMemory != fromFile) std::abort();
    return 0;
}
