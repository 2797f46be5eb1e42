// The shared text helpers: blanks, names without case, digits, and error texts that
// worker threads may ask for at the same time.

#include "core/text.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <thread>
#include <vector>

namespace tevra {
namespace {

TEST(TrimSpaces, TakesOnlyTheBlanksAtBothEnds) {
    struct Case {
        const char* rule;
        std::string_view text;
        std::string_view trimmed;
    };
    const Case cases[] = {
        {"blanks at both ends", "  4521 ", "4521"},
        {"blanks inside stay", " 45 21 ", "45 21"},
        {"only blanks", "   ", ""},
        {"empty", "", ""},
        {"tabs are no blanks", "\t4521\t", "\t4521\t"},
    };
    for (const Case& c : cases) EXPECT_EQ(trimSpaces(c.text), c.trimmed) << c.rule;
}

TEST(SameNameIgnoringCase, ComparesLettersWithoutCaseAndAllElseExactly) {
    struct Case {
        const char* rule;
        std::string_view a, b;
        bool same;
    };
    // The bytes \xc4 and \xe4 are a capital and a small a-umlaut in Latin-1. They must stay
    // different, so the comparison may not depend on a locale's case rules.
    const Case cases[] = {
        {"same letters, other case", "Calling_ID", "calling_id", true},
        {"one name longer", "raw", "raws", false},
        {"digits and signs exactly", "jan09", "JAN09", true},
        {"no case folding beyond ASCII", "\xc4", "\xe4", false},
        {"both empty", "", "", true},
    };
    for (const Case& c : cases) EXPECT_EQ(sameNameIgnoringCase(c.a, c.b), c.same) << c.rule;
}

TEST(IsDigit, OnlyZeroToNine) {
    for (char c : std::string("0123456789")) EXPECT_TRUE(isDigit(c)) << c;
    // The slash and the colon are the ASCII neighbours of 0 and 9, which catches a range that is
    // off by one. \xb2 is a superscript two in Latin-1 and has its high bit set.
    for (char c : std::string("/:aA \xb2")) EXPECT_FALSE(isDigit(c)) << c;
}

TEST(ErrorText, GivesTheSystemsTextOnEveryThread) {
    const std::string full = errorText(ENOSPC);
    EXPECT_FALSE(full.empty());
    EXPECT_NE(errorText(ENOENT), full);
    std::vector<std::thread> threads;
    // Sized before the threads start, so no element moves and each thread writes to its own one
    // without a lock.
    std::vector<std::string> seen(8);
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] {
            // Threads with an odd index ask for one error and those with an even index for the
            // other. A buffer shared between threads could leave the wrong text in a slot.
            for (int k = 0; k < 1000; ++k) seen[i] = errorText(i % 2 ? ENOSPC : ENOENT);
        });
    for (std::thread& thread : threads) thread.join();
    for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], errorText(i % 2 ? ENOSPC : ENOENT));
}

}  // namespace
}  // namespace tevra
