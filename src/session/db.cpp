// The MySQL client layer over MariaDB Connector/C.

#include "session/db.h"

#include <errmsg.h>
#include <mysql.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace tevra {

// The connector's local-infile handler. It opens a workstation file only when the
// server asks for the very file the running statement names; a hostile or confused
// server asking for anything else is refused.
struct LocalInfileGuard {
    struct Transfer {
        DbConnection* connection = nullptr;
        std::FILE* file = nullptr;
        int errorNumber = 0;
        std::string message;
    };

    static int init(void** state, const char* fileName, void* userData) {
        auto* transfer = new Transfer;
        *state = transfer;
        transfer->connection = static_cast<DbConnection*>(userData);
        DbConnection& connection = *transfer->connection;
        if (!connection.allowedLocalFile_ || *connection.allowedLocalFile_ != fileName) {
            return failTransfer(*transfer, kErrorLocalFileRefused,
                          std::string("The server asked for the workstation file '") + fileName +
                              "', which the statement does not name; the request was refused");
        }
        transfer->file = std::fopen(fileName, "rb");
        if (!transfer->file) {
            return failTransfer(*transfer, kErrorFileNotFound,
                          std::string("Cannot open the file '") + fileName + "': " + std::strerror(errno));
        }
        return 0;
    }

    static int failTransfer(Transfer& transfer, int number, std::string message) {
        transfer.errorNumber = number;
        transfer.message = message;
        transfer.connection->localFileErrorNumber_ = number;
        transfer.connection->localFileError_ = std::move(message);
        return 1;
    }

    static int read(void* state, char* buffer, unsigned int length) {
        auto* transfer = static_cast<Transfer*>(state);
        std::size_t n = std::fread(buffer, 1, length, transfer->file);
        if (n == 0 && std::ferror(transfer->file)) {
            failTransfer(*transfer, kErrorFileRead, std::string("Error reading the file: ") + std::strerror(errno));
            return -1;
        }
        return static_cast<int>(n);
    }

    static void end(void* state) {
        auto* transfer = static_cast<Transfer*>(state);
        if (transfer && transfer->file) std::fclose(transfer->file);
        delete transfer;
    }

    static int error(void* state, char* buffer, unsigned int length) {
        auto* transfer = static_cast<Transfer*>(state);
        std::snprintf(buffer, length, "%s", transfer ? transfer->message.c_str() : "Local file refused");
        return transfer ? transfer->errorNumber : kErrorLocalFileRefused;
    }

    // The connector's own numbers for a missing and an unreadable file.
    static constexpr int kErrorFileNotFound = CR_FILE_NOT_FOUND;
    static constexpr int kErrorFileRead = CR_FILE_READ;

    static void install(MYSQL* mysql, DbConnection* connection) {
        mysql_set_local_infile_handler(mysql, init, read, end, error, connection);
    }
};

namespace {

void initLibrary() {
    static std::once_flag once;
    std::call_once(once, [] { mysql_library_init(0, nullptr, nullptr); });
}

std::optional<std::string> cellValue(const MYSQL_ROW row, const unsigned long* lengths, unsigned i) {
    if (!row[i]) return std::nullopt;
    return std::string(row[i], lengths[i]);
}

DbConnection* g_sessionConnection = nullptr;

}  // namespace

long long DbField::toInt() const {
    if (!value_) return 0;
    const std::string& s = *value_;
    std::size_t start = 0;
    while (start < s.size() && std::isspace(static_cast<unsigned char>(s[start]))) ++start;
    if (start < s.size() && s[start] == '+') ++start;
    long long result = 0;
    std::from_chars(s.data() + start, s.data() + s.size(), result);
    return result;
}

DbConnection::DbConnection() { initLibrary(); }

DbConnection::~DbConnection() { close(); }

