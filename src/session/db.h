#pragma once
// The MySQL client layer every statement goes through: DbConnection, DbRecordset,
// DbField and DbError, over MariaDB Connector/C.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

typedef struct st_mysql MYSQL;

namespace tevra {

// Client-side error numbers, in the connector's range.
inline constexpr int kErrorNotConnected = 2006;
// The server asked for a workstation file that the running statement does not name.
inline constexpr int kErrorLocalFileRefused = 2068;

// The file a LOAD DATA/LOAD XML ... LOCAL INFILE statement names: the first string
// literal after LOCAL INFILE, unescaped as the server reads it. Nothing when the
// statement names none.
std::optional<std::string> localInfileName(std::string_view statement);

// What the last operation on a connection did: number 0 after success, otherwise the
// server's (or the connector's) error number and text, passed on unchanged.
class DbError {
public:
    int number() const { return number_; }
    const std::string& description() const { return description_; }
    void clear() { number_ = 0; description_.clear(); }
    void set(int number, std::string description) { number_ = number; description_ = std::move(description); }

private:
    int number_ = 0;
    std::string description_;
};

// A failed operation. Thrown to the caller; the same number and text stay in the
// connection's DbError.
class DbException : public std::runtime_error {
public:
    DbException(int number, const std::string& description)
        : std::runtime_error(description), number_(number) {}
    int number() const { return number_; }

private:
    int number_;
};

// One column of the current row. NULL is told apart from the empty text.
class DbField {
public:
    DbField() = default;
    DbField(std::string name, std::optional<std::string> value)
        : name_(std::move(name)), value_(std::move(value)) {}

    const std::string& name() const { return name_; }
    bool isNull() const { return !value_.has_value(); }
    // The value as text; NULL gives the empty text.
    std::string text() const { return value_.value_or(std::string()); }
    const std::optional<std::string>& value() const { return value_; }
    // The value as a whole number; NULL or text without leading digits gives 0.
    long long toInt() const;
    void setValue(std::optional<std::string> value) { value_ = std::move(value); }

private:
    std::string name_;
    std::optional<std::string> value_;
};

class DbConnection {
public:
    DbConnection();
    ~DbConnection();
    DbConnection(const DbConnection&) = delete;
    DbConnection& operator=(const DbConnection&) = delete;

    // Throws DbException when the server cannot be reached or refuses the login.
    // LOAD DATA LOCAL INFILE is allowed, but only for the file the running statement
    // itself names.
    void connect(const std::string& host, const std::string& user, const std::string& password,
                 const std::string& database, unsigned port = 3306);
    void close();
    bool isOpen() const { return mysql_ != nullptr; }

    // Runs any statement; rows it returns are read and discarded. Throws DbException.
    void execute(std::string_view statement, long long* affectedRows = nullptr);

    DbError& error() { return error_; }
    const DbError& error() const { return error_; }
    // The server's count of affected rows of the most recent statement on this
    // connection, sent through execute or through a recordset.
    long long affectedRows() const { return affectedRows_; }
    // The server's count of warnings of the most recent statement (values cut to fit,
    // fields missing from a line of a LOAD DATA ...).
    unsigned warningCount() const { return warningCount_; }

    // A statement value written as an SQL string literal: in single quotes, with
    // quotes, backslashes and control characters escaped.
    std::string quote(std::string_view value) const;
    // A name written as a quoted identifier: in back quotes, with back quotes doubled.
    static std::string quoteName(std::string_view name);

    MYSQL* handle() { return mysql_; }
    // Sends the statement and records its outcome in error(); throws on failure.
    // Used by DbRecordset.
    void sendQuery(std::string_view statement);
    void setAffectedRows(long long n) { affectedRows_ = n; }
    void setWarningCount(unsigned n) { warningCount_ = n; }
    [[noreturn]] void fail();
    // Held while one statement is sent and its results read: a pipeline on a worker
    // thread and a window on the UI thread share the session connection, and the
    // connector serves one statement at a time.
    std::mutex& statementLock() { return statementLock_; }

private:
    std::mutex statementLock_;
    MYSQL* mysql_ = nullptr;
    DbError error_;
    long long affectedRows_ = 0;
    unsigned warningCount_ = 0;
    std::optional<std::string> allowedLocalFile_;
    // The local-infile handler's failure during the running statement, if any.
    int localFileErrorNumber_ = 0;
    std::string localFileError_;
    friend struct LocalInfileGuard;
};

// The rows of one statement, readable from the first row. Opened on a connection, or
// on the session connection when none is given.
class DbRecordset {
public:
    DbRecordset() = default;
    ~DbRecordset();
    DbRecordset(const DbRecordset&) = delete;
    DbRecordset& operator=(const DbRecordset&) = delete;

    // Throws DbException. Statements that return no rows are opened too.
    void open(std::string_view statement, DbConnection* connection = nullptr);
    void close();
    bool isOpen() const { return open_; }

    int recordCount() const { return static_cast<int>(rows_.size()); }
    int fieldCount() const { return static_cast<int>(names_.size()); }
    int affectedRows() const;

    // Fields of the current row by 0-based position or by name (any letter case).
    // Throws std::out_of_range for an unknown field or when there is no current row.
    DbField field(int position) const;
    DbField field(std::string_view name) const;
    const std::vector<std::string>& fieldNames() const { return names_; }

    bool eof() const { return current_ >= rows_.size(); }
    void moveNext() { if (!eof()) ++current_; }

    // The connection a recordset uses when it is opened without one.
    static void setSessionConnection(DbConnection* connection);
    static DbConnection* sessionConnection();

private:
    bool open_ = false;
    DbConnection* connection_ = nullptr;
    std::vector<std::string> names_;
    std::vector<std::vector<std::optional<std::string>>> rows_;
    std::size_t current_ = 0;
};

}  // namespace tevra
