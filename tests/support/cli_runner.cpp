/*
 * Runs a program as a child process and gathers its exit code and output for a test. Each way of
 * running forks, and the child goes through runChild, which sets up its session, environment and
 * streams before the exec. runProgram blocks until the end, StartedProgram lets a test watch,
 * signal and poll, and runOnTerminal gives the program a pseudo-terminal for stderr. Output
 * otherwise goes to temporary files, which need no draining while the child runs, unlike a pipe.
 */
#include "support/cli_runner.h"

#include "support/temp_folder.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace tevra::test {
namespace {

std::string readText(const std::string& path) {
    std::ostringstream text;
    text << std::ifstream(path).rdbuf();
    return text.str();
}

std::string readAndRemove(const std::string& path) {
    std::string text = readText(path);
    std::remove(path.c_str());
    return text;
}

std::string outputFile(const char* kind) { return temporaryFile(std::string("tevra_cli_") + kind + "_").string(); }

// Runs in the child and never returns. execv does not search PATH, so program must be a path. If
// it fails, the child leaves with 127, as a shell does, through _exit, which skips the exit
// handlers copied from the parent.
[[noreturn]] void runChild(const std::string& program, const std::vector<std::string>& args,
                           const std::map<std::string, std::string>& environment, const std::string& outPath,
                           const std::string& errPath) {
    ::setsid();
    // An empty value removes the variable, so a test cannot set one to an empty string.
    for (const auto& [name, value] : environment) {
        if (value.empty())
            ::unsetenv(name.c_str());
        else
            ::setenv(name.c_str(), value.c_str(), 1);
    }
    int in = ::open("/dev/null", O_RDONLY);
    int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
}

}  // namespace

StartedProgram::StartedProgram(const std::string& program, const std::vector<std::string>& args,
                               const std::map<std::string, std::string>& environment)
    : outPath_(outputFile("out")), errPath_(outputFile("err")) {
    pid_ = ::fork();
    if (pid_ == 0) runChild(program, args, environment, outPath_, errPath_);
    // A failed fork counts as ended, since kill with pid -1 would signal every process the user
    // may reach.
    ended_ = pid_ < 0;
}

StartedProgram::~StartedProgram() {
    if (!ended_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    std::remove(outPath_.c_str());
    std::remove(errPath_.c_str());
}

void StartedProgram::signal(int number) const {
    // Once the child has been reaped, its pid may belong to another process.
    if (!ended_) ::kill(pid_, number);
}

std::string StartedProgram::errSoFar() const { return readText(errPath_); }

bool StartedProgram::waitForErr(const std::string& text, std::chrono::milliseconds limit) const {
    const auto until = std::chrono::steady_clock::now() + limit;
    // The text is looked for before the clock, so even a limit of 0 checks once.
    while (errSoFar().find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Returns false and leaves result alone if the child still runs at the limit, so a test can call
// it again. The end is collected just once, and later calls use the kept status_.
bool StartedProgram::finish(std::chrono::milliseconds limit, CliResult& result) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!ended_) {
        pid_t done = ::waitpid(pid_, &status_, WNOHANG);
        if (done == pid_) {
            ended_ = true;
            break;
        }
        if (done < 0 || std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const int status = status_;
    // SIGTERM is 15, so a program ended by it gives 143.
    result.exitCode = pid_ < 0              ? -1
                      : WIFEXITED(status)   ? WEXITSTATUS(status)
                      : WIFSIGNALED(status) ? 128 + WTERMSIG(status)
                                            : -1;
    result.out = readText(outPath_);
    result.err = readText(errPath_);
    return true;
}

CliResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::map<std::string, std::string>& environment) {
    std::string outPath = outputFile("out");
    std::string errPath = outputFile("err");
    CliResult result;
    pid_t pid = ::fork();
    if (pid == 0) runChild(program, args, environment, outPath, errPath);
    int status = 0;
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid) {
        // A signal's end reads as a shell gives it: 128 + the signal's number.
        if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) result.exitCode = 128 + WTERMSIG(status);
    }
    result.out = readAndRemove(outPath);
    result.err = readAndRemove(errPath);
    return result;
}

// Stderr goes to the terminal's slave side: opened by the child after setsid, it
// becomes the child's controlling terminal.
CliResult runOnTerminal(const std::string& program, const std::vector<std::string>& args,
                        const std::map<std::string, std::string>& environment) {
    CliResult result;
    // O_NOCTTY keeps this terminal from becoming the test process's own.
    int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return result;
    winsize size{};
    size.ws_col = 200;
    size.ws_row = 40;
    ::ioctl(master, TIOCSWINSZ, &size);
    // ptsname returns a shared buffer, so its text is copied at once.
    std::string terminal = ::ptsname(master);
    std::string outPath = outputFile("out");
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(master);
        runChild(program, args, environment, outPath, terminal);
    }
    // Read until the program has ended and the terminal has nothing more to give.
    int status = 0;
    bool ended = pid < 0;
    char buffer[4096];
    // The 100 ms wait paces the check for the child's end. After that end the loop goes on reading
    // until a wait brings nothing, so output written just before the exit is kept.
    for (;;) {
        pollfd ready{master, POLLIN, 0};
        if (::poll(&ready, 1, 100) > 0 && (ready.revents & POLLIN)) {
            ssize_t got = ::read(master, buffer, sizeof buffer);
            if (got > 0) {
                result.err.append(buffer, static_cast<std::size_t>(got));
                continue;
            }
        }
        if (ended) break;
        if (::waitpid(pid, &status, WNOHANG) == pid) ended = true;
    }
    ::close(master);
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    result.out = readAndRemove(outPath);
    return result;
}

}  // namespace tevra::test
