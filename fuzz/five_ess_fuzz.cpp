/*
 * Runs the 5ESS decoder on the fuzzer's bytes through the shared harness.
 */
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tevra::fuzz::runDecoderOn("5ESS", data, size);
    return 0;
}