void DbConnection::connect(const std::string& host, const std::string& user, const std::string& password,
                           const std::string& database, unsigned port) {
    close();
    error_.clear();
    mysql_ = mysql_init(nullptr);
    if (!mysql_) {
        error_.set(2008, "MySQL client ran out of memory");
        throw DbException(error_.number(), error_.description());
    }
    unsigned int timeout = 10;
    unsigned int protocol = MYSQL_PROTOCOL_TCP;
    my_bool localInfile = 1;
    mysql_optionsv(mysql_, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
    // Every host, also "localhost", is reached over TCP on the given port.
    mysql_optionsv(mysql_, MYSQL_OPT_PROTOCOL, &protocol);
    mysql_optionsv(mysql_, MYSQL_OPT_LOCAL_INFILE, &localInfile);
    mysql_optionsv(mysql_, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    LocalInfileGuard::install(mysql_, this);
    if (!mysql_real_connect(mysql_, host.c_str(), user.c_str(), password.c_str(),
                            database.empty() ? nullptr : database.c_str(), port, nullptr,
                            CLIENT_MULTI_RESULTS | CLIENT_LOCAL_FILES)) {
        error_.set(static_cast<int>(mysql_errno(mysql_)), mysql_error(mysql_));
        mysql_close(mysql_);
        mysql_ = nullptr;
        throw DbException(error_.number(), error_.description());
    }
}

void DbConnection::close() {
    std::lock_guard<std::mutex> lock(statementLock_);
    if (mysql_) mysql_close(mysql_);
    mysql_ = nullptr;
}

void DbConnection::fail() {
    int number = mysql_ ? static_cast<int>(mysql_errno(mysql_)) : kErrorNotConnected;
    std::string description = mysql_ ? mysql_error(mysql_) : "Not connected to a MySQL server";
    if (localFileErrorNumber_ != 0) {
        // The connector may leave the number at 0, and the text empty, when the
        // local-infile handler refuses a file.
        number = localFileErrorNumber_;
        description = localFileError_;
    }
    if (number == 0) number = 2000;
    if (description.empty()) description = "Unknown MySQL error";
    error_.set(number, description);
    throw DbException(number, description);
}

void DbConnection::sendQuery(std::string_view statement) {
    error_.clear();
    localFileErrorNumber_ = 0;
    localFileError_.clear();
    if (!mysql_) fail();
    allowedLocalFile_ = localInfileName(statement);
    int status = mysql_real_query(mysql_, statement.data(), statement.size());
    allowedLocalFile_.reset();
    if (status != 0) fail();
}

// Reads every result of the statement just sent; keeps the first result set's names
// and rows when asked, and the affected rows of the first result.
static void readResults(DbConnection& connection, std::vector<std::string>* names,
                        std::vector<std::vector<std::optional<std::string>>>* rows) {
    MYSQL* mysql = connection.handle();
    bool first = true;
    for (;;) {
        MYSQL_RES* result = mysql_store_result(mysql);
        if (!result && mysql_field_count(mysql) != 0) connection.fail();
        if (first) {
            my_ulonglong affected = mysql_affected_rows(mysql);
            connection.setAffectedRows(affected == static_cast<my_ulonglong>(-1) ? -1 : static_cast<long long>(affected));
            connection.setWarningCount(mysql_warning_count(mysql));
        }
        if (result && first && names && rows) {
            unsigned count = mysql_num_fields(result);
            MYSQL_FIELD* fields = mysql_fetch_fields(result);
            for (unsigned i = 0; i < count; ++i) names->emplace_back(fields[i].name, fields[i].name_length);
            while (MYSQL_ROW row = mysql_fetch_row(result)) {
                unsigned long* lengths = mysql_fetch_lengths(result);
                auto& cells = rows->emplace_back();
                cells.reserve(count);
                for (unsigned i = 0; i < count; ++i) cells.push_back(cellValue(row, lengths, i));
            }
        }
        if (result) mysql_free_result(result);
        first = false;
        int more = mysql_next_result(mysql);
        if (more < 0) return;
        if (more > 0) connection.fail();
    }
}

void DbConnection::execute(std::string_view statement, long long* affectedRows) {
    std::lock_guard<std::mutex> lock(statementLock_);
    sendQuery(statement);
    readResults(*this, nullptr, nullptr);
    if (affectedRows) *affectedRows = affectedRows_;
}

std::string DbConnection::quote(std::string_view value) const {
    std::string escaped(value.size() * 2 + 1, '\0');
    unsigned long n = mysql_
        ? mysql_real_escape_string(mysql_, escaped.data(), value.data(), value.size())
        : mysql_escape_string(escaped.data(), value.data(), value.size());
    escaped.resize(n);
    return "'" + escaped + "'";
}

std::string DbConnection::quoteName(std::string_view name) {
    std::string quoted = "`";
    for (char c : name) {
        if (c == '`') quoted += '`';
        quoted += c;
    }
    return quoted + "`";
}

DbRecordset::~DbRecordset() { close(); }

void DbRecordset::open(std::string_view statement, DbConnection* connection) {
    close();
    DbConnection* target = connection ? connection : g_sessionConnection;
    if (!target) throw DbException(kErrorNotConnected, "Not connected to a MySQL server");
    connection_ = target;
    std::lock_guard<std::mutex> lock(target->statementLock());
    try {
        target->sendQuery(statement);
        readResults(*target, &names_, &rows_);
    } catch (const DbException&) {
        close();
        throw;
    }
    open_ = true;
}

void DbRecordset::close() {
    open_ = false;
    names_.clear();
    rows_.clear();
    current_ = 0;
}

int DbRecordset::affectedRows() const {
    return connection_ ? static_cast<int>(connection_->affectedRows()) : 0;
}

DbField DbRecordset::field(int position) const {
    if (eof()) throw std::out_of_range("No current record");
    if (position < 0 || position >= fieldCount()) {
        throw std::out_of_range("No field at position " + std::to_string(position));
    }
    return DbField(names_[position], rows_[current_][position]);
}

DbField DbRecordset::field(std::string_view name) const {
    auto sameName = [name](const std::string& candidate) {
        return std::equal(candidate.begin(), candidate.end(), name.begin(), name.end(), [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        });
    };
    auto it = std::find_if(names_.begin(), names_.end(), sameName);
    if (it == names_.end()) throw std::out_of_range("No field named " + std::string(name));
    return field(static_cast<int>(it - names_.begin()));
}

void DbRecordset::setSessionConnection(DbConnection* connection) { g_sessionConnection = connection; }

DbConnection* DbRecordset::sessionConnection() { return g_sessionConnection; }

}  // namespace tevra
