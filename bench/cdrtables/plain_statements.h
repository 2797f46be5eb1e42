#pragma once
// The month's build as plain statements, one list per step, exactly as the CDR Table
// Maker sent them before it was made fast: the yardstick that our run is measured
// against. They stay as they are.

#include <string>
#include <string_view>
#include <vector>

namespace tevra::bench {

struct PlainStep {
    std::string name;
    std::vector<std::string> statements;
};

// JAN 2009, all eleven rows ticked, "All Calls" dumped into dumpDir, area codes
// 452 and 451, the raw records loaded from rawFile.
std::vector<PlainStep> plainSteps(const std::string& rawFile, const std::string& dumpDir);

// A creation statement of the system tables as the plain statements found them, their
// digit columns in the database's utf8mb4: the statement without its
// " DEFAULT CHARSET=ascii".
std::string inPlainLayout(std::string_view createTable);

}  // namespace tevra::bench
