#pragma once
// The check of the system databases, their tables and the expected columns of each
// table, and the repair that creates what is missing and rebuilds a table that lacks
// columns, keeping its rows. Drives the "System DB Check" window and
// `tevra check-tables`.

#include "core/run_view.h"
#include "session/session.h"

#include <optional>
#include <string>
#include <vector>

namespace tevra {

inline constexpr const char* kDatabaseMissing = "Database Missing";
inline constexpr const char* kTableMissing = "Table Missing";
inline constexpr const char* kFieldMissing = "Field Missing ";
inline constexpr const char* kCheckOk = "OK";
// A check query the server refused, followed by what could not be checked and why.
inline constexpr const char* kCheckFailed = "Check Failed: ";
inline constexpr const char* kRepairSuccess = "System Databases Repair Success";
inline constexpr const char* kRepairIncomplete =
    "System Databases Repair Incomplete: the check after the repair still finds the rows in red.";
// The message of a table's "_old" copy that still holds rows a rebuild could not carry
// over, followed by the table's name.
inline constexpr const char* kRowsKeptFrom = "Rows Kept From ";

// One line of the check list. A database check has no table, a table check no field.
struct CheckRow {
    int number = 0;
    std::string database;
    std::string table;
    std::string field;
    std::string message;
    bool failed = false;
};

// Its messages (showMessage) are boxes with the program's title; MessageIcon::None
// shows one without an icon.
class SystemCheckView : public RunView {
public:
    virtual void clearRows() = 0;
    virtual void addRow(const CheckRow& row) = 0;
    virtual void setRepairEnabled(bool enabled) = 0;
};

class SystemTablesCheck {
public:
    // The statements run on the connection each call is given, on the caller's thread.
    explicit SystemTablesCheck(SystemCheckView& view) : view_(view) {}

    // "Check": lists every check and gives a settings table without its two rows
    // those rows. Returns true when everything was found and no "_old" copy holds
    // rows a rebuild could not carry over.
    bool check(DbConnection& connection);
    // "Repair": creates the missing databases and tables, rebuilds the tables listed
    // with a missing field, checks again and reports success, naming any "_old" copy
    // that still holds rows it could not carry over. Returns what that check returns:
    // the message is shown whatever the repair achieved.
    bool repair(DbConnection& connection);

    const std::vector<CheckRow>& rows() const { return rows_; }

private:
    bool exists(const std::string& statement);
    bool checkRow(const std::string& statement, CheckRow row, const char* failure);
    bool checkDatabase(const std::string& database);
    bool checkTable(const std::string& database, const std::string& table);
    bool checkFields(const std::string& database, const std::string& table, const std::string& fields);
    void fillSettings(bool settingsUsable);
    void execute(std::string_view statement);
    bool listKeptCopies();
    bool listLeftovers();
    void checkBigTables();
    void listOldLayout();
    std::string repairDamaged();
    void addFinding(const std::string& database, const std::string& table, const std::string& text);
    void checkFailed(const std::string& what, const DbException& failure);
    bool lockFree(const char* name);
    void rebuild(const std::string& database, const std::string& table);
    bool keepsEarlierCopy(const std::string& name, const std::string& oldName);
    std::string columnList(const std::string& oldName);

    SystemCheckView& view_;
    DbConnection* connection_ = nullptr;
    std::vector<CheckRow> rows_;
    // What the last repair left in "_old" copies, for its final message.
    std::vector<std::string> keptCopies_;
    // The tables the server's check found damaged, for the repair.
    std::vector<std::string> damaged_;
    // The first repair statement the server refused, for the final message.
    std::string firstFailure_;
    bool allOk_ = true;
};

}  // namespace tevra
