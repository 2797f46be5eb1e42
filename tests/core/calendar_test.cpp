/*
 * Checks the calendar functions under both leap rules, and the half-to-even rounding that progress
 * steps are built on. Each test walks a table of cases and prints the failing input with the
 * result. Beside ordinary values the tables hold the edges: century years, days outside the year,
 * exact halves and quotients that would round to zero.
 */
#include "core/calendar.h"
#include "core/rounding.h"

#include <gtest/gtest.h>

namespace tevra {
namespace {

// The two rules part only at a century not divisible by 400.
TEST(Calendar, FebruaryByEachLeapRule) {
    struct Case {
        int year;
        int gregorian;
        int everyFourth;
    } cases[] = {{2009, 28, 28}, {2008, 29, 29}, {2000, 29, 29}, {1900, 28, 29}, {2100, 28, 29}};
    for (const Case& c : cases) {
        EXPECT_EQ(daysInMonth(c.year, 2, LeapRule::Gregorian), c.gregorian) << c.year;
        EXPECT_EQ(daysInMonth(c.year, 2, LeapRule::EveryFourthYear), c.everyFourth) << c.year;
        // 337 is the length of the other eleven months, 365 - 28, so a February of 29 days gives
        // 366.
        EXPECT_EQ(daysInYear(c.year, LeapRule::Gregorian), 337 + c.gregorian) << c.year;
        EXPECT_EQ(daysInYear(c.year, LeapRule::EveryFourthYear), 337 + c.everyFourth) << c.year;
    }
}

// Day 60 is 1 March in a common year, as 31 + 28 = 59 days lie before it. A day outside the year
// is not refused: December 2009 starts after 334 days, so day 366 becomes 32 December.
TEST(Calendar, DayOfYearAndCalendarDates) {
    struct Case {
        const char* name;
        int year, dayOfYear;
        LeapRule rule;
        int month, day;
    } cases[] = {
        {"first day", 2009, 1, LeapRule::Gregorian, 1, 1},
        {"day 60 of a common year", 2009, 60, LeapRule::Gregorian, 3, 1},
        {"day 60 of a leap year", 2008, 60, LeapRule::Gregorian, 2, 29},
        {"day 60 of 2100 by the exchanges", 2100, 60, LeapRule::EveryFourthYear, 2, 29},
        {"last day", 2009, 365, LeapRule::Gregorian, 12, 31},
        {"past the year's end stays in December", 2009, 366, LeapRule::Gregorian, 12, 32},
        {"day 0 stays in January", 2009, 0, LeapRule::Gregorian, 1, 0},
    };
    for (const Case& c : cases) {
        MonthDay date = dayOfYearDate(c.year, c.dayOfYear, c.rule);
        EXPECT_EQ(date.month, c.month) << c.name;
        EXPECT_EQ(date.day, c.day) << c.name;
    }
    EXPECT_TRUE(isCalendarDate(2008, 2, 29, LeapRule::Gregorian));
    EXPECT_FALSE(isCalendarDate(2100, 2, 29, LeapRule::Gregorian));
    EXPECT_TRUE(isCalendarDate(2100, 2, 29, LeapRule::EveryFourthYear));
    for (int month : {0, 13}) EXPECT_FALSE(isCalendarDate(2009, month, 1, LeapRule::Gregorian)) << month;
    EXPECT_FALSE(isCalendarDate(2009, 4, 31, LeapRule::Gregorian));
    EXPECT_FALSE(isCalendarDate(2009, 1, 0, LeapRule::Gregorian));
}

// Only an exact half looks at the neighbour: 7/2 = 3.5 goes up to 4, 5/2 = 2.5 down to 2, and
// 500/1000 down to 0, while 2501/1000 is past the half and gives 3.
TEST(Rounding, AHalfGoesToTheEvenNeighbour) {
    struct Case {
        uint64_t numerator, denominator, rounded;
    } cases[] = {{1499, 1000, 1}, {1500, 1000, 2}, {2500, 1000, 2}, {2501, 1000, 3},
                 {500, 1000, 0},  {7, 2, 4},       {5, 2, 2},       {0, 3, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(roundedQuotient(c.numerator, c.denominator), c.rounded) << c.numerator << "/" << c.denominator;
}

// The quotient is rounded first and then raised to at least 1: 40/100 rounds to 0 and yields 1,
// whereas 350/100 = 3.5 yields 4 by the even rule.
TEST(Rounding, AProgressDivisorIsNeverZero) {
    struct Case {
        uint64_t units, maximum;
        ProgressRounding rounding;
        uint64_t divisor;
    } cases[] = {{0, 100, ProgressRounding::Down, 1},       {99, 100, ProgressRounding::Down, 1},
                 {199, 100, ProgressRounding::Down, 1},     {250, 100, ProgressRounding::HalfEven, 2},
                 {350, 100, ProgressRounding::HalfEven, 4}, {40, 100, ProgressRounding::HalfEven, 1}};
    for (const Case& c : cases) EXPECT_EQ(progressDivisor(c.units, c.maximum, c.rounding), c.divisor) << c.units;
}

}  // namespace
}  // namespace tevra
