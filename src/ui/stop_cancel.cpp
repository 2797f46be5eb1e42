#include "ui/stop_cancel.h"

#include "session/cancel.h"

#include <QCoreApplication>
#include <QPointer>

#include <thread>

namespace tevra::ui {

void cancelRunStatement(QObject* window, const SignIn& signIn, unsigned long connectionId,
                        std::function<void()> noAnswer) {
    QPointer<QObject> guard(window);
    std::thread([signIn, connectionId, guard, noAnswer = std::move(noAnswer)] {
        if (cancelStatement(signIn, connectionId) != CancelResult::NoAnswer || QCoreApplication::instance() == nullptr)
            return;
        // The application outlives every window: the note is carried over by it, and
        // the window is looked for again on its own thread.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, noAnswer] {
                if (!guard.isNull())
                    noAnswer();
            },
            Qt::QueuedConnection);
    }).detach();
}

}  // namespace tevra::ui
