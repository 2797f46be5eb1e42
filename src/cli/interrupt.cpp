#include "cli/interrupt.h"

#include "session/cancel.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <iostream>

namespace tevra::cli {
namespace {

// The signal handler only wakes the watcher: everything else is done on its thread.
std::atomic<int> wakeUp{-1};
struct sigaction previousAction;

constexpr char kInterrupted = 'i';
constexpr char kDone = 'd';

extern "C" void onInterrupt(int) {
    // The next Ctrl-C takes the default way: the program ends.
    ::signal(SIGINT, SIG_DFL);
    const int fd = wakeUp.load();
    if (fd >= 0) {
        const char byte = kInterrupted;
        [[maybe_unused]] ssize_t written = ::write(fd, &byte, 1);
    }
}

}  // namespace

InterruptWatch::InterruptWatch(const SignIn& signIn, const DbConnection& connection, std::function<void()> stop)
    : signIn_(signIn), connection_(connection), stop_(std::move(stop)) {
    if (::pipe2(wake_, O_CLOEXEC) != 0) return;
    wakeUp = wake_[1];
    watcher_ = std::thread([this] { watch(); });
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, &previousAction);
}

InterruptWatch::~InterruptWatch() {
    *watching_ = false;
    if (!watcher_.joinable()) return;
    ::sigaction(SIGINT, &previousAction, nullptr);
    wakeUp = -1;
    const char byte = kDone;
    [[maybe_unused]] ssize_t written = ::write(wake_[1], &byte, 1);
    watcher_.join();
    ::close(wake_[0]);
    ::close(wake_[1]);
}

void InterruptWatch::watch() {
    for (;;) {
        char byte = 0;
        const ssize_t got = ::read(wake_[0], &byte, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0 || byte == kDone) return;
        if (stop_) stop_();
        cancelWhileRunning(
            signIn_, connection_.connectionId(), [watching = watching_] { return watching->load(); },
            [](CancelResult answer) {
                if (answer != CancelResult::NoAnswer) return;
                // On a terminal the live progress line is left on a line of its own.
                std::cerr << (::isatty(STDERR_FILENO) ? "\n" : "") << kServerDoesNotAnswer << std::endl;
            });
    }
}

}  // namespace tevra::cli
