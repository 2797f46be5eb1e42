#pragma once
// One live line on stderr that says what a command is doing while it works, redrawn
// in place. When stderr is not a terminal nothing at all is written, so that scripts
// and logs see exactly what they always saw.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "session/db.h"

namespace tevra::cli {

class ProgressLine {
public:
    // Draws on `fd` only when it is a terminal.
    explicit ProgressLine(int fd = 2);
    // Erases the line and stops its clock.
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    bool active() const { return active_; }
    // A step that takes its time: the text followed by the time since this call,
    // redrawn every second while one statement keeps the command waiting.
    void step(const std::string& text);
    // Text shown after a step's clock (rows done, a percentage); empty for none.
    void detail(const std::string& text);
    // A text that changes often (bytes done): drawn at most ten times a second.
    void show(const std::string& text);
    // While a step runs, its detail is what the server reports of the statement that
    // the connection runs (serverProgress), read once a second over a connection of the
    // line's own.
    void watchServer(const SignIn& signIn, unsigned long connectionId);
    // Takes the line off the screen, before a message is printed or when the work is
    // over; the next step or show draws it again.
    void erase();

private:
    void draw();  // with mutex_ held
    void tick();

    int fd_;
    bool active_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::thread clock_;
    bool stopping_ = false;
    bool stepping_ = false;
    bool shown_ = false;
    std::string text_, detail_;
    std::chrono::steady_clock::time_point stepStart_, lastDraw_;
    std::optional<SignIn> watchedSignIn_;
    unsigned long watchedConnection_ = 0;
    std::shared_ptr<DbConnection> watcher_;  // the clock thread's own
};

// "1:02:05", "02:05": a duration as a clerk reads it.
std::string formatElapsed(std::chrono::seconds elapsed);
// "93.7 MB", "512 kB", "12 B".
std::string formatBytes(std::uint64_t bytes);

}  // namespace tevra::cli
