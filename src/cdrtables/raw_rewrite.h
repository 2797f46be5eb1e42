#pragma once
// A rewrite of raw.raw through a copy beside it (raw.rawexg, raw.rawnew), locked
// against every other client from the copy's first row to the last row put back, so
// that no other client's write is lost: they wait and then write into the rewritten
// table. What a kill at each statement leaves and how the next run settles it is told
// in schema/raw_leftovers.h.

#include "cdrtables/task_runner.h"

#include <functional>
#include <string>

namespace tevra {

class RawRewrite {
public:
    // Creates the copy like raw.raw. Throws DbException when it cannot be made (the
    // caller may then run its statement in place); raw.raw is untouched then.
    // `alsoRead` names the other tables the filling reads ("cdr.jan09 read"), locked
    // with raw.raw.
    RawRewrite(TaskRunner& runner, std::string copy, std::string alsoRead = {});
    // Unless put back: the lock is let go and the copy dropped, raw.raw as it was.
    ~RawRewrite();
    RawRewrite(const RawRewrite&) = delete;
    RawRewrite& operator=(const RawRewrite&) = delete;

    // Locks raw.raw and the copy. False, with the copy dropped and raw.raw untouched,
    // when the server refuses the lock (a user without LOCK TABLES): the caller then
    // runs its statement in place.
    bool lock();
    // Locks raw.raw and the copy unless locked already, and runs `statement`, which
    // fills the copy reading raw.raw as `a`. False as for lock().
    bool fill(const std::string& statement);
    long long copyRows();
    long long rawRows();
    // Empties raw.raw and inserts the copy's rows, then lets the lock go and drops
    // the copy. `emptied` is called between the two.
    void putBack(const std::function<void()>& emptied = {});

private:
    TaskRunner& runner_;
    std::string copy_;
    std::string alsoRead_;
    bool locked_ = false;
    bool emptied_ = false;
    bool done_ = false;
};

}  // namespace tevra
