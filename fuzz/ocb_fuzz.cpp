/*
 * Runs the OCB decoder on the fuzzer's bytes through the shared harness.
 */
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tevra::fuzz::runDecoderOn("OCB", data, size);
    return 0;
}
