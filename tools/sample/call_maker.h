#pragma once
// Deterministic calls for the sample files: the same options give the same bytes.

#include "sample/sample_writers.h"

#include <cstdint>
#include <span>
#include <string>

namespace tevra::sample {

class CallMaker {
public:
    CallMaker(int year, int month, uint64_t seed = 0x5EED2009);
    // A call of one of `subscribers` on a day of the month.
    SampleCall next(std::span<const std::string> subscribers);
    // The same call on a day of a neighbouring month of the same year.
    SampleCall nextInOtherMonth(std::span<const std::string> subscribers);
    int year() const { return year_; }
    int month() const { return month_; }

private:
    uint64_t random();
    int below(int limit) { return static_cast<int>(random() % static_cast<uint64_t>(limit)); }
    std::string calledNumber();
    int year_;
    int month_;
    uint64_t state_;
};

}  // namespace tevra::sample
