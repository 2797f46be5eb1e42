#pragma once
// The MySQL client layer every statement goes through: DbConnection, DbRecordset,
// DbField and DbError, over MariaDB Connector/C.

#include "core/secret.h"
#include "platform/file_handle.h"
#include "session/tls_options.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

typedef struct st_mysql MYSQL;
typedef struct st_mysql_res MYSQL_RES;

namespace tevra {

// Client-side error numbers, in the connector's range.
inline constexpr int kErrorNotConnected = 2006;
// The server asked for a workstation file that the running statement does not name.
inline constexpr int kErrorLocalFileRefused = 2068;
// A line of the workstation file is longer than the statement's limit allows
// (DbConnection::limitLocalFileLines).
inline constexpr int kErrorLocalFileLineTooLong = 2069;
// The workstation file of a LOCAL INFILE statement cannot be opened: nothing was read.
inline constexpr int kErrorLocalFileNotFound = 5004;

// The file a LOAD DATA/LOAD XML ... LOCAL INFILE statement names: the first string
// literal after LOCAL INFILE, unescaped as the server reads it. Nothing when the
// statement names none.
std::optional<std::string> localInfileName(std::string_view statement);

// A failed statement as a value, for a caller that expects the failure (tryExecute):
// the server's (or the connector's) error number and text, passed on unchanged.
class DbError {
public:
    DbError(int number, std::string description) : number_(number), description_(std::move(description)) {}
    int number() const { return number_; }
    const std::string& description() const { return description_; }

private:
    int number_;
    std::string description_;
};

// A failed operation, thrown to the caller with the server's number and text.
class DbException : public std::runtime_error {
public:
    DbException(int number, const std::string& description) : std::runtime_error(description), number_(number) {}
    int number() const { return number_; }

private:
    int number_;
};

// One column of the current row. NULL is told apart from the empty text.
class DbField {
public:
    DbField() = default;
    DbField(std::string name, std::optional<std::string> value) : name_(std::move(name)), value_(std::move(value)) {}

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

// Who signs in where: what a thread of work needs to open a connection of its own.
// The password lives in memory only.
struct SignIn {
    std::string host;
    unsigned port = 3306;
    std::string user;
    // Shared by every copy of the sign-in (every run), wiped when the last one goes.
    Secret password;
    // Every connection of the sign-in is secured alike: the runs' and the cancel's too.
    TlsOptions tls = {};
};

// What a statement did, returned by the call that ran it.
struct DbResult {
    // The server's count of affected rows (-1 when the server gives none).
    long long affectedRows = 0;
    // The server's count of warnings (values cut to fit, fields missing from a line of
    // a LOAD DATA ...).
    unsigned warningCount = 0;
};

// How a recordset reads its rows: All of them into memory at open (record count
// known), or Stream them one by one as they arrive, in constant memory.
enum class DbFetch { All, Stream };

class DbRecordset;
struct LocalInfileTransfer;

// One connection to a server, used by one thread at a time: each thread of work (the
// window thread, a run on a worker) opens its own.
class DbConnection {
public:
    DbConnection();
    ~DbConnection();
    DbConnection(const DbConnection&) = delete;
    DbConnection& operator=(const DbConnection&) = delete;

    // Throws DbException when the server cannot be reached or refuses the login.
    // LOAD DATA LOCAL INFILE is allowed, but only for the file the running statement
    // itself names.
    // TLS is used whenever the server offers it unless `tls` says otherwise; a
    // connection that cannot give what its TLS mode asks is refused (kErrorTls).
    void connect(const std::string& host, const std::string& user, const std::string& password,
                 const std::string& database, unsigned port = 3306, const TlsOptions& tls = {});
    // The same with no default database.
    void connect(const SignIn& signIn);
    // Also ends a streaming recordset still open on this connection.
    void close();
    bool isOpen() const { return mysql_ != nullptr; }
    // The TLS cipher of the open connection ("TLS_AES_256_GCM_SHA384"); empty when it
    // is not encrypted or not open.
    std::string tlsCipher() const;

    // The next statement's LOAD DATA LOCAL sends the file's lines (each ended by LF)
    // only while each is at most `bytes` long: at the first longer one it stops, the
    // lines before it loaded, that line and the rest of the file never read, and the
    // statement fails with kErrorLocalFileLineTooLong naming file and line. Without it
    // a file that never ends (/dev/zero) would grow the server's memory without end.
    void limitLocalFileLines(std::size_t bytes) { localFileLineLimit_ = bytes; }
    // The next statement's LOAD DATA LOCAL reads the file it names from `file`, opened
    // already, beginning with `readAhead`, the bytes read from it before: a pipe or a
    // device that cannot be read twice is read once, its first bytes looked at first.
    void readLocalFileFrom(FileHandle file, std::string readAhead) {
        handedFile_ = std::move(file);
        handedReadAhead_ = std::move(readAhead);
    }

