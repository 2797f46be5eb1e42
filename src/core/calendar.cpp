#include "core/calendar.h"

namespace tevra {

namespace {

constexpr int kMonthLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

}  // namespace

bool isLeapYear(int year, LeapRule rule) {
    if (rule == LeapRule::EveryFourthYear) return year % 4 == 0;
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(int year, int month, LeapRule rule) {
    return month == 2 && isLeapYear(year, rule) ? 29 : kMonthLengths[month - 1];
}

int daysInYear(int year, LeapRule rule) { return isLeapYear(year, rule) ? 366 : 365; }

bool isCalendarDate(int year, int month, int day, LeapRule rule) {
    return month >= 1 && month <= 12 && day >= 1 && day <= daysInMonth(year, month, rule);
}

MonthDay dayOfYearDate(int year, int dayOfYear, LeapRule rule) {
    MonthDay date{1, dayOfYear};
    while (date.month < 12 && date.day > daysInMonth(year, date.month, rule)) {
        date.day -= daysInMonth(year, date.month, rule);
        ++date.month;
    }
    return date;
}

}  // namespace tevra
