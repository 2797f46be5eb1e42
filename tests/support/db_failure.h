#pragma once
// A statement's outcome read from the call that ran it: what it threw, or nothing.

#include "session/db.h"

#include <functional>
#include <optional>

namespace tevra::test {

// The failure the call threw; nothing when it succeeded.
inline std::optional<DbException> failureOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const DbException& failure) {
        return failure;
    }
    return std::nullopt;
}

// The number of the failure the call threw; 0 when it succeeded.
inline int failureNumber(const std::function<void()>& call) {
    const std::optional<DbException> failure = failureOf(call);
    return failure ? failure->number() : 0;
}

}  // namespace tevra::test
