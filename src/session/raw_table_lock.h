#pragma once
// One writer of raw.raw at a time, across every Tevra signed in to the server: the
// text import, the identification of exchanges and the clean-up each hold one
// server-side named lock while they write. A second writer is refused at once with a
// message naming the holder, rather than left waiting behind a run of many minutes.
// The server lets the lock go by itself when the holder's connection ends.
//
// The updates of cdrhome.filter/filter0 and of cdrhome.cug hold a lock of the same
// kind: two of them at once would build their new table in the same work tables.

#include <stdexcept>
#include <string>

namespace tevra {

class DbConnection;

inline constexpr const char* kRawLockName = "tevra.raw.raw";
// One for both filters: they share cdrhome.filterx and cdrhome.filter_new.
inline constexpr const char* kFilterLockName = "tevra.cdrhome.filter";
inline constexpr const char* kCugLockName = "tevra.cdrhome.cug";

// Another connection holds a named lock.
class TableBusy : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class RawTableBusy : public TableBusy {
public:
    using TableBusy::TableBusy;
};

// A server-side named lock held for the life of the object.
class NamedLock {
public:
    // Takes `name` on the connection at once. When another connection holds it,
    // throws TableBusy with `busyText` + " by " + the holder + ". Nothing was changed:
    // try again when that work has finished." DbException when the server fails.
    NamedLock(DbConnection& connection, const char* name, const std::string& busyText);
    // Releases it; a failure (the connection gone) is ignored, the server has let it go.
    ~NamedLock();
    NamedLock(const NamedLock&) = delete;
    NamedLock& operator=(const NamedLock&) = delete;

protected:
    // For a lock that throws its own kind of TableBusy: false when another holds it.
    NamedLock(DbConnection& connection, const char* name);
    bool held() const { return held_; }
    // "user@host (server connection N)" of the holder.
    std::string holder() const;
    // The text of a refusal: busyText, the holder, what to do.
    std::string refusal(const std::string& busyText) const;

private:
    DbConnection& connection_;
    const char* name_;
    bool held_ = false;
};

class RawTableLock : public NamedLock {
public:
    // Takes the lock on the connection. Throws RawTableBusy when another connection
    // holds it, DbException when the server fails.
    explicit RawTableLock(DbConnection& connection);
};

// Whether a table named database.table is raw.raw.
bool isRawTable(const std::string& database, const std::string& table);

}  // namespace tevra
