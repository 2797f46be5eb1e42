/*
 * Forks a child whose stderr is the slave side of a pseudo-terminal, while the parent reads the
 * master side until the child has ended. Stdout goes through a temporary file, read and removed at
 * the end, so the parent has just one stream to drain while the program runs.
 */
#include "support/terminal_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace tevra::test {

namespace {

[[noreturn]] void runChild(const std::string& program, const std::vector<std::string>& args,
                           const std::map<std::string, std::string>& environment, const char* terminal,
                           const std::string& outPath) {
    ::setsid();
    // setsid has left the child without a controlling terminal, which it must be before TIOCSCTTY
    // can give it this one.
    int slave = ::open(terminal, O_RDWR);
    ::ioctl(slave, TIOCSCTTY, 0);
    // A new pseudo-terminal has no size of its own; a fixed one keeps output that depends on the
    // width the same on every run.
    winsize size{};
    size.ws_col = 200;
    size.ws_row = 40;
    ::ioctl(slave, TIOCSWINSZ, &size);
    for (const auto& [name, value] : environment) {
        if (value.empty()) ::unsetenv(name.c_str());
        else ::setenv(name.c_str(), value.c_str(), 1);
    }
    int in = ::open("/dev/null", O_RDONLY);
    int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(slave, 2);
    // The pointers borrow from program and args, which outlive them up to execv; the list must end
    // in a null pointer. If execv fails, the child leaves with 127, as a shell reports a command
    // it cannot find.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
}

}  // namespace

CliResult runOnTerminal(const std::string& program, const std::vector<std::string>& args,
                        const std::map<std::string, std::string>& environment) {
    CliResult result;
    // O_NOCTTY keeps the new terminal from becoming the test's own controlling terminal. If the
    // setup fails, the result goes back with exit code -1 and no output.
    int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return result;
    std::string terminal = ::ptsname(master);
    char outTemplate[] = "/tmp/tevra_tty_out_XXXXXX";
    ::close(::mkstemp(outTemplate));
    pid_t pid = ::fork();
    if (pid == 0) runChild(program, args, environment, terminal.c_str(), outTemplate);
    // Read until the program has ended and the terminal has nothing more to give.
    int status = 0;
    bool ended = false;
    char buffer[4096];
    for (;;) {
        // The 100 ms limit lets the loop look for the child's end even while the terminal is
        // silent.
        pollfd ready{master, POLLIN, 0};
        int events = ::poll(&ready, 1, 100);
        if (events > 0 && (ready.revents & POLLIN)) {
            ssize_t got = ::read(master, buffer, sizeof buffer);
            if (got > 0) {
                result.err.append(buffer, static_cast<std::size_t>(got));
                continue;
            }
        }
        // Tested before waitpid, so after the end is noticed the loop polls once more and reads
        // what is left before it stops.
        if (ended) break;
        if (::waitpid(pid, &status, WNOHANG) == pid) ended = true;
    }
    ::close(master);
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    std::ostringstream out;
    out << std::ifstream(outTemplate).rdbuf();
    std::remove(outTemplate);
    result.out = out.str();
    return result;
}

}  // namespace tevra::test
