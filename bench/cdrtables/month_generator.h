#pragma once
// A generated month of raw records with reference data that matches its numbers:
// exchanges and their prefixes of 6, 7 and 8 digits, a special filter, closed user
// groups whose members call each other, and bill-cycle subscribers.

#include <cstdint>
#include <string>
#include <vector>

namespace tevra::bench {

struct GeneratedMonth {
    std::string rawFile;                        // six fields a line, CR LF, like an extraction output
    std::vector<std::string> referenceInserts;  // statements that fill cdrhome
    long long records = 0;
};

// January 2009, with one record in twenty dated February 2009.
GeneratedMonth generateMonth(const std::string& folder, long long records);

}  // namespace tevra::bench
