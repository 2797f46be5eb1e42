/*
 * Feeds CallSpan the lines of a file one at a time through noteLine and checks the least and
 * greatest call it reports through first and last, until clear empties it. The first test works
 * out its expected values from the same lines, with callOf and the standard minimum and maximum,
 * while the last has them written out by hand. Calls are compared as text, not as parsed dates, so
 * a line that has no date still takes its place in the order.
 */
#include "extraction/call_span.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace tevra {
namespace {

// The call of a line as the ledger means it: its text up to the second comma.
std::string callOf(const std::string& line) {
    // With fewer than two commas, second is npos and substr takes the whole line, so "one,comma"
    // is its own call, while "2009-01-18,12:56:43,1" gives "2009-01-18,12:56:43".
    std::size_t first = line.find(',');
    std::size_t second = first == std::string::npos ? first : line.find(',', first + 1);
    return line.substr(0, second);
}

// Each line is handed over in a buffer of its own exact size, so that a read past its
// end shows under AddressSanitizer.
void noteAll(CallSpan& span, const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        // The buffer is freed at the end of each pass, so the span has to copy the text it keeps;
        // a kept pointer would dangle by the next line. An empty line arrives as two equal
        // pointers, which may be null.
        std::vector<char> bytes(line.begin(), line.end());
        span.noteLine(bytes.data(), bytes.data() + bytes.size());
    }
}

TEST(CallSpan, TheEarliestAndLatestCallOfEveryMixOfLines) {
    struct Case {
        const char* name;
        std::vector<std::string> lines;
    };
    // Several lines look like the fixed form without being it: "2009-01-3,,23:59:07,1,2" has
    // commas at offsets 10 and 19 as a real call has, yet its call ends at offset 10, as
    // "2009-01-3,". The explicit length 21 keeps the NUL inside its string. Strings compare as
    // unsigned bytes, so "\x80,0" must come out greatest; a signed comparison would make it the
    // least.
    const Case cases[] = {
        {"calls out of order",
         {"2009-01-18,12:56:43,45,94,2", "2009-01-01,07:50:00,45,9,1", "2009-01-31,23:59:59,4,9,1"}},
        {"calls in order, the second differing last",
         {"2009/01/01,00:00:00,1,2,3,4", "2009/01/01,00:00:01,1,2,3,4", "2009/01/01,00:00:02,1,2,3,4"}},
        {"a short date of the file name", {"CDOT,12:56:43,452,94,2", "CDOT,07:50:00,452,9,1", "CDOT,15:11:26,4,2,1"}},
        {"a long date of the file name",
         {"bench_CDOT38,12:56:43,452,94,2", "bench_CDOT38,07:50:00,4,9,1", "bench_CDOT38,23:01:00,4,9,1"}},
        {"a comma inside the first field",
         {"2009-01-18,12:56:43,1,2", "2009-01-3,,23:59:07,1,2", "2009-01-02,01:00:00,1"}},
        {"a comma inside the second field",
         {"2009-01-18,12:56:43,1,2", "2009-01-19,12:5,:43,1,2", "2009-01-17,1:00:00,1"}},
        {"blank or shorter dates among them",
         {"2009-01-18,12:56:43,1,2", "          ,12:00:00,1,2", ",10:00:00,1,2", "2009-01-05,08:00:00,1"}},
        {"lines without a second comma first",
         {"no commas", "one,comma", "2009-01-18,12:56:43,1,2", "2009-01-17,1:00"}},
        {"lines shorter than the form", {"2009-01-18,12:56:43,1,2", "2009-01-18,12", "2009-01-19", "2", ""}},
        {"a line ending at its second comma",
         {"2009-01-18,12:56:43,", "2009-01-18,12:56:44,1", "2009-01-18,12:56:42,"}},
        {"calls too short for the form", {"1,2,3", "0,9,9", "1,1,1,1"}},
        {"calls too long for the form",
         {"a date of twenty-one chars,10:00:00,1", "a date of twenty-one chars,09:00:00,1", "short,1,2"}},
        {"bytes above 127 and NULs",
         {"2009-01-18,12:56:43,1", std::string("2009-01-18,\xff\x00:56:43,1", 21), "\x80,0,"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> calls;
        // An empty line has no call. Counted as one, "" would sort before all other text and
        // become the expected first.
        for (const std::string& line : c.lines)
            if (!line.empty()) calls.push_back(callOf(line));
        CallSpan span;
        noteAll(span, c.lines);
        EXPECT_EQ(span.first(), *std::min_element(calls.begin(), calls.end()));
        EXPECT_EQ(span.last(), *std::max_element(calls.begin(), calls.end()));
    }
}

TEST(CallSpan, ClearForgetsTheFileBefore) {
    CallSpan span;
    EXPECT_EQ(span.first(), "");
    EXPECT_EQ(span.last(), "");
    noteAll(span, {"2009-01-18,12:56:43,1,2", "2009-01-01,07:50:00,1,2"});
    span.clear();
    EXPECT_EQ(span.first(), "");
    // Digits sort before 'C', so a first call left over from the 2009 lines would still win here
    // and show that clear had not dropped it.
    noteAll(span, {"CDOT,12:56:43,452,94,2", "CDOT,07:50:00,452,9,1"});
    EXPECT_EQ(span.first(), "CDOT,07:50:00");
    EXPECT_EQ(span.last(), "CDOT,12:56:43");
}

// The span is the least and the greatest text up to a line's second comma, whether the
// lines all begin with a date and a time or some do not.
TEST(CallSpan, TheEarliestAndLatestCallOfTheLinesWhateverTheirForm) {
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        std::string first, last;
    };
    // In the third case 1:30:00 sorts after 07:00:00 and before 23:00:00, since only the bytes
    // count, so that line changes neither end.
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
        // The stale call sorts before the 2009 dates and the letters, so it would show up as first
        // if clear left it behind. With no line at all, both ends must be empty again.
        const std::string stale = "1999-12-31,23:59:59,from the file before";
        span.noteLine(stale.data(), stale.data() + stale.size());
        span.clear();
        for (const std::string& line : c.lines) span.noteLine(line.data(), line.data() + line.size());
        EXPECT_EQ(span.first(), c.first) << c.name;
        EXPECT_EQ(span.last(), c.last) << c.name;
    }
}

}  // namespace
}  // namespace tevra