    // Runs any statement; rows it returns are read and discarded. Throws DbException.
    DbResult execute(std::string_view statement);

    // The server's id of this connection (the one KILL QUERY takes), 0 when closed.
    // Safe to read from any thread, also while a statement runs.
    unsigned long connectionId() const { return connectionId_.load(); }

    // A statement value written as an SQL string literal: in single quotes, with
    // quotes, backslashes and control characters escaped.
    std::string quote(std::string_view value) const;
    // A name written as a quoted identifier: in back quotes, with back quotes doubled.
    static std::string quoteName(std::string_view name);

private:
    friend class DbRecordset;
    friend struct LocalInfileGuard;

    // Sends the statement; throws DbException on failure.
    void sendQuery(std::string_view statement);
    [[noreturn]] void fail();
    // Reads every result of the statement just sent; keeps the first result set's
    // names and rows when asked.
    DbResult readResults(std::vector<std::string>* names, std::vector<std::vector<std::optional<std::string>>>* rows,
                         std::vector<bool>* binary = nullptr);
    // Reads and drops the results after the first one (a procedure call's).
    void skipMoreResults();

    MYSQL* mysql_ = nullptr;
    std::atomic<unsigned long> connectionId_{0};
    // The recordset that streams rows from this connection, if any: nothing else can be
    // sent until it has read its rows or been closed.
    DbRecordset* stream_ = nullptr;
    std::optional<std::string> allowedLocalFile_;
    std::size_t localFileLineLimit_ = 0;  // 0: no limit
    FileHandle handedFile_;
    std::string handedReadAhead_;
    // The workstation file being sent to the server, while a LOAD DATA LOCAL runs.
    std::unique_ptr<LocalInfileTransfer> infileTransfer_;
    // The local-infile handler's failure during the running statement, if any.
    int localFileErrorNumber_ = 0;
    std::string localFileError_;
};

// A new connection with the sign-in, for a thread of work of its own. Throws
// DbException.
std::shared_ptr<DbConnection> openConnection(const SignIn& signIn);

// The version of the client library the program runs with ("3.3.8").
std::string connectorVersion();

// The rows of one statement, readable from the first row. Opened on a connection, or
// on its default connection (the session's for the session's recordset) when none is
// given.
class DbRecordset {
public:
    DbRecordset() = default;
    explicit DbRecordset(DbConnection& defaultConnection) : defaultConnection_(&defaultConnection) {}
    ~DbRecordset();
    DbRecordset(const DbRecordset&) = delete;
    DbRecordset& operator=(const DbRecordset&) = delete;

    // Throws DbException. Statements that return no rows are opened too. A streaming
    // recordset keeps the connection busy until it has read its last row or is closed;
    // the connection must outlive it.
    void open(std::string_view statement, DbConnection* connection = nullptr, DbFetch fetch = DbFetch::All);
    void open(std::string_view statement, DbConnection& connection, DbFetch fetch = DbFetch::All) {
        open(statement, &connection, fetch);
    }
    // Closing a stream before its end reads the rest of its rows off the wire.
    void close();
    bool isOpen() const { return open_; }

    // All: the number of rows. Stream: -1, the count is not known before the end.
    int recordCount() const;
    int fieldCount() const { return static_cast<int>(names_.size()); }
    // The server's counts for this recordset's statement. A stream has them once it
    // has read its last row.
    int affectedRows() const { return static_cast<int>(result_.affectedRows); }
    unsigned warningCount() const { return result_.warningCount; }

    // Fields of the current row by 0-based position or by name (any letter case).
    // Throws std::out_of_range for an unknown field or when there is no current row.
    DbField field(int position) const;
    DbField field(std::string_view name) const;
    // The value of a field of the current row by 0-based position, without a copy:
    // valid until the next moveNext. Throws std::out_of_range as field() does.
    const std::optional<std::string>& cell(int position) const;
    const std::vector<std::string>& fieldNames() const { return names_; }
    // Per field: true when its values are bytes rather than text (a BLOB, BINARY,
    // VARBINARY, BIT or GEOMETRY column, or any value of the binary character set).
    const std::vector<bool>& binaryFields() const { return binary_; }

    bool eof() const { return current_ >= rows_.size(); }
    // A stream reads its next row here; throws DbException when the connection fails
    // while rows arrive.
    void moveNext();

private:
    friend class DbConnection;
    void fetchStreamRow();
    void endStream();

    DbConnection* defaultConnection_ = nullptr;
    bool open_ = false;
    DbFetch fetch_ = DbFetch::All;
    DbConnection* connection_ = nullptr;
    MYSQL_RES* stream_ = nullptr;
    DbResult result_;
    std::vector<std::string> names_;
    std::vector<bool> binary_;
    // All: every row. Stream: the current row alone (current_ 0), or none at the end.
    std::vector<std::vector<std::optional<std::string>>> rows_;
    std::size_t current_ = 0;
};

}  // namespace tevra
