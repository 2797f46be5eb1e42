// The MySQL client layer over MariaDB Connector/C.

#include "session/db.h"

#include "core/text.h"
#include "platform/file_handle.h"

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

// A workstation file on its way to the server, owned by its connection from the
// handler's start to its end (or to the connection's close, should the end never come).
struct LocalInfileTransfer {
    // Lets the static handler functions, which get only the transfer, reach the connection that
    // owns it.
    DbConnection* connection = nullptr;
    FileHandle file;
    std::string fileName;
    int errorNumber = 0;
    std::string message;
    // `pending` holds bytes read and not yet sent: those read before the load when the
    // file was handed over open, and with a line limit the lines read ahead, of which
    // only whole lines within the limit are sent; `checked` is where the line not yet
    // seen whole begins.
    std::size_t lineLimit = 0;
    // Offsets into this buffer are sent and checked. Until the end of the file sent does not pass
    // checked, so no part of an unfinished line leaves early.
    std::string pending;
    std::size_t sent = 0;
    std::size_t checked = 0;
    // The number of the line that begins at checked, counted from 1, for the message about a line
    // that is too long.
    long long lineNumber = 1;
    // Set when a read returns no bytes; from then on a last line without a line feed may be sent.
    bool atEnd = false;
};

// The connector's local-infile handler. It opens a workstation file only when the
// server asks for the very file the running statement names; a hostile or confused
// server asking for anything else is refused.
struct LocalInfileGuard {
    using Transfer = LocalInfileTransfer;

    // Called by the connector while mysql_real_query runs. The transfer is stored in state even
    // when the file is refused, so that error() can fetch the message from it.
    static int init(void** state, const char* fileName, void* userData) {
        DbConnection& connection = *static_cast<DbConnection*>(userData);
        connection.infileTransfer_ = std::make_unique<Transfer>();
        Transfer* transfer = connection.infileTransfer_.get();
        *state = transfer;
        transfer->connection = &connection;
        // The name must match exactly the one sendQuery took from the statement. Outside a running
        // statement no name is set and each request is refused.
        if (!connection.allowedLocalFile_ || *connection.allowedLocalFile_ != fileName) {
            return failTransfer(*transfer, kErrorLocalFileRefused,
                                std::string("The server asked for the workstation file '") + fileName +
                                    "', which the statement does not name; the request was refused");
        }
        // A file handed over open is used as it is, not opened again by name. Bytes already read
        // from it come along, or the load would lack its beginning.
        if (connection.handedFile_) {
            transfer->file = std::move(connection.handedFile_);
            transfer->pending = std::move(connection.handedReadAhead_);
        } else {
            transfer->file.reset(std::fopen(fileName, "rb"));
        }
        if (!transfer->file) {
            return failTransfer(*transfer, kErrorFileNotFound,
                                std::string("Cannot open the file '") + fileName + "': " + errorText(errno));
        }
        transfer->fileName = fileName;
        transfer->lineLimit = connection.localFileLineLimit_;
        return 0;
    }

    // Stores the failure twice: the transfer's copy answers error(), while the connection's copy
    // outlives end() and is what fail() reports. The returned 1 tells the connector that init
    // failed.
    static int failTransfer(Transfer& transfer, int number, std::string message) {
        transfer.errorNumber = number;
        transfer.message = message;
        transfer.connection->localFileErrorNumber_ = number;
        transfer.connection->localFileError_ = std::move(message);
        return 1;
    }

    // Checks the lines read ahead; false when one is longer than the limit.
    static bool checkLines(Transfer& transfer) {
        // With a limit of 5 and "abc", a line feed and "defghij" pending, the first line passes
        // and checked moves to 4. The 7 bytes left exceed 5, so the result is false with
        // lineNumber at 2.
        for (std::size_t end; (end = transfer.pending.find('\n', transfer.checked)) != std::string::npos;) {
            if (end - transfer.checked > transfer.lineLimit) return false;
            transfer.checked = end + 1;
            ++transfer.lineNumber;
        }
        // The unfinished line is measured too, so an overlong line is caught without reading on to
        // its line feed, and the buffer does not grow with it.
        return transfer.pending.size() - transfer.checked <= transfer.lineLimit;
    }

