#pragma once
// Cancelling a statement that runs on another thread's connection: the server is asked
// over a short-lived connection of its own to end the statement (KILL QUERY), and the
// connection that ran it stays usable. The thread that waited for the statement gets
// its failure (1317, "Query execution was interrupted").

#include "session/db.h"

#include <chrono>
#include <functional>

namespace tevra {

// The server's error for a statement ended by KILL QUERY.
inline constexpr int kStatementInterrupted = 1317;

// The server ended the statement on request (KILL QUERY): "Query execution was
// interrupted".
inline bool isCancelledStatement(const DbException& failure) { return failure.number() == kStatementInterrupted; }

enum class CancelResult {
    Cancelled,  // the server took the request
    NoAnswer,   // the server did not answer in time; the request may still arrive
    Failed,     // the sign-in or the request failed (no such connection, no right)
};

// Safe to call from any thread. Waits at most `answerWithin`.
CancelResult cancelStatement(const SignIn& signIn, unsigned long connectionId,
                             std::chrono::milliseconds answerWithin = std::chrono::seconds(5));

// The one rule of a Stop, for the windows and the commands alike. A cancel that
// reaches the server just before the run's statement does finds nothing to end, and
// the statement would then run on; so the first request is sent at once and then
// again, after 50 ms and doubling up to 2 s between requests, for as long as
// `stillRunning()` says the run's statement may still be under way (it is asked
// before each pause and after it). `firstAnswer`, when given, gets the answer to the
// first request. A request that fails (no such connection, no right) ends the
// repeats; one the server did not answer does not. `send` and `pause` are the request
// and the wait; the tests give their own.
void repeatCancel(const std::function<CancelResult()>& send, const std::function<bool()>& stillRunning,
                  const std::function<void(std::chrono::milliseconds)>& pause,
                  const std::function<void(CancelResult)>& firstAnswer = {});

// Stop of a run: repeatCancel for the statement of `connectionId`, on a thread of its
// own; returns at once. `stillRunning` and `firstAnswer` are called on that thread.
void cancelWhileRunning(const SignIn& signIn, unsigned long connectionId, std::function<bool()> stillRunning,
                        std::function<void(CancelResult)> firstAnswer = {});

// A cancel request that a server did not answer goes on on its own thread. A process
// that ends while one is still inside the client library races the library's clean-up
// at exit, so it waits here first, at most `within`. True when none is left.
bool waitForCancelRequests(std::chrono::milliseconds within);

// How long a program waits for them at its end: a request's connection gives up after
// its connect timeout of 10 s, so only a server that never answers is not waited for.
inline constexpr std::chrono::seconds kCancelRequestsAtExit{12};

}  // namespace tevra
