#include "ui/ui_thread_bridge.h"

#include <QMetaObject>
#include <QThread>
#include <QWidget>

namespace tevra::ui {

UiThreadBridge::UiThreadBridge(QObject* context) : context_(context) {}

UiThreadBridge::~UiThreadBridge() { close(); }

void UiThreadBridge::post(std::function<void()> fn) {
    auto state = state_;
    {
        std::lock_guard lock(state->mutex);
        if (state->closed) return;
    }
    QMetaObject::invokeMethod(
        context_,
        [state, fn = std::move(fn)] {
            bool closed;
            {
                std::lock_guard lock(state->mutex);
                closed = state->closed;
            }
            if (!closed) fn();
        },
        Qt::QueuedConnection);
}

void UiThreadBridge::call(std::function<void()> fn) {
    if (QThread::currentThread() == context_->thread()) {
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
