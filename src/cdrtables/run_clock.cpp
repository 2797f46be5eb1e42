/*
 * Reads the local time and does the arithmetic and formatting for durations and log stamps. Two
 * readings reduced to seconds since midnight give an elapsed time; the date plays no part, so a
 * span of a day or more comes out short.
 */
#include "cdrtables/run_clock.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace tevra {

Clock systemClock() {
    return [] {
        std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        // The C library counts years from 1900 and months from 0.
        return ClockReading{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                            local.tm_hour,        local.tm_min,     local.tm_sec};
    };
}

int secondsSinceMidnight(const ClockReading& reading) {
    return reading.hour * 3600 + reading.minute * 60 + reading.second;
}

namespace {

// Two digits: a leading "0" added and only the last two characters kept.
std::string twoDigits(long long value) {
    // 7 gives "07", 12 goes through "012" to "12", and 100 through "0100" to "00".
    std::string text = "0" + std::to_string(value);
    return text.substr(text.size() - 2);
}

}  // namespace

std::string formatDuration(long long seconds) {
    long long hours = seconds / 3600;
    long long rest = seconds % 3600;
    return twoDigits(hours) + ":" + twoDigits(rest / 60) + ":" + twoDigits(rest % 60);
}

long long elapsedSeconds(int startReading, int endReading) {
    // From 23:59:50 (86390) to 00:00:10 (10): 10 + 86400 - 86390 = 20 seconds.
    if (endReading < startReading) endReading += 86400;
    return endReading - startReading;
}

std::string shortDateText(const ClockReading& reading) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d/%02d/%04d", reading.day % 100, reading.month % 100, reading.year % 10000);
    return text;
}

std::string timeText(const ClockReading& reading) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", reading.hour % 100, reading.minute % 100, reading.second % 100);
    return text;
}

}  // namespace tevra
