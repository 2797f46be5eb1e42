#pragma once
// The calendar rules every layer counts days by: the length of a month and of a year,
// and the month and day of a day of the year. The exchanges count every year divisible
// by 4 as a leap year (their clocks never meet 2100), the server and the month tables
// the Gregorian calendar; each caller says which rule its dates follow.

namespace tevra {

enum class LeapRule {
    Gregorian,        // divisible by 4, not by 100 unless by 400
    EveryFourthYear,  // the exchanges' rule: divisible by 4
};

bool isLeapYear(int year, LeapRule rule);
// Days of a month 1 to 12.
int daysInMonth(int year, int month, LeapRule rule);
int daysInYear(int year, LeapRule rule);
// Whether year-month-day is a day of the calendar.
bool isCalendarDate(int year, int month, int day, LeapRule rule);

struct MonthDay {
    int month;
    int day;
};
// Month and day of a day of the year. A day past the year's end stays in December (as
// 12/32) and a day of 0 stays January 0: both keep the call with a visibly wrong date.
MonthDay dayOfYearDate(int year, int dayOfYear, LeapRule rule);

}  // namespace tevra
