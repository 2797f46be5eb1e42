#pragma once
// Rounding as the exchanges' own tools round: a half goes to the even neighbour, so that
// halves do not all lean one way over many records.

#include <algorithm>
#include <cstdint>

namespace tevra {

// numerator / denominator to the nearest whole number, a half to the even one.
constexpr uint64_t roundedQuotient(uint64_t numerator, uint64_t denominator) {
    uint64_t quotient = numerator / denominator;
    uint64_t twiceRemainder = 2 * (numerator % denominator);
    if (twiceRemainder > denominator || (twiceRemainder == denominator && quotient % 2 == 1)) ++quotient;
    return quotient;
}

// How a decoder turns its file's length into the steps of the progress bar.
enum class ProgressRounding { Down, HalfEven };

// The units (bytes, blocks) per step of a bar of `maximum` steps: never 0, so that a
// file shorter than the bar still counts.
constexpr uint64_t progressDivisor(uint64_t units, uint64_t maximum, ProgressRounding rounding) {
    uint64_t divisor = rounding == ProgressRounding::Down ? units / maximum : roundedQuotient(units, maximum);
    return std::max<uint64_t>(1, divisor);
}

}  // namespace tevra
