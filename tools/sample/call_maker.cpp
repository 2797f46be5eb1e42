/*
 * Produces pseudo-random calls from a single 64-bit state, so the same seed and the same sequence
 * of requests give the same calls. Each draw advances that state, so adding, removing or
 * reordering one shifts the values that follow.
 */
#include "sample/call_maker.h"

#include "sample/byte_fields.h"

namespace tevra::sample {

CallMaker::CallMaker(int year, int month, uint64_t seed) : year_(year), month_(month), state_(seed) {}

// splitmix64: small, fast and the same everywhere.
uint64_t CallMaker::random() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// Trunk calls dialled with 0, local calls of seven digits and '9' level numbers.
std::string CallMaker::calledNumber() {
    std::string digits = std::to_string(1000000 + below(9000000));
    switch (below(10)) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
        return "0712" + digits;
    case 5:
    case 6:
    case 7:
        // Replaces the first digit instead of adding one: 1234567 becomes 2234567, still seven
        // digits.
        return "2" + digits.substr(1);
    default:
        return "94" + digits + "1";
    }
}

SampleCall CallMaker::next(std::span<const std::string> subscribers) {
    SampleCall c;
    c.year = year_;
    c.month = month_;
    c.day = 1 + below(monthLength(year_, month_));
    c.hour = below(24);
    c.minute = below(60);
    c.second = below(60);
    // The list must not be empty, because below() would then divide by zero.
    c.calling = subscribers[static_cast<std::size_t>(below(static_cast<int>(subscribers.size())))];
    c.called = calledNumber();
    // About one call in ten may last up to 5400 seconds, the others up to 600; zero never occurs.
    c.duration = 1 + below(below(10) == 0 ? 5400 : 600);
    c.units = 1 + c.duration / 60;
    return c;
}

SampleCall CallMaker::nextInOtherMonth(std::span<const std::string> subscribers) {
    SampleCall c = next(subscribers);
    c.month = month_ < 12 ? month_ + 1 : month_ - 1;
    // Day 28 exists in every month, so no month length is needed.
    c.day = 1 + below(28);
    return c;
}

}  // namespace tevra::sample
