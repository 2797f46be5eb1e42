#pragma once
// Runs a program with its stderr on a pseudo-terminal, as a user at a terminal would,
// its stdout into a file, and collects what the terminal showed.

#include "support/cli_runner.h"

#include <map>
#include <string>
#include <vector>

namespace tevra::test {

// `err` holds every byte the program wrote to the terminal (carriage returns and
// escape sequences included), `out` its stdout.
CliResult runOnTerminal(const std::string& program, const std::vector<std::string>& args,
                        const std::map<std::string, std::string>& environment = {});

#ifdef TEVRA_CLI
inline CliResult runTevraOnTerminal(const std::vector<std::string>& args,
                                    const std::map<std::string, std::string>& environment = {}) {
    return runOnTerminal(TEVRA_CLI, args, environment);
}
#endif

}  // namespace tevra::test
