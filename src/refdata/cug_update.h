#pragma once
// The CUG update: rebuilds cdrhome.cug in its full layout from the CUG server's
// cughome.cugnumbers for the month being billed. Members of the whole month are marked
// "F", members who joined or left during the month "P". Drives the "Update CUG Data"
// window and `tevra update-cug`.
//
// The new rows are gathered in a staging table and put in place with one RENAME TABLE
// once every row is in, so a run that fails anywhere leaves cdrhome.cug as it was.

#include "core/month.h"
#include "core/run_view.h"
#include "session/session.h"

#include <chrono>
#include <cstddef>
#include <string>

namespace tevra {

inline constexpr const char* kCugErrorTitle = "Error";
// Far more members than an operator's groups hold; the rows of a query are held in
// memory while they are copied, so a source that gives more is refused.
inline constexpr long long kMostCugMembers = 2000000;

// The frame "CUG Server Login". The host may carry its port as "name:port".
struct CugServerLogin {
    std::string host;
    std::string user;
    std::string password;
    unsigned port = 3306;
    TlsOptions tls = {};
};

struct CugUpdateRequest {
    CugServerLogin login;
    Month month;
    bool keepCopy = true;
    // Twelve digits yyMMddHHmmss: the kept copy is cdrhome.cug_ followed by it.
    std::string copyStamp;
    // Members sent in one INSERT statement.
    std::size_t rowsPerInsert = 1000;
    // An update that reads no member empties cdrhome.cug only when asked for: a month
    // without members and an emptied source table look the same from here.
    bool allowEmpty = false;
    // The most members one update reads from the CUG server (both queries together).
    long long mostMembers = kMostCugMembers;
};

// The final message (showMessage): the count with the information icon and the
// program's title, or the failure with the critical icon and the title "Error".
class CugUpdateView : public RunView {
public:
    // 0 to 100; moves every 100 members and at the end of each query.
    void setProgress(int percent) override = 0;
    // The hourglass pointer while the members are copied.
    virtual void setBusy(bool) {}
};

// Completed with "Update Success. N Records Imported", or Failed with the failure as
// the final message shows it.
struct CugUpdateResult {
    RunOutcome outcome;
    // The members of both queries (the sum of their record counts).
    long long total = 0;
};

// Runs the update; `home` is the connection to the server holding cdrhome. The CUG
// server gets a connection of its own for the run.
CugUpdateResult updateCug(DbConnection& home, const CugUpdateRequest& request, CugUpdateView& view);

// The copy stamp of a moment in local time: yyMMddHHmmss.
std::string cugCopyStamp(std::chrono::system_clock::time_point when);

}  // namespace tevra
