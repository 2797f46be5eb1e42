#pragma once
// Ctrl-C while a command waits for the server. The first Ctrl-C stops the job as the
// window's Stop does, and cancels the statement the server is running for it (KILL
// QUERY over a second, short-lived connection) by the same rule as Stop in a window:
// sent again while the watch lasts, so that a statement that had not yet reached the
// server is ended too. A statement that waits for a lock or runs long ends at once,
// as a failed statement. When the server does not answer that
// request within a few seconds (the server hangs or is halted), the command says so
// and keeps waiting: no statement is cut by a timeout of ours. A second Ctrl-C ends
// the program at once.

#include "session/db.h"

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace tevra::cli {

inline constexpr const char* kServerDoesNotAnswer = "The server does not answer. Press Ctrl-C again to quit.";

class InterruptWatch {
public:
    // Watches from now on, for the statements of `connection`; `stop` (may be empty)
    // is what the first Ctrl-C does besides the cancel. One watch at a time.
    InterruptWatch(const SignIn& signIn, const DbConnection& connection, std::function<void()> stop = {});
    // Puts back the Ctrl-C handling that was there before.
    ~InterruptWatch();
    InterruptWatch(const InterruptWatch&) = delete;
    InterruptWatch& operator=(const InterruptWatch&) = delete;

private:
    void watch();

    SignIn signIn_;
    const DbConnection& connection_;
    std::function<void()> stop_;
    // Cleared when the watch ends: the cancel's repeats stop with it.
    std::shared_ptr<std::atomic<bool>> watching_ = std::make_shared<std::atomic<bool>>(true);
    int wake_[2] = {-1, -1};
    std::thread watcher_;
};

}  // namespace tevra::cli
