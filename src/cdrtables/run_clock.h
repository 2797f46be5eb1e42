#pragma once
// The time of day as the runner reads it. The clock is injectable so that a run over
// midnight can be reproduced in tests.

#include <functional>
#include <string>

namespace tevra {

struct ClockReading {
    int year = 2000, month = 1, day = 1;
    int hour = 0, minute = 0, second = 0;
};

using Clock = std::function<ClockReading()>;

// The workstation's local time.
Clock systemClock();

// hours × 3600 + minutes × 60 + seconds.
int secondsSinceMidnight(const ClockReading& reading);
// The duration column: "HH:MM:SS", each part two digits (the hours keep only their
// last two digits).
std::string formatDuration(long long seconds);
// Seconds from a start reading to an end reading of secondsSinceMidnight; an end
// below the start means the work ran over midnight.
long long elapsedSeconds(int startReading, int endReading);

// The fixed short-date and time formats of the log and the "Start Time" column:
// "dd/MM/yyyy" and "HH:mm:ss".
std::string shortDateText(const ClockReading& reading);
std::string timeText(const ClockReading& reading);

}  // namespace tevra
