#include "cdrtables/raw_rewrite.h"

#include "schema/raw_leftovers.h"
#include "session/db.h"

namespace tevra {

RawRewrite::RawRewrite(TaskRunner& runner, std::string copy, std::string alsoRead)
    : runner_(runner), copy_(std::move(copy)), alsoRead_(std::move(alsoRead)) {
    runner_.execute("drop table if exists " + copy_);
    runner_.execute("create table " + copy_ + " like raw.raw");
}

bool RawRewrite::lock() {
    if (locked_) return true;
    try {
        runner_.execute(lockRawWithCopy(copy_) + (alsoRead_.empty() ? "" : ", " + alsoRead_));
    } catch (const DbException& failure) {
        if (isCancelledStatement(failure)) throw;
        runner_.execute("drop table if exists " + copy_);
        done_ = true;
        return false;
    }
    locked_ = true;
    return true;
}

bool RawRewrite::fill(const std::string& statement) {
    if (!lock()) return false;
    runner_.execute(statement);
    return true;
}

long long RawRewrite::copyRows() { return rowCount(runner_.connection(), copy_); }
long long RawRewrite::rawRows() { return rowCount(runner_.connection(), "raw.raw"); }

void RawRewrite::putBack(const std::function<void()>& emptied) {
    runner_.execute("truncate table raw.raw");
    emptied_ = true;
    if (emptied) emptied();
    runner_.execute("insert into raw.raw select * from " + copy_);
    done_ = true;
    runner_.execute("unlock tables");
    locked_ = false;
    runner_.execute("drop table " + copy_);
}

// Sent on the connection itself: after Stop's cancel the runner sends nothing more.
RawRewrite::~RawRewrite() {
    DbConnection& connection = runner_.connection();
    auto quietly = [&connection](const std::string& statement) {
        try {
            connection.execute(statement);
            return true;
        } catch (const DbException&) {
            return false;
        }
    };
    if (emptied_ && !done_) {
        // Cut off while the rows went back: raw.raw is still locked, so nothing else
        // has written; it is emptied and filled again. If that fails too, the copy
        // stays for the next run, which puts it back.
        if (!(locked_ && quietly("truncate table raw.raw") && quietly("insert into raw.raw select * from " + copy_))) {
            if (locked_) quietly("unlock tables");
            return;
        }
        done_ = true;
    }
    if (locked_) quietly("unlock tables");
    quietly("drop table if exists " + copy_);
}

}  // namespace tevra
