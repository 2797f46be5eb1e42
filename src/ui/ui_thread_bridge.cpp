/*
 * Carries calls from a worker to the window's thread through a locked queue, with one bare event
 * for each queued call. post() queues the call and then the event; the receiver takes the oldest
 * call and runs it with the lock released. call() adds a wait on the shared condition, which the
 * end of the call or close() fulfils. Holding pauses workers only where they wait, so calls posted
 * meanwhile still run.
 */
#include "ui/ui_thread_bridge.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>
#include <QWidget>

namespace tevra::ui {

// Told by a bare event, which carries nothing of ours across threads, to run the next
// posted call.
class BridgeReceiver : public QObject {
public:
    explicit BridgeReceiver(std::shared_ptr<UiThreadBridge::State> state) : state_(std::move(state)) {}

protected:
    void customEvent(QEvent*) override {
        std::function<void()> fn;
        {
            std::lock_guard lock(state_->mutex);
            if (state_->posted.empty()) return;
            fn = std::move(state_->posted.front());
            state_->posted.pop_front();
            // The call is already off the queue, so it is dropped; fn is destroyed after the lock
            // is released.
            if (state_->closed) return;
        }
        // Run without the mutex, since fn may itself post, hold or close, which lock it.
        fn();
    }

private:
    std::shared_ptr<UiThreadBridge::State> state_;
};

UiThreadBridge::UiThreadBridge(QObject* context) : receiver_(std::make_unique<BridgeReceiver>(state_)) {
    // Qt delivers an event on its receiver's thread, so this move decides where the posted calls
    // run.
    receiver_->moveToThread(context->thread());
}

// What was posted and not run goes here, on the window's thread.
UiThreadBridge::~UiThreadBridge() {
    close();
    // Declared before the lock, so the calls are destroyed after it is released, and their
    // destructors never run under the mutex.
    std::deque<std::function<void()>> unrun;
    std::lock_guard lock(state_->mutex);
    unrun.swap(state_->posted);
}

void UiThreadBridge::post(std::function<void()> fn) {
    {
        std::lock_guard lock(state_->mutex);
        if (state_->closed) return;
        state_->posted.push_back(std::move(fn));
    }
    // Sent after the call is queued, so the receiver finds it there however soon the event
    // arrives.
    QCoreApplication::postEvent(receiver_.get(), new QEvent(QEvent::User));
}

void UiThreadBridge::call(std::function<void()> fn) {
    // Waiting here would block the very thread that has to run fn.
    if (QThread::currentThread() == receiver_->thread()) {
        fn();
        return;
    }
    waitWhileHeld();
    auto done = std::make_shared<bool>(false);
    // The waiting worker and the posted call each keep the state alive by their own pointer.
    auto state = state_;
    post([state, done, fn = std::move(fn)] {
        fn();
        std::lock_guard lock(state->mutex);
        *done = true;
        state->changed.notify_all();
    });
    std::unique_lock lock(state->mutex);
    state->changed.wait(lock, [&] { return *done || state->closed; });
}

void UiThreadBridge::waitWhileHeld() {
    // A quick look without the lock; the wait below tests the flag again under it.
    if (!state_->held.load()) return;
    std::unique_lock lock(state_->mutex);
    state_->changed.wait(lock, [&] { return !state_->held || state_->closed; });
}

void UiThreadBridge::hold() {
    std::lock_guard lock(state_->mutex);
    state_->held = true;
}

void UiThreadBridge::release() {
    // Changed under the mutex, so that a waiter cannot miss it between its test and its sleep.
    std::lock_guard lock(state_->mutex);
    state_->held = false;
    state_->changed.notify_all();
}

void UiThreadBridge::close() {
    std::lock_guard lock(state_->mutex);
    state_->closed = true;
    state_->changed.notify_all();
}

// The window is captured as a bare pointer, so the bridge has to be closed before the window goes.
void postBusyCursor(UiThreadBridge& bridge, QWidget* window, bool busy) {
    bridge.post([window, busy] {
        if (busy)
            window->setCursor(Qt::BusyCursor);
        else
            window->unsetCursor();
    });
}

}  // namespace tevra::ui