    // Returns the number of bytes put into buffer, 0 at the end of the file and -1 on failure.
    // Lines before an overlong one are still sent, and the error comes on the call that finds
    // nothing left to send.
    static int readLines(Transfer& transfer, char* buffer, unsigned int length) {
        bool withinLimit = checkLines(transfer);
        // Reads on only when no whole line is waiting. A line longer than one buffer is gathered
        // over several rounds: "abcd" and then "e", a line feed and "fg" give 6 bytes ready and 2
        // kept back.
        while (withinLimit && transfer.checked == transfer.sent && !transfer.atEnd) {
            // Drops the bytes already sent and moves checked back by as many, so both offsets keep
            // pointing at the same text.
            transfer.pending.erase(0, transfer.sent);
            transfer.checked -= transfer.sent;
            transfer.sent = 0;
            const std::size_t had = transfer.pending.size();
            transfer.pending.resize(had + length);
            std::size_t n = std::fread(transfer.pending.data() + had, 1, length, transfer.file.get());
            transfer.pending.resize(had + n);
            if (n == 0 && std::ferror(transfer.file.get())) {
                failTransfer(transfer, kErrorFileRead, std::string("Error reading the file: ") + std::strerror(errno));
                return -1;
            }
            transfer.atEnd = n == 0;
            withinLimit = checkLines(transfer);
        }
        // Whole lines go first; the last line without its LF goes at the end of the file.
        std::size_t ready =
            (transfer.atEnd && withinLimit ? transfer.pending.size() : transfer.checked) - transfer.sent;
        if (ready == 0 && !withinLimit) {
            failTransfer(transfer, kErrorLocalFileLineTooLong,
                         "Line " + std::to_string(transfer.lineNumber) + " of " + transfer.fileName +
                             " is longer than " + std::to_string(transfer.lineLimit) +
                             " bytes, the longest line the table can hold: the rest of the file was not read");
            return -1;
        }
        // The connector's buffer may be smaller than what is ready. The rest stays pending, and
        // the next call sends it before reading more.
        std::size_t n = std::min<std::size_t>(ready, length);
        std::memcpy(buffer, transfer.pending.data() + transfer.sent, n);
        transfer.sent += n;
        return static_cast<int>(n);
    }

    static int read(void* state, char* buffer, unsigned int length) {
        auto* transfer = static_cast<Transfer*>(state);
        if (transfer->lineLimit > 0) return readLines(*transfer, buffer, length);
        // Without a limit the bytes read ahead go out first, and then the file is read straight
        // into the connector's buffer.
        if (transfer->sent < transfer->pending.size()) {
            std::size_t n = std::min<std::size_t>(transfer->pending.size() - transfer->sent, length);
            std::copy_n(transfer->pending.data() + transfer->sent, n, buffer);
            transfer->sent += n;
            return static_cast<int>(n);
        }
        std::size_t n = std::fread(buffer, 1, length, transfer->file.get());
        // A count of 0 alone means the end of the file; only the stream's error flag tells a
        // failure from it.
        if (n == 0 && std::ferror(transfer->file.get())) {
            failTransfer(*transfer, kErrorFileRead, std::string("Error reading the file: ") + errorText(errno));
            return -1;
        }
        return static_cast<int>(n);
    }

    // Destroys the transfer, so state must not be used after this call.
    static void end(void* state) {
        auto* transfer = static_cast<Transfer*>(state);
        if (transfer) transfer->connection->infileTransfer_.reset();
    }

    static int error(void* state, char* buffer, unsigned int length) {
        auto* transfer = static_cast<Transfer*>(state);
        // A message longer than the connector's buffer is cut off, still with its terminating
        // zero.
        std::snprintf(buffer, length, "%s", transfer ? transfer->message.c_str() : "Local file refused");
        return transfer ? transfer->errorNumber : kErrorLocalFileRefused;
    }

    // The connector's own numbers for a missing and an unreadable file.
    static constexpr int kErrorFileNotFound = CR_FILE_NOT_FOUND;
    // The number callers see and the connector's own must stay equal; a difference stops the
    // build.
    static_assert(kErrorFileNotFound == kErrorLocalFileNotFound);
    static constexpr int kErrorFileRead = CR_FILE_READ;

    // The connector keeps the connection's address for the life of the handle, so the object must
    // not move or go away while the handle is open.
    static void install(MYSQL* mysql, DbConnection* connection) {
        mysql_set_local_infile_handler(mysql, init, read, end, error, connection);
    }
};

