#include "refdata/cug_update.h"

#include "core/text.h"
#include "schema/table_engines.h"
#include "session/raw_table_lock.h"
#include "session/statement_mode.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <ctime>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <vector>

namespace tevra {
namespace {

// The new rows are gathered here and renamed into place once they are all in.
constexpr std::string_view kDropStaging = "drop table if exists cdrhome.cug_new";
constexpr std::string_view kCreateStaging =
    "create table cdrhome.cug_new(type char(2),id varchar(15),exg varchar(10),member char(10),cat char(1),"
    "len int(1),added_date date,removed_date date,frp char(1)) default charset=ascii";
constexpr std::string_view kInsertStaging = "insert into cdrhome.cug_new values ";
// Members dial each other by the digits after their exchange's area code.
constexpr std::string_view kSetDialledLength =
    "update cdrhome.exg a, cdrhome.cug_new b set b.len=10-length(a.lac) where a.exg=b.exg";
// A member without a removal date stays a member: the marking compares against 2100-01-01.
constexpr std::string_view kSetNotRemoved =
    "update cdrhome.cug_new set removed_date='2100-01-01' where removed_date like '0000%' or removed_date is null";
constexpr std::string_view kCugPresent =
    "select count(*) from information_schema.tables where table_schema='cdrhome' and table_name='cug'";
// Without "Keep a Copy" the old table leaves under this name and is dropped at once.
constexpr std::string_view kDropReplaced = "drop table if exists cdrhome.cug_replaced";

constexpr const char* kSourceTable = "cughome.cugnumbers";
// The columns copied, in the order of cdrhome.cug; "0" for len goes between cat and
// added_date.
constexpr const char* kCopiedColumns[] = {"type", "id", "exg", "member", "cat", "added_date", "removed_date"};
constexpr std::size_t kColumnsBeforeLen = 5;  // the rest are the two dates
constexpr int kProgressEvery = 100;

constexpr const char* kNothingChanged = "Nothing was changed: cdrhome.cug keeps its previous rows.";

// Each query reads one member more than it may take, so that a source past the bound
// is seen without holding more of it.
std::string wholeMonthQuery(const Month& month, long long limit) {
    return "select * from cughome.cugnumbers where stat='ACT' and added_date < '" + month.startText() +
           "' and removed_date is null limit " + std::to_string(limit);
}

std::string partMonthQuery(const Month& month, long long limit) {
    return "select * from cughome.cugnumbers where added_date like '" + month.keyText() + "%' or removed_date like '" +
           month.keyText() + "%' limit " + std::to_string(limit);
}

// A failed step, its text as the user reads it.
struct UpdateFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A source table without one of the copied columns is refused before anything is copied.
void requireColumns(const DbRecordset& rs) {
    const auto& names = rs.fieldNames();
    for (const char* column : kCopiedColumns) {
        bool named = std::any_of(names.begin(), names.end(),
                                 [column](const std::string& name) { return sameNameIgnoringCase(name, column); });
        if (!named) {
            throw UpdateFailure(std::string("The table ") + kSourceTable + " on the CUG server has no column " +
                                column);
        }
    }
}

// The row number a server error names ("... at row 37"), counted from 1.
std::optional<std::size_t> failedRow(const std::string& message) {
    std::size_t at = message.rfind(" at row ");
    if (at == std::string::npos) return std::nullopt;
    try {
        return static_cast<std::size_t>(std::stoul(message.substr(at + 8)));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Sends the members as multi-row INSERTs into the staging table, in the order read.
class MemberCopy {
public:
    MemberCopy(DbConnection& home, std::size_t rowsPerInsert)
        : home_(home), rowsPerInsert_(rowsPerInsert == 0 ? 1 : rowsPerInsert) {}

    void add(const DbRecordset& rs, const char* frp) {
        requireAscii(rs);
        statement_ += members_.empty() ? kInsertStaging : std::string_view(",");
        statement_ += '(';
        for (std::size_t i = 0; i < std::size(kCopiedColumns); ++i) {
            if (i == kColumnsBeforeLen) statement_ += "'0',";
            statement_ += literal(rs.field(kCopiedColumns[i]), i >= kColumnsBeforeLen) + ",";
        }
        statement_ += home_.quote(frp);
        statement_ += ')';
        members_.push_back("member " + rs.field("member").text() + " of group " + rs.field("id").text());
        if (members_.size() >= rowsPerInsert_) flush();
    }

    void flush() {
        if (members_.empty()) return;
        try {
            home_.execute(statement_);
        } catch (const DbException& e) {
            std::optional<std::size_t> row = failedRow(e.what());
            std::string which = row && *row >= 1 && *row <= members_.size()
                                    ? members_[*row - 1]
                                    : "one of the members " + members_.front() + " to " + members_.back();
            throw UpdateFailure(std::string(e.what()) + " (copying the " + which + ")");
        }
        statement_.clear();
        members_.clear();
    }

private:
    // cdrhome.cug is ascii: a multi-row INSERT would keep any other character as '?'
    // with no more than a warning, so such a member is refused before it is sent.
    static void requireAscii(const DbRecordset& rs) {
        for (std::size_t i = 0; i < kColumnsBeforeLen; ++i) {
            const DbField& field = rs.field(kCopiedColumns[i]);
            if (field.isNull() || firstNonAscii(field.text()) == std::string::npos) continue;
            throw UpdateFailure("The member " + rs.field("member").text() + " of group " + rs.field("id").text() +
                                " on the CUG server holds the value " + field.text() + " in its column " +
                                kCopiedColumns[i] + ", which is not ASCII: cdrhome.cug would keep it only with '?' " +
                                "in its place");
        }
    }

    // Text and dates (year-month-day as the server sends them) are written as escaped
    // literals. A NULL text is the empty text; a NULL date stays NULL, as a strict
    // server refuses an empty date.
    std::string literal(const DbField& field, bool date) const {
        if (field.isNull()) return date ? std::string("NULL") : std::string("''");
        return home_.quote(field.text());
    }

    DbConnection& home_;
    std::size_t rowsPerInsert_;
    std::string statement_;
    std::vector<std::string> members_;
};

class CugRun {
public:
    CugRun(DbConnection& home, const CugUpdateRequest& request, CugUpdateView& view)
        : home_(home), request_(request), view_(view), copy_(home, request.rowsPerInsert) {}

    long long run() {
        HostAndPort server = splitHost(request_.login.host, request_.login.port);
        requireLocalEngines(home_, {"cdrhome.cug"});
        cug_.connect(server.name, request_.login.user, request_.login.password, std::string(), server.port,
                     request_.login.tls);
        StatementSqlMode cugSqlMode(cug_);
        home_.execute(kDropStaging);
        home_.execute(kDropReplaced);
        home_.execute(kCreateStaging);
        long long total = copyQuery(wholeMonthQuery(request_.month, request_.mostMembers + 1), "F");
        total += copyQuery(partMonthQuery(request_.month, request_.mostMembers + 1 - total), "P");
        cug_.close();
        if (total == 0 && !request_.allowEmpty) refuseEmptying();
        home_.execute(kSetDialledLength);
        home_.execute(kSetNotRemoved);
        requireAllRows(total);
        putInPlace();
        return total;
    }

private:
    long long copyQuery(const std::string& query, const char* frp) {
        DbRecordset rs;
        rs.open(query, &cug_);
        requireColumns(rs);
        view_.setBusy(true);
        const long long count = rs.recordCount();
        if (copied_ + count > request_.mostMembers) {
            throw UpdateFailure("The CUG server gives more than " + std::to_string(request_.mostMembers) +
                                " members for " + request_.month.keyText() +
                                ", the most one update reads: the rest was not read");
        }
        copied_ += count;
        long long done = 0;
        for (; !rs.eof(); rs.moveNext()) {
            copy_.add(rs, frp);
            if (++done % kProgressEvery == 0) {
                view_.setProgress(static_cast<int>(std::lround(100.0 * static_cast<double>(done) / count)));
            }
        }
        copy_.flush();
        view_.setProgress(100);
        return count;
    }

    // Every member read is one row: a table that holds fewer never takes the place of
    // the old one.
    void requireAllRows(long long total) {
        DbRecordset count;
        count.open("select count(*) from cdrhome.cug_new", &home_);
        long long rows = count.field(0).toInt();
        if (rows == total) return;
        throw UpdateFailure("The new cdrhome.cug holds " + std::to_string(rows) + " rows of the " +
                            std::to_string(total) + " members read from the CUG server");
    }

    bool cugPresent() {
        DbRecordset rs;
        rs.open(kCugPresent, &home_);
        return rs.field(0).toInt() > 0;
    }

    // No member read and a table with rows: the month may have none, or the source
    // table may have been emptied; which one, only the user can tell.
    void refuseEmptying() {
        if (!cugPresent()) return;
        DbRecordset count;
        count.open("select count(*) from cdrhome.cug", &home_);
        const long long rows = count.field(0).toInt();
        if (rows == 0) return;
        throw UpdateFailure("The CUG server gives no members for " + request_.month.keyText() +
                            ", and cdrhome.cug holds " + std::to_string(rows) +
                            " rows: the update would leave it empty. To empty it on purpose, tick \"Allow an Empty "
                            "Table\" (update-cug --allow-empty).");
    }

    // One RENAME TABLE swaps the tables, so cdrhome.cug is never missing or half
    // filled. With "Keep a Copy" the old table stays as cdrhome.cug_ and the stamp.
    // A kill before the rename leaves the old table and cdrhome.cug_new, one after it
    // cdrhome.cug_replaced (the old rows); the next update drops both before it begins.
    void putInPlace() {
        if (!cugPresent()) {
            home_.execute("rename table cdrhome.cug_new to cdrhome.cug");
            return;
        }
        if (request_.keepCopy) {
            home_.execute("rename table cdrhome.cug to " + copyName() + ", cdrhome.cug_new to cdrhome.cug");
            return;
        }
        home_.execute(kDropReplaced);
        home_.execute("rename table cdrhome.cug to cdrhome.cug_replaced, cdrhome.cug_new to cdrhome.cug");
        home_.execute(kDropReplaced);
    }

    std::string copyName() const {
        for (char c : request_.copyStamp) {
            if (c < '0' || c > '9') throw UpdateFailure("The copy stamp " + request_.copyStamp + " is not digits");
        }
        return "cdrhome.cug_" + request_.copyStamp;
    }

    DbConnection& home_;
    const CugUpdateRequest& request_;
    CugUpdateView& view_;
    DbConnection cug_;
    MemberCopy copy_;
    long long copied_ = 0;  // members read so far
};

}  // namespace

CugUpdateResult updateCug(DbConnection& home, const CugUpdateRequest& request, CugUpdateView& view) {
    CugUpdateResult result;
    // Refused before anything is written: cdrhome.cug_new is the running update's.
    std::optional<NamedLock> lock;
    try {
        lock.emplace(home, kCugLockName, "cdrhome.cug is being updated");
    } catch (const std::exception& e) {
        result.outcome = {RunOutcome::Failed, e.what()};
        view.showMessage(MessageIcon::Critical, kCugErrorTitle, result.outcome.text());
        return result;
    }
    StatementSqlMode sqlMode(home);
    try {
        result.total = CugRun(home, request, view).run();
        result.outcome = {RunOutcome::Completed,
                          "Update Success. " + std::to_string(result.total) + " Records Imported"};
    } catch (const std::exception& e) {
        result.outcome = {RunOutcome::Failed, std::string(e.what()) + "\n" + kNothingChanged};
    }
    view.setBusy(false);
    if (result.outcome != RunOutcome::Completed) {
        try {
            home.execute(kDropStaging);
        } catch (const DbException&) {
            // The connection itself may be what failed; the next run drops it first.
        }
        view.showMessage(MessageIcon::Critical, kCugErrorTitle, result.outcome.text());
        return result;
    }
    view.showMessage(MessageIcon::Information, "", result.outcome.text());
    view.setProgress(0);
    return result;
}

std::string cugCopyStamp(std::chrono::system_clock::time_point when) {
    std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    localtime_r(&seconds, &local);
    char stamp[16];
    std::strftime(stamp, sizeof stamp, "%y%m%d%H%M%S", &local);
    return stamp;
}

}  // namespace tevra
