#pragma once
// Cancelling a statement that runs on another thread's connection: the server is asked
// over a short-lived connection of its own to end the statement (KILL QUERY), and the
// connection that ran it stays usable. The thread that waited for the statement gets
// its failure (1317, "Query execution was interrupted").

#include "session/db.h"

#include <chrono>

namespace tevra {

enum class CancelResult {
    Cancelled,  // the server took the request
    NoAnswer,   // the server did not answer in time; the request may still arrive
    Failed,     // the sign-in or the request failed (no such connection, no right)
};

// Safe to call from any thread. Waits at most `answerWithin`.
CancelResult cancelStatement(const SignIn& signIn, unsigned long connectionId,
                             std::chrono::milliseconds answerWithin = std::chrono::seconds(5));

}  // namespace tevra