namespace {

void initLibrary() {
    static std::once_flag once;
    // mysql_library_init must not run in two threads at once, and connections may be created on
    // several threads; call_once lets one do it while the others wait.
    std::call_once(once, [] { mysql_library_init(0, nullptr, nullptr); });
}

std::optional<std::string> cellValue(const MYSQL_ROW row, const unsigned long* lengths, unsigned i) {
    // SQL NULL becomes an empty optional, which keeps it apart from an empty string. The explicit
    // length keeps zero bytes inside binary values.
    if (!row[i]) return std::nullopt;
    return std::string(row[i], lengths[i]);
}

}  // namespace

// Reads the leading integer and ignores the rest: " +42" gives 42 and "3.9" gives 3. NULL, text
// without a number and a value beyond long long all give 0.
long long DbField::toInt() const {
    if (!value_) return 0;
    const std::string& s = *value_;
    std::size_t start = 0;
    while (start < s.size() && std::isspace(static_cast<unsigned char>(s[start]))) ++start;
    // from_chars accepts a minus sign but no plus sign, so the plus is skipped here.
    if (start < s.size() && s[start] == '+') ++start;
    long long result = 0;
    std::from_chars(s.data() + start, s.data() + s.size(), result);
    return result;
}

DbConnection::DbConnection() { initLibrary(); }

DbConnection::~DbConnection() { close(); }

