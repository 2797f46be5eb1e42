#include "ui/stop_cancel.h"

#include "session/cancel.h"
#include "ui/ui_thread_bridge.h"

#include <QCoreApplication>
#include <QPointer>

namespace tevra::ui {

void cancelRunStatement(QObject* window, const SignIn& signIn, unsigned long connectionId,
                        std::function<void()> noAnswer, std::function<bool()> stillRunning) {
    QPointer<QObject> guard(window);
    if (!stillRunning) stillRunning = [] { return false; };
    // The application outlives every window: the note is carried over by it, and the
    // window is looked for again on its own thread. Made here, on that thread, at the
    // first Stop, and kept for the life of the program.
    static UiThreadBridge* const notes = new UiThreadBridge(QCoreApplication::instance());
    cancelWhileRunning(signIn, connectionId, std::move(stillRunning),
                       [guard, noAnswer = std::move(noAnswer)](CancelResult answer) {
                           if (answer != CancelResult::NoAnswer || QCoreApplication::instance() == nullptr) return;
                           notes->post([guard, noAnswer] {
                               if (!guard.isNull()) noAnswer();
                           });
                       });
}

void cancelRunConnection(QObject* window, const SignIn& signIn, const std::shared_ptr<DbConnection>& connection,
                         std::function<void()> noAnswer) {
    const unsigned long id = connection->connectionId();
    cancelRunStatement(window, signIn, id, std::move(noAnswer),
                       [connection, id] { return connection->connectionId() == id; });
}

}  // namespace tevra::ui
