#include "ui/ui_thread_bridge.h"

#include <QMetaObject>
#include <QThread>
#include <QWidget>

namespace tevra::ui {

// Called by name, so that the queued signal carries nothing of ours across threads.
class BridgeReceiver : public QObject {
    Q_OBJECT
public:
    explicit BridgeReceiver(std::shared_ptr<UiThreadBridge::State> state) : state_(std::move(state)) {}

    Q_INVOKABLE void runNext() {
        std::function<void()> fn;
        {
            std::lock_guard lock(state_->mutex);
            if (state_->posted.empty()) return;
            fn = std::move(state_->posted.front());
            state_->posted.pop_front();
            if (state_->closed) return;
        }
        fn();
    }

private:
    std::shared_ptr<UiThreadBridge::State> state_;
};

UiThreadBridge::UiThreadBridge(QObject* context) : receiver_(std::make_unique<BridgeReceiver>(state_)) {
    receiver_->moveToThread(context->thread());
}

// What was posted and not run goes here, on the window's thread.
UiThreadBridge::~UiThreadBridge() {
    close();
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
    QMetaObject::invokeMethod(receiver_.get(), "runNext", Qt::QueuedConnection);
}

void UiThreadBridge::call(std::function<void()> fn) {
    if (QThread::currentThread() == receiver_->thread()) {
        fn();
        return;
    }
    waitWhileHeld();
    auto done = std::make_shared<bool>(false);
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
    if (!state_->held.load()) return;
    std::unique_lock lock(state_->mutex);
    state_->changed.wait(lock, [&] { return !state_->held || state_->closed; });
}

void UiThreadBridge::hold() {
    std::lock_guard lock(state_->mutex);
    state_->held = true;
}

void UiThreadBridge::release() {
    std::lock_guard lock(state_->mutex);
    state_->held = false;
    state_->changed.notify_all();
}

void UiThreadBridge::close() {
    std::lock_guard lock(state_->mutex);
    state_->closed = true;
    state_->changed.notify_all();
}

void postBusyCursor(UiThreadBridge& bridge, QWidget* window, bool busy) {
    bridge.post([window, busy] {
        if (busy)
            window->setCursor(Qt::BusyCursor);
        else
            window->unsetCursor();
    });
}

}  // namespace tevra::ui

#include "ui_thread_bridge.moc"
