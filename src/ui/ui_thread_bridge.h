#pragma once
// How a run on a worker thread talks to its window: calls are carried over to the
// window's thread, either without waiting (progress, status) or waiting for their end
// (a message box the run must wait for, as it did when everything ran on one thread).
// The window can hold the run at its next wait point while it asks the user something,
// and closes the bridge when it goes away so that no worker waits for it for ever.

#include <QObject>

#include <atomic>
#include <condition_variable>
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

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        std::atomic<bool> held{false};
        bool closed = false;
    };
    QObject* context_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

// From the worker: the hourglass pointer over `window` while `busy`, else the normal
// pointer, set on the window's thread.
void postBusyCursor(UiThreadBridge& bridge, QWidget* window, bool busy);

}  // namespace tevra::ui
