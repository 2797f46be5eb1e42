/*
 * Keeps one status line up to date on a terminal, in two ways. A step shows its text with a
 * running clock, redrawn by a background thread about once a second; show replaces the text and is
 * drawn by the caller, at a limited rate. Both share the text, the flags and the draw times under
 * one mutex, which draw expects to be held. The thread can also ask the server how a statement is
 * getting on, and it does so with the mutex released.
 */
#include "cli/progress_line.h"

#include "session/statement_progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>

namespace tevra::cli {

namespace {

constexpr auto kShowInterval = std::chrono::milliseconds(100);

int terminalColumns(int fd) {
    winsize size{};
    // Some terminals report zero columns; that is treated like a failed call and gives 80.
    if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

// A write may take only part of the bytes, so the loop goes on from there. On an error the rest is
// dropped, as the line is only a display.
void writeAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written <= 0) return;
        done += static_cast<std::size_t>(written);
    }
}

// Back to the start of the line and clear it to its end.
constexpr const char* kClearLine = "\r\x1b[K";

}  // namespace

std::string formatElapsed(std::chrono::seconds elapsed) {
    // A negative duration counts as zero. 3725 seconds gives 1:02:05, and 125 gives 02:05.
    long long total = elapsed.count() < 0 ? 0 : elapsed.count();
    char text[32];
    if (total >= 3600) {
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", total / 3600, total / 60 % 60, total % 60);
    } else {
        std::snprintf(text, sizeof text, "%02lld:%02lld", total / 60, total % 60);
    }
    return text;
}

// Units are decimal. Kilobytes are cut, not rounded: 999,999 gives "999 kB", while 1,500,000 gives
// "1.5 MB".
std::string formatBytes(std::uint64_t bytes) {
    char text[32];
    if (bytes >= 1000000) {
        std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
    } else if (bytes >= 1000) {
        std::snprintf(text, sizeof text, "%llu kB", static_cast<unsigned long long>(bytes / 1000));
    } else {
        std::snprintf(text, sizeof text, "%llu B", static_cast<unsigned long long>(bytes));
    }
    return text;
}

ProgressLine::ProgressLine(int fd) : fd_(fd), active_(::isatty(fd) == 1) {
    // Started in the body, not in the initializer list: the thread uses members declared after
    // clock_, which must be initialized first.
    if (active_) clock_ = std::thread([this] { tick(); });
}

ProgressLine::~ProgressLine() {
    if (!active_) return;
    {
        // Set under the mutex, so that the change cannot fall between the thread's check and its
        // wait, where the wake-up would be lost.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    // Joined without the mutex, which the thread needs to finish. A server query in progress is
    // waited for. Erasing comes after, when nothing can redraw the line.
    clock_.join();
    erase();
}

void ProgressLine::step(const std::string& text) {
    if (!active_) return;
    std::unique_lock lock(mutex_);
    text_ = text;
    detail_.clear();
    stepping_ = true;
    stepStart_ = std::chrono::steady_clock::now();
    draw();
}

void ProgressLine::detail(const std::string& text) {
    if (!active_) return;
    std::unique_lock lock(mutex_);
    if (detail_ == text) return;
    detail_ = text;
    draw();
}

void ProgressLine::show(const std::string& text) {
    if (!active_) return;
    std::unique_lock lock(mutex_);
    // Ends any step, so the clock thread leaves this text alone.
    stepping_ = false;
    text_ = text;
    detail_.clear();
    // A text that comes too soon is stored but not drawn. The first one after an erase is drawn at
    // once.
    if (shown_ && std::chrono::steady_clock::now() - lastDraw_ < kShowInterval) return;
    draw();
}

void ProgressLine::watchServer(const SignIn& signIn, unsigned long connectionId) {
    if (!active_) return;
    std::lock_guard lock(mutex_);
    watchedSignIn_ = signIn;
    watchedConnection_ = connectionId;
}

void ProgressLine::erase() {
    if (!active_) return;
    std::lock_guard lock(mutex_);
    // Without this the step would still count as running after its line was taken away.
    stepping_ = false;
    if (!shown_) return;
    writeAll(fd_, kClearLine);
    shown_ = false;
}

void ProgressLine::draw() {
    std::string line = text_;
    if (stepping_) {
        auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - stepStart_);
        line += "  " + formatElapsed(elapsed);
    }
    if (!detail_.empty()) line += "  " + detail_;
    // One column short of the width, so that the terminal never wraps the line.
    std::size_t width = static_cast<std::size_t>(terminalColumns(fd_) - 1);
    // terminalColumns gives at least 1, so the width cannot fall below zero. At 80 columns, 79
    // bytes are kept.
    if (line.size() > width) line.resize(width);
    writeAll(fd_, kClearLine + line);
    shown_ = true;
    lastDraw_ = std::chrono::steady_clock::now();
}

void ProgressLine::tick() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        // The wait releases the mutex, which lets the other methods in between ticks.
        wake_.wait_for(lock, std::chrono::seconds(1));
        if (stopping_ || !stepping_ || !shown_) continue;
        if (watchedSignIn_) {
            // Copied under the mutex, since watchServer may replace them during the query.
            // Releasing it keeps a slow server from blocking step, show or erase.
            std::optional<SignIn> signIn = watchedSignIn_;
            unsigned long id = watchedConnection_;
            lock.unlock();
            std::string reported;
            try {
                if (!watcher_) watcher_ = openConnection(*signIn);
                reported = serverProgress(*watcher_, id);
            } catch (const DbException&) {
                // The line goes on with its clock alone.
                watcher_.reset();
            }
            lock.lock();
            // After a failure the server is not asked again until watchServer is called anew.
            if (!watcher_) watchedSignIn_.reset();
            // The step may have ended or the line been erased during the query; drawing now would
            // bring it back.
            if (stopping_ || !stepping_ || !shown_) continue;
            detail_ = reported;
        }
        draw();
    }
    watcher_.reset();
}

}  // namespace tevra::cli
