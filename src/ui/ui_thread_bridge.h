#pragma once
// How a run on a worker thread talks to its window: calls are carried over to the
// window's thread, either without waiting (progress, status) or waiting for their end
// (a message box the run must wait for, as it did when everything ran on one thread).
// The window can hold the run at its next wait point while it asks the user something,
// and closes the bridge when it goes away so that no worker waits for it for ever.
// A posted call waits in the bridge's own queue, handed over under its mutex, and Qt
// carries only a bare event that says to take the next one: everything the worker made for the
// call is then published to the window's thread by a lock that any thread checker
// sees, not only by Qt's own event queue.

#include <QObject>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class QWidget;

namespace tevra::ui {

class UiThreadBridge {
public:
    // `context` lives on the window's thread and outlives every worker that uses the
    // bridge (the window waits for its worker before it goes).
    explicit UiThreadBridge(QObject* context);
    ~UiThreadBridge();
    UiThreadBridge(const UiThreadBridge&) = delete;
    UiThreadBridge& operator=(const UiThreadBridge&) = delete;

    // From the worker: runs fn on the window's thread later.
    void post(std::function<void()> fn);
    // From the worker: waits while the run is held, then runs fn on the window's thread
    // and waits for it to finish. Returns at once, without running fn, once closed.
    // Called on the window's thread itself, it runs fn directly.
    void call(std::function<void()> fn);
    // From the worker: waits while the window holds the run.
    void waitWhileHeld();

    // From the window's thread.
    void hold();
    void release();
    // Releases every waiting worker; nothing runs on the window's thread afterwards.
    void close();

    // Shared with the receiver on the window's thread.
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        std::atomic<bool> held{false};
        bool closed = false;
        // The posted calls not yet run, oldest first.
        std::deque<std::function<void()>> posted;
    };

private:
    std::shared_ptr<State> state_ = std::make_shared<State>();
    // On the window's thread: runs the oldest posted call, once per post.
    std::unique_ptr<QObject> receiver_;
};

// From the worker: the hourglass pointer over `window` while `busy`, else the normal
// pointer, set on the window's thread.
void postBusyCursor(UiThreadBridge& bridge, QWidget* window, bool busy);

}  // namespace tevra::ui
