#pragma once
// Runs a program the way a user would from a shell, without a terminal, and collects
// its exit code, stdout and stderr.

#include <map>
#include <string>
#include <vector>

namespace tevra::test {

struct CliResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Environment entries given here are set (an empty value removes the variable) on top
// of the test's own environment. The program runs in a session of its own with stdin
// from /dev/null, so a password prompt finds no terminal.
CliResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::map<std::string, std::string>& environment = {});

#ifdef TEVRA_CLI
inline CliResult runTevra(const std::vector<std::string>& args,
                          const std::map<std::string, std::string>& environment = {}) {
    return runProgram(TEVRA_CLI, args, environment);
}
#endif

}  // namespace tevra::test
