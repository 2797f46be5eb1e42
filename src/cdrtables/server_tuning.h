#pragma once
// What the CDR Table Maker's run changes on its own server session to go fast: a few
// session settings, restored when the run ends, and in-memory copies of the small
// reference tables that every record of the month looks up.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tevra {

class DbConnection;

// Session settings for one run; the values found before are put back by the
// destructor. Failures are ignored both ways: a server that refuses a setting runs
// the statements as they are, only slower.
class RunSessionSettings {
public:
    explicit RunSessionSettings(DbConnection& connection);
    ~RunSessionSettings();
    RunSessionSettings(const RunSessionSettings&) = delete;
    RunSessionSettings& operator=(const RunSessionSettings&) = delete;

private:
    DbConnection& connection_;
    std::vector<std::pair<std::string, std::string>> saved_;
};

// A copy of `columns` of the reference table `source` in a temporary in-memory table
// of this session, hashed on `key`, so that probing it costs the same for each of
// millions of records. A MyISAM key block of short texts is searched entry by entry
// instead, which costs the month's build more than everything else it reads. The
// copy is dropped with the object.
class ProbeTable {
public:
    // Nothing when the copy cannot be made (the source has a key twice, or does not
    // fit in memory): the caller then reads the source itself.
    static std::optional<ProbeTable> make(DbConnection& connection, std::string_view name, std::string_view source,
                                          std::string_view key, std::string_view columns);
    ProbeTable(ProbeTable&& other) noexcept;
    ProbeTable& operator=(ProbeTable&&) = delete;
    ~ProbeTable();

    const std::string& name() const { return name_; }

private:
    ProbeTable(DbConnection& connection, std::string name) : connection_(&connection), name_(std::move(name)) {}
    DbConnection* connection_;
    std::string name_;
};

// Whether any row of the table meets the condition. A reset that would change no row
// is not sent: the server would still rewrite-scan the whole month to find none.
bool anyRowWhere(DbConnection& connection, const std::string& table, std::string_view condition);

}  // namespace tevra
