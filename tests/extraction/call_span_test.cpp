#include "extraction/call_span.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tevra::test {
namespace {

// The span is the least and the greatest text up to a line's second comma, whether the
// lines all begin with a date and a time or some do not.
TEST(CallSpan, TheEarliestAndLatestCallOfTheLinesWhateverTheirForm) {
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        std::string first, last;
    };
    const Case cases[] = {
        {"calls in time order",
         {"2009-01-31,08:00:00,12,34", "2009-01-31,08:00:01,12,34", "2009-01-31,23:59:59,12,34"},
         "2009-01-31,08:00:00",
         "2009-01-31,23:59:59"},
        {"calls out of order, one byte apart at each end",
         {"2009-01-31,08:00:09,1", "2009-01-01,08:00:00,1", "2009-01-31,08:00:10,1", "2009-01-01,07:59:59,1"},
         "2009-01-01,07:59:59",
         "2009-01-31,08:00:10"},
        {"a line of another form after calls keeps the calls found so far",
         {"2009-01-31,08:00:00,1", "2009-01-31,23:00:00,1", "2009-01-31,1:30:00,1", "2009-01-31,07:00:00,1"},
         "2009-01-31,07:00:00",
         "2009-01-31,23:00:00"},
        {"EWSD's date form throughout",
         {"2009/01/31,08:00:00,1", "2009/01/30,08:00:00,1"},
         "2009/01/30,08:00:00",
         "2009/01/31,08:00:00"},
        {"lines without a second comma", {"X,1", "A"}, "A", "X,1"},
        {"no line", {}, "", ""},
    };
    for (const Case& c : cases) {
        CallSpan span;
        const std::string stale = "1999-12-31,23:59:59,from the file before";
        span.noteLine(stale.data(), stale.data() + stale.size());
        span.clear();
        for (const std::string& line : c.lines) span.noteLine(line.data(), line.data() + line.size());
        EXPECT_EQ(span.first(), c.first) << c.name;
        EXPECT_EQ(span.last(), c.last) << c.name;
    }
}

}  // namespace
}  // namespace tevra::test