void DbConnection::connect(const std::string& host, const std::string& user, const std::string& password,
                           const std::string& database, unsigned port, const TlsOptions& tls) {
    // Makes the object reusable: an earlier session and its stream are ended before the new handle
    // exists.
    close();
    if (std::string problem = tlsOptionsProblem(tls); !problem.empty()) throw DbException(kErrorTls, problem);
    mysql_ = mysql_init(nullptr);
    if (!mysql_) throw DbException(2008, "MySQL client ran out of memory");
    unsigned int timeout = 10;
    unsigned int protocol = MYSQL_PROTOCOL_TCP;
    my_bool localInfile = 1;
    mysql_optionsv(mysql_, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
    // Every host, also "localhost", is reached over TCP on the given port.
    mysql_optionsv(mysql_, MYSQL_OPT_PROTOCOL, &protocol);
    // Without this option the client refuses LOAD DATA LOCAL. Which file may be read is then
    // decided in LocalInfileGuard::init.
    mysql_optionsv(mysql_, MYSQL_OPT_LOCAL_INFILE, &localInfile);
    mysql_optionsv(mysql_, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    applyTlsOptions(mysql_, tls);
    LocalInfileGuard::install(mysql_, this);
    // Multiple results are enabled because a procedure call returns more than one. Multiple
    // statements are not, so the server takes one statement in each query.
    if (!mysql_real_connect(mysql_, host.c_str(), user.c_str(), password.c_str(),
                            database.empty() ? nullptr : database.c_str(), port, nullptr,
                            CLIENT_MULTI_RESULTS | CLIENT_LOCAL_FILES)) {
        // Number and text are copied before mysql_close, since they live in the handle it frees.
        const int number = static_cast<int>(mysql_errno(mysql_));
        const std::string description =
            number == kErrorTls ? describeTlsFailure(mysql_error(mysql_), tls) : mysql_error(mysql_);
        mysql_close(mysql_);
        mysql_ = nullptr;
        throw DbException(number, description);
    }
    // Checked after the sign-in, when the session's TLS state is known. A refusal closes the
    // session, and connectionId_ stays 0.
    if (std::string refusal = tlsRefusal(mysql_, tls, host); !refusal.empty()) {
        mysql_close(mysql_);
        mysql_ = nullptr;
        throw DbException(kErrorTls, refusal);
    }
    // The server's id for this session, the one a KILL QUERY from another connection has to name.
    connectionId_ = mysql_thread_id(mysql_);
}

// Empty both without a connection and on a session that is not encrypted.
std::string DbConnection::tlsCipher() const {
    const char* cipher = mysql_ ? mysql_get_ssl_cipher(mysql_) : nullptr;
    return cipher ? cipher : "";
}

void DbConnection::connect(const SignIn& signIn) {
    // Selects no default database, so statements have to name their tables with the database.
    connect(signIn.host, signIn.user, signIn.password.text(), std::string(), signIn.port, signIn.tls);
}

void DbConnection::close() {
    // The stream goes first: its result still reads from the handle that mysql_close frees, and
    // the recordset must not keep a pointer to it.
    if (stream_) stream_->endStream();
    if (mysql_) mysql_close(mysql_);
    mysql_ = nullptr;
    connectionId_ = 0;
    // Covers a load for which the connector never called end(); otherwise the transfer is already
    // gone.
    infileTransfer_.reset();
}

// Does not return. An error noted by the local-infile handler takes precedence over the
// connector's own, because it names the file and the cause.
void DbConnection::fail() {
    int number = mysql_ ? static_cast<int>(mysql_errno(mysql_)) : kErrorNotConnected;
    std::string description = mysql_ ? mysql_error(mysql_) : "Not connected to a MySQL server";
    if (localFileErrorNumber_ != 0) {
        // The connector may leave the number at 0, and the text empty, when the
        // local-infile handler refuses a file.
        number = localFileErrorNumber_;
        description = localFileError_;
    }
    // Number 0 means no error to the client library, so a failure without a number is given the
    // general client error 2000.
    if (number == 0) number = 2000;
    if (description.empty()) description = "Unknown MySQL error";
    throw DbException(number, description);
}

void DbConnection::sendQuery(std::string_view statement) {
    // Cleared before anything can fail, or an old file error would be reported for this statement.
    localFileErrorNumber_ = 0;
    localFileError_.clear();
    if (!mysql_) fail();
    // While a stream is open its rows are still arriving on the connection, and the protocol takes
    // no new command until they are read.
    if (stream_) {
        throw DbException(CR_COMMANDS_OUT_OF_SYNC,
                          "A streaming result set is still reading rows on this connection; close it first");
    }
    // The permission holds just for the next call, during which the connector runs the whole file
    // transfer.
    allowedLocalFile_ = localInfileName(statement);
    int status = mysql_real_query(mysql_, statement.data(), statement.size());
    allowedLocalFile_.reset();
    // The line limit and the handed-over file apply to one statement. They are cleared before the
    // status is looked at, so a failed load does not pass them on to the next.
    localFileLineLimit_ = 0;
    handedFile_.reset();
    handedReadAhead_.clear();
    if (status != 0) fail();
}

namespace {

// The library returns the largest unsigned value when there is no count; it becomes -1 here. Call
// it before moving to a further result, which replaces these figures.
DbResult outcomeOf(MYSQL* mysql) {
    my_ulonglong affected = mysql_affected_rows(mysql);
    return {affected == static_cast<my_ulonglong>(-1) ? -1 : static_cast<long long>(affected),
            mysql_warning_count(mysql)};
}

std::vector<std::string> fieldNamesOf(MYSQL_RES* result) {
    std::vector<std::string> names;
    unsigned count = mysql_num_fields(result);
    MYSQL_FIELD* fields = mysql_fetch_fields(result);
    for (unsigned i = 0; i < count; ++i) names.emplace_back(fields[i].name, fields[i].name_length);
    return names;
}

// The binary character set's number: a string of it holds bytes, not text.
constexpr unsigned kBinaryCharset = 63;

std::vector<bool> binaryFieldsOf(MYSQL_RES* result) {
    std::vector<bool> binary;
    unsigned count = mysql_num_fields(result);
    MYSQL_FIELD* fields = mysql_fetch_fields(result);
    for (unsigned i = 0; i < count; ++i) {
        // The character set decides only for strings and blobs. Numbers and dates carry the binary
        // set as well, although their values arrive as readable text.
        switch (fields[i].type) {
        case MYSQL_TYPE_BIT:
        case MYSQL_TYPE_GEOMETRY:
            binary.push_back(true);
            break;
        case MYSQL_TYPE_STRING:
        case MYSQL_TYPE_VAR_STRING:
        case MYSQL_TYPE_VARCHAR:
        case MYSQL_TYPE_BLOB:
        case MYSQL_TYPE_TINY_BLOB:
        case MYSQL_TYPE_MEDIUM_BLOB:
        case MYSQL_TYPE_LONG_BLOB:
            binary.push_back(fields[i].charsetnr == kBinaryCharset);
            break;
        default:
            binary.push_back(false);
        }
    }
    return binary;
}

std::vector<std::optional<std::string>> rowOf(MYSQL_RES* result, MYSQL_ROW row) {
    unsigned count = mysql_num_fields(result);
    // The lengths belong to the row fetched last, so they are read before the next fetch.
    unsigned long* lengths = mysql_fetch_lengths(result);
    std::vector<std::optional<std::string>> cells;
    cells.reserve(count);
    for (unsigned i = 0; i < count; ++i) cells.push_back(cellValue(row, lengths, i));
    return cells;
}

}  // namespace

// Takes the first result and discards the others. Without names and rows, as execute calls it, the
// rows are read and dropped, which still leaves the connection ready for its next statement.
DbResult DbConnection::readResults(std::vector<std::string>* names,
                                   std::vector<std::vector<std::optional<std::string>>>* rows,
                                   std::vector<bool>* binary) {
    MYSQL_RES* result = mysql_store_result(mysql_);
    // No result is normal for an UPDATE. When the statement has columns, it means that fetching
    // the rows failed.
    if (!result && mysql_field_count(mysql_) != 0) fail();
    DbResult outcome = outcomeOf(mysql_);
    if (result && names && rows) {
        *names = fieldNamesOf(result);
        if (binary) *binary = binaryFieldsOf(result);
        while (MYSQL_ROW row = mysql_fetch_row(result)) rows->push_back(rowOf(result, row));
    }
    if (result) mysql_free_result(result);
    skipMoreResults();
    return outcome;
}

// Reads off what a procedure call sends after its first result. mysql_next_result gives 0 for
// another result, -1 for none and a positive number for an error, which can come from a later
// statement of the procedure.
void DbConnection::skipMoreResults() {
    for (;;) {
        int more = mysql_next_result(mysql_);
        if (more < 0) return;
        if (more > 0) fail();
        MYSQL_RES* result = mysql_store_result(mysql_);
        if (!result && mysql_field_count(mysql_) != 0) fail();
        if (result) mysql_free_result(result);
    }
}

DbResult DbConnection::execute(std::string_view statement) {
    sendQuery(statement);
    // A failure in any later result also throws, so a normal return means that all of them went
    // through.
    return readResults(nullptr, nullptr);
}

std::shared_ptr<DbConnection> openConnection(const SignIn& signIn) {
    auto connection = std::make_shared<DbConnection>();
    connection->connect(signIn);
    return connection;
}

std::string connectorVersion() { return mysql_get_client_info(); }

std::string DbConnection::quote(std::string_view value) const {
    // In the worst case each byte gets an escape before it, and one more byte is needed for the
    // terminating zero.
    std::string escaped(value.size() * 2 + 1, '\0');
    // The handle's version follows the connection's character set; without a connection the
    // general one has to do.
    unsigned long n = mysql_ ? mysql_real_escape_string(mysql_, escaped.data(), value.data(), value.size())
                             : mysql_escape_string(escaped.data(), value.data(), value.size());
    escaped.resize(n);
    return "'" + escaped + "'";
}

// Doubles a backtick inside the name so that it cannot end the quoting. The name is one
// identifier: a dot in it becomes part of the name, so quote database and table separately.
std::string DbConnection::quoteName(std::string_view name) {
    std::string quoted = "`";
    for (char c : name) {
        if (c == '`') quoted += '`';
        quoted += c;
    }
    return quoted + "`";
}

DbRecordset::~DbRecordset() { close(); }

// Fetches all rows at once, or with a stream one at a time while the connection stays busy. A
// failure leaves the recordset closed.
void DbRecordset::open(std::string_view statement, DbConnection* connection, DbFetch fetch) {
    close();
    DbConnection* target = connection ? connection : defaultConnection_;
    if (!target) throw DbException(kErrorNotConnected, "Not connected to a MySQL server");
    try {
        target->sendQuery(statement);
        if (fetch == DbFetch::All) {
            result_ = target->readResults(&names_, &rows_, &binary_);
        } else {
            MYSQL_RES* result = mysql_use_result(target->mysql_);
            if (!result && mysql_field_count(target->mysql_) != 0) target->fail();
            if (!result) {
                // No rows to stream (an UPDATE, a LOAD DATA): the outcome is known now.
                result_ = outcomeOf(target->mysql_);
                target->skipMoreResults();
            } else {
                names_ = fieldNamesOf(result);
                binary_ = binaryFieldsOf(result);
                stream_ = result;
                // Marks the connection as busy, which makes sendQuery refuse statements and lets
                // DbConnection::close end this stream.
                target->stream_ = this;
            }
        }
    } catch (const DbException&) {
        close();
        throw;
    }
    connection_ = target;
    fetch_ = fetch;
    open_ = true;
    if (!stream_) return;
    try {
        // Loads the first row at once, so a streamed recordset starts on its first record like a
        // stored one. It needs connection_, which is set just above.
        fetchStreamRow();
    } catch (const DbException&) {
        close();
        throw;
    }
}

void DbRecordset::fetchStreamRow() {
    current_ = 0;
    MYSQL* mysql = connection_->mysql_;
    if (MYSQL_ROW row = mysql_fetch_row(stream_)) {
        // The one row's texts are overwritten in place: a stream of millions of rows
        // reuses their memory instead of making each one anew.
        const unsigned count = mysql_num_fields(stream_);
        const unsigned long* lengths = mysql_fetch_lengths(stream_);
        rows_.resize(1);
        std::vector<std::optional<std::string>>& cells = rows_[0];
        cells.resize(count);
        for (unsigned i = 0; i < count; ++i) {
            if (!row[i])
                cells[i].reset();
            else if (cells[i])
                cells[i]->assign(row[i], lengths[i]);
            else
                cells[i].emplace(row[i], lengths[i]);
        }
        // The total of a stream is not known in advance, so the count grows with each row that
        // arrives.
        ++result_.affectedRows;
        return;
    }
    rows_.clear();
    // The end of the rows, or a failure while they arrived.
    const int number = static_cast<int>(mysql_errno(mysql));
    const std::string description = number != 0 ? mysql_error(mysql) : "";
    // Taken here because a later result would replace the warnings of this one.
    result_.warningCount = mysql_warning_count(mysql);
    // The result has to be freed before skipMoreResults asks for the next, and the error is saved
    // above because freeing works on the same handle.
    endStream();
    if (number != 0) throw DbException(number, description);
    connection_->skipMoreResults();
}

void DbRecordset::endStream() {
    if (!stream_) return;
    // For a stream left early this reads and discards the remaining rows, which can take long on a
    // large result.
    mysql_free_result(stream_);
    stream_ = nullptr;
    // Releases the connection only if it still names this recordset as its stream.
    if (connection_ && connection_->stream_ == this) connection_->stream_ = nullptr;
    rows_.clear();
    current_ = 0;
}

void DbRecordset::moveNext() {
    if (eof()) return;
    if (stream_) {
        // Replaces the row in place, so values referred to through cell() change with each step of
        // a stream.
        fetchStreamRow();
    } else {
        ++current_;
    }
}

void DbRecordset::close() {
    // A stream closed before its end: the further results of a procedure call would
    // otherwise keep the connection from its next statement.
    DbConnection* streamed = stream_ ? connection_ : nullptr;
    // A stream read to its end has no stream_ left, and its further results were already skipped
    // by fetchStreamRow.
    endStream();
    if (streamed) {
        try {
            streamed->skipMoreResults();
        } catch (const DbException&) {
            // A close cannot fail: a connection that the further results left unusable
            // fails its next statement, which reports it with its own number.
        }
    }
    open_ = false;
    connection_ = nullptr;
    fetch_ = DbFetch::All;
    result_ = DbResult();
    names_.clear();
    binary_.clear();
    rows_.clear();
    current_ = 0;
}

// A stream gives -1 even after its last row, because only the current row is kept.
int DbRecordset::recordCount() const { return fetch_ == DbFetch::Stream ? -1 : static_cast<int>(rows_.size()); }

DbField DbRecordset::field(int position) const {
    // cell() throws for a missing row or a position out of range, so it has to come before names_
    // is indexed.
    const std::optional<std::string>& value = cell(position);
    return DbField(names_[position], value);
}

// The reference points into rows_ and is valid until the recordset moves on in a stream, is closed
// or is opened again.
const std::optional<std::string>& DbRecordset::cell(int position) const {
    if (eof()) throw std::out_of_range("No current record");
    if (position < 0 || position >= fieldCount()) {
        throw std::out_of_range("No field at position " + std::to_string(position));
    }
    return rows_[current_][position];
}

DbField DbRecordset::field(std::string_view name) const {
    // When two columns share a name, as in a join, the first one is returned; the other can be
    // reached by position.
    auto it = std::find_if(names_.begin(), names_.end(),
                           [name](const std::string& candidate) { return sameNameIgnoringCase(candidate, name); });
    if (it == names_.end()) throw std::out_of_range("No field named " + std::string(name));
    return field(static_cast<int>(it - names_.begin()));
}

}  // namespace tevra
