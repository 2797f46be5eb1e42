#pragma once
// Cancelling a statement that runs on another thread's connection: the server is asked
// over a short-lived connection of its own to end the statement (KILL QUERY), and the
// connection that ran it stays usable. The thread that waited for the statement gets
// its failure (1317, "Query execution was interrupted").

#include "session/db.h"

#include <chrono>
#include <functional>

namespace tevra {

enum class CancelResult {
    Cancelled,  // the server took the request
    NoAnswer,   // the server did not answer in time; the request may still arrive
    Failed,     // the sign-in or the request failed (no such connection, no right)
};

// Safe to call from any thread. Waits at most `answerWithin`.
CancelResult cancelStatement(const SignIn& signIn, unsigned long connectionId,
                             std::chrono::milliseconds answerWithin = std::chrono::seconds(5));

// Stop of a run: cancels the statement of `connectionId` on a thread of its own and
// returns at once. A cancel that reaches the server just before the run's statement
// does finds nothing to end, and the statement would then run on; so the cancel is
// sent again, at growing intervals, for as long as `stillRunning()` (called on that
// thread) says the run's statement may still be under way. `firstAnswer`, when given,
// gets the answer to the first request on that thread. A request that fails (no
// such connection, no right) ends the repeats.
void cancelWhileRunning(const SignIn& signIn, unsigned long connectionId, std::function<bool()> stillRunning,
                        std::function<void(CancelResult)> firstAnswer = {});

}  // namespace tevra
