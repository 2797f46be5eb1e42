#pragma once
// What every extraction must give, whatever bytes it was given: each output line is one
// whole record (six fields, so five commas, and no CR or LF inside), and a file decoded
// to its end wrote exactly as many lines as its "Records Written" line says. Shared by
// the fuzz harnesses and the extraction tests.

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <string>
#include <string_view>

namespace tevra::fuzz {

// The count at the start of a log message that ends a file ("15\tRecords Written from
// 5ESS File ...", "12Records Written from OCB File ..."), or -1 for any other message.
inline long long writtenCountOf(std::string_view message) {
    std::size_t at = message.find("Records Written from ");
    if (at == std::string_view::npos || at == 0) return -1;
    std::size_t digits = message.find_first_not_of("0123456789");
    if (digits == 0 || digits < at - 1) return -1;
    return std::atoll(std::string(message.substr(0, digits)).c_str());
}

// What is wrong with the output of a run of `files` files and its log, or empty. The
// count is compared only when every file logged its "Records Written" line: a file that
// ended on an error keeps its lines but is not counted.
inline std::string wholeRecordsProblem(std::string_view output, std::string_view log, std::size_t files) {
    long long lines = 0;
    for (std::size_t start = 0; start < output.size(); ++lines) {
        std::size_t end = output.find("\r\n", start);
        if (end == std::string_view::npos) return "the output ends in a line without CR LF";
        std::string_view line = output.substr(start, end - start);
        if (line.find_first_of("\r\n") != std::string_view::npos)
            return "output line " + std::to_string(lines + 1) + " holds a CR or LF";
        if (std::count(line.begin(), line.end(), ',') != 5)
            return "output line " + std::to_string(lines + 1) + " has not six fields: " + std::string(line);
        start = end + 2;
    }
    long long logged = 0;
    std::size_t ended = 0;
    for (std::size_t start = 0; start < log.size();) {
        std::size_t end = log.find("\r\n", start);
        std::string_view line = log.substr(start, end == std::string_view::npos ? end : end - start);
        // A log line is its 20-character time stamp, eight spaces and the message.
        long long count = line.size() > 28 ? writtenCountOf(line.substr(28)) : -1;
        if (count >= 0) {
            logged += count;
            ++ended;
        }
        if (end == std::string_view::npos) break;
        start = end + 2;
    }
    if (ended == files && logged != lines)
        return std::to_string(lines) + " lines written, but the log says " + std::to_string(logged);
    return {};
}

}  // namespace tevra::fuzz
