#pragma once
// Runs a program the way a user would from a shell, without a terminal, and collects
// its exit code, stdout and stderr.

#include <sys/types.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tevra::test {

struct CliResult {
    int exitCode = -1;  // 128 + the signal's number when a signal ended the program
    std::string out;
    std::string err;
};

// Environment entries given here are set (an empty value removes the variable) on top
// of the test's own environment. The program runs in a session of its own with stdin
// from /dev/null, so a password prompt finds no terminal.
CliResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::map<std::string, std::string>& environment = {});

// A program started as runProgram starts it, left running: the test can signal it and
// read what it has written so far before it collects the result.
class StartedProgram {
public:
    StartedProgram(const std::string& program, const std::vector<std::string>& args,
                   const std::map<std::string, std::string>& environment = {});
    ~StartedProgram();  // a program still running is killed
    StartedProgram(const StartedProgram&) = delete;
    StartedProgram& operator=(const StartedProgram&) = delete;

    pid_t pid() const { return pid_; }
    void signal(int number) const;
    std::string errSoFar() const;
    // Waits up to `limit` for stderr to hold `text`; false when it did not come.
    bool waitForErr(const std::string& text, std::chrono::milliseconds limit) const;
    // Waits up to `limit` for the program to end. True when it ended: then `result`
    // holds its exit code (128 + the signal's number when a signal ended it), stdout
    // and stderr.
    bool finish(std::chrono::milliseconds limit, CliResult& result);
    bool running() const { return !ended_; }

private:
    pid_t pid_ = -1;
    bool ended_ = false;
    int status_ = 0;  // as waitpid gives it
    std::string outPath_;
    std::string errPath_;
};

// The same with stderr on a pseudo-terminal, as at a user's terminal, stdout into a
// file: `err` holds every byte the terminal was sent, carriage returns and escape
// sequences included.
CliResult runOnTerminal(const std::string& program, const std::vector<std::string>& args,
                        const std::map<std::string, std::string>& environment = {});

#ifdef TEVRA_CLI
inline CliResult runTevraOnTerminal(const std::vector<std::string>& args,
                                    const std::map<std::string, std::string>& environment = {}) {
    return runOnTerminal(TEVRA_CLI, args, environment);
}
inline CliResult runTevra(const std::vector<std::string>& args,
                          const std::map<std::string, std::string>& environment = {}) {
    return runProgram(TEVRA_CLI, args, environment);
}
// `tevra ARGS` followed in bash by `redirection` (">/dev/full", "| head -c 1"), with
// pipefail: the exit code is tevra's, 141 when SIGPIPE ended it.
inline CliResult runTevraInShell(const std::vector<std::string>& args, const std::string& redirection,
                                 const std::map<std::string, std::string>& environment = {}) {
    std::vector<std::string> line{"-c", "set -o pipefail; \"$0\" \"$@\" " + redirection, TEVRA_CLI};
    line.insert(line.end(), args.begin(), args.end());
    return runProgram("/bin/bash", line, environment);
}
// `tevra ARGS` with stdout, too, on the terminal (`err` holds both).
inline CliResult runTevraWithStdoutOnTerminal(const std::vector<std::string>& args,
                                              const std::map<std::string, std::string>& environment = {}) {
    std::vector<std::string> line{"-c", "exec \"$0\" \"$@\" 1>&2", TEVRA_CLI};
    line.insert(line.end(), args.begin(), args.end());
    return runOnTerminal("/bin/bash", line, environment);
}
#endif

#if defined(TEVRA_CLI) && defined(TEVRA_STATEMENT_TRAP)
// `tevra` under the statement trap (support/statement_trap.c): the environment names
// the trap, KILL_BEFORE, KILL_AFTER or SLEEP_BEFORE (with SLEEP_SECS), and the text of
// the statement it fires at.
inline std::map<std::string, std::string> withStatementTrap(std::map<std::string, std::string> environment) {
    environment["LD_PRELOAD"] = TEVRA_STATEMENT_TRAP;
    return environment;
}
inline CliResult runTevraTrapped(const std::vector<std::string>& args,
                                 const std::map<std::string, std::string>& environment) {
    return runProgram(TEVRA_CLI, args, withStatementTrap(environment));
}
// Started and left running, for a test that acts while the trap pauses it.
inline std::unique_ptr<StartedProgram> startTevraTrapped(const std::vector<std::string>& args,
                                                         const std::map<std::string, std::string>& environment) {
    return std::make_unique<StartedProgram>(TEVRA_CLI, args, withStatementTrap(environment));
}
#endif

}  // namespace tevra::test
