#pragma once
// Stop in a window whose run waits on the server: besides the run's own stop flag,
// the statement the run's connection is running is cancelled (KILL QUERY over a
// second, short-lived connection), so that a statement held up on the server ends at
// once. The request is sent off the window's thread; when the server does not answer
// within a few seconds, the window is told so on its own thread. No statement is cut
// by a timeout: a frozen server is waited for.

#include "session/db.h"

#include <QObject>

#include <functional>
#include <memory>

namespace tevra::ui {

// The window's note when the server did not answer the cancel.
inline constexpr const char* kServerDoesNotAnswer = "The server does not answer.";

// Cancels what the connection `connectionId` of the run is running. `noAnswer` runs on
// the window's thread, and only while `window` still exists. The cancel is sent again
// while `stillRunning()` (called off the window's thread) says the run's statement may
// still be under way: a Stop just before a statement reaches the server ends it too.
void cancelRunStatement(QObject* window, const SignIn& signIn, unsigned long connectionId,
                        std::function<void()> noAnswer, std::function<bool()> stillRunning = {});

// Stop of a run on `connection` (opened by the run's worker with `signIn`): cancels
// what the connection runs, again while it is open under the same id (the run closes
// it at its end). Called on the window's thread, as WorkerRun calls a stop.
void cancelRunConnection(QObject* window, const SignIn& signIn, const std::shared_ptr<DbConnection>& connection,
                         std::function<void()> noAnswer);

}  // namespace tevra::ui
