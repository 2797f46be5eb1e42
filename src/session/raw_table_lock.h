#pragma once
// One writer of raw.raw at a time, across every Tevra signed in to the server: the
// text import, the identification of exchanges and the clean-up each hold one
// server-side named lock while they write. A second writer is refused at once with a
// message naming the holder, rather than left waiting behind a run of many minutes.
// The server lets the lock go by itself when the holder's connection ends.

#include <stdexcept>
#include <string>

namespace tevra {

class DbConnection;

inline constexpr const char* kRawLockName = "tevra.raw.raw";

// Another connection holds the lock.
class RawTableBusy : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class RawTableLock {
public:
    // Takes the lock on the connection. Throws RawTableBusy when another connection
    // holds it, DbException when the server fails.
    explicit RawTableLock(DbConnection& connection);
    // Releases it; a failure (the connection gone) is ignored, the server has let it go.
    ~RawTableLock();
    RawTableLock(const RawTableLock&) = delete;
    RawTableLock& operator=(const RawTableLock&) = delete;

private:
    DbConnection& connection_;
};

// Whether a table named database.table is raw.raw.
bool isRawTable(const std::string& database, const std::string& table);

}  // namespace tevra
