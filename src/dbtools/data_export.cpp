#include "dbtools/data_export.h"

#include "core/rounding.h"
#include "core/text.h"
#include "platform/whole_file.h"
#include "platform/work_folder.h"
#include "session/cancel.h"
#include "session/db.h"
#include "session/statement_mode.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <stdexcept>

namespace tevra {

namespace {

// Values arrive as UTF-8; a column is so many characters wide, not bytes.
bool isContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

std::size_t characterCount(std::string_view text) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return !isContinuationByte(c); }));
}

// The first `count` characters of the text.
std::string_view firstCharacters(std::string_view text, std::size_t count) {
    std::size_t end = 0;
    for (std::size_t seen = 0; end < text.size(); ++end) {
        if (!isContinuationByte(text[end]) && seen++ == count) break;
    }
    return text.substr(0, end);
}

// The last `count` characters of the text.
std::string_view lastCharacters(std::string_view text, std::size_t count) {
    std::size_t start = text.size();
    for (std::size_t seen = 0; start > 0 && seen < count;) {
        --start;
        if (!isContinuationByte(text[start])) ++seen;
    }
    return text.substr(start);
}

std::optional<std::size_t> wholeNumber(std::string_view text) {
    if (text.empty() || text.size() > 9 || !allDigits(text)) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(std::stoul(std::string(text)));
}

// The members of an enum(...) or set(...) type text: 'a','b''s' gives a and b's.
std::vector<std::string> quotedMembers(std::string_view list) {
    std::vector<std::string> members;
    std::string member;
    bool inside = false;
    for (std::size_t i = 0; i < list.size(); ++i) {
        char c = list[i];
        if (!inside) {
            if (c == '\'') inside = true;
            continue;
        }
        if (c == '\'' && i + 1 < list.size() && list[i + 1] == '\'') {
            member += '\'';
            ++i;
        } else if (c == '\'') {
            members.push_back(member);
            member.clear();
            inside = false;
        } else {
            member += c;
        }
    }
    return members;
}

ColumnLayout memberLayout(std::string_view type, std::string_view list) {
    std::size_t longest = 0, all = 0;
    std::vector<std::string> members = quotedMembers(list);
    for (const std::string& member : members) {
        longest = std::max(longest, characterCount(member));
        all += characterCount(member);
    }
    if (type.substr(0, 4) == "set(")
        all += members.empty() ? 0 : members.size() - 1;
    else
        all = longest;
    return {std::max<std::size_t>(all, 1), Alignment::Left, false};
}

// decimal(10,2) holds -99999999.99: the digits, the point and the sign.
std::optional<ColumnLayout> precisionLayout(std::string_view type, std::string_view inside) {
    std::size_t comma = inside.find(',');
    if (comma == std::string_view::npos) return std::nullopt;
    std::optional<std::size_t> digits = wholeNumber(inside.substr(0, comma));
    std::optional<std::size_t> scale = wholeNumber(inside.substr(comma + 1));
    if (!digits || !scale) return std::nullopt;
    bool isUnsigned = type.find("unsigned") != std::string_view::npos;
    return ColumnLayout{*digits + (*scale > 0 ? 1 : 0) + (isUnsigned ? 0 : 1), Alignment::Right, false};
}

// The output file of one export, written beside its target (WholeFile) through a
// large buffer. It is made before the server sends the first row, so that a file that
// cannot be made is reported at once (a stream would otherwise be read to its end
// first). Until it is kept the previous export stays as it was: a failed or killed
// export leaves no half-written file that looks complete. A table's rows may be
// calls, so a new export is readable by its owner only.
class OutputFile {
public:
    explicit OutputFile(const std::filesystem::path& path) : file_(path, FileAccess::OwnerOnly) {}

    std::string& buffer() { return buffer_; }
    void flushWhenFull() {
        if (buffer_.size() >= kBufferSize) flush();
    }
    void keep() {
        flush();
        file_.commit();
    }

private:
    static constexpr std::size_t kBufferSize = 1 << 20;

    void flush() {
        file_.write(buffer_);
        buffer_.clear();
    }

    WholeFile file_;
    std::string buffer_;
};

// Writes the value into its column: left-aligned values keep their first characters,
// right-aligned ones their last digits. True when characters were lost.
bool appendFixed(std::string& line, std::string_view value, const ColumnLayout& layout) {
    std::size_t length = characterCount(value);
    bool cut = length > layout.width;
    if (cut) {
        value = layout.alignment == Alignment::Left ? firstCharacters(value, layout.width)
                                                    : lastCharacters(value, layout.width);
        length = layout.width;
    }
    std::size_t blanks = layout.width - length;
    if (layout.alignment == Alignment::Right) line.append(blanks, ' ');
    line.append(value);
    if (layout.alignment == Alignment::Left) line.append(blanks, ' ');
    line.append("   ");
    return cut && !layout.keepsDateOnly;
}

// One line: every field in its column, three blanks after each; the cuts are counted
// per column, with the first row that lost characters.
void appendFixedLine(std::string& line, const DbRecordset& rows, const std::vector<ColumnLayout>& layout,
                     std::vector<ColumnCut>& cuts, long long row) {
    for (std::size_t k = 0; k < layout.size(); ++k) {
        std::string value = rows.field(static_cast<int>(k)).text();
        if (layout[k].dropsFraction) value = value.substr(0, value.find('.'));
        if (appendFixed(line, value, layout[k]) && cuts[k].values++ == 0) {
            cuts[k].firstRow = row;
        }
    }
    line += "\r\n";
}

// The comma-separated line as the server's SELECT ... INTO OUTFILE with FIELDS TERMINATED
// BY ',' LINES TERMINATED BY '\r\n' writes it, so that its LOAD DATA reads every cell
// back: NULL as \N, and a backslash, a comma, CR and NUL after a backslash (NUL as
// \0). The server leaves a line feed bare, which its reader takes as data under CR LF
// lines; it is escaped here too, so that a reader of LF lines keeps the record whole.
// A value without these characters is written as it is.
void appendEscaped(std::string& line, std::string_view value) {
    static constexpr std::string_view kSpecial{"\\,\r\n\0", 5};
    if (value.find_first_of(kSpecial) == std::string_view::npos) {
        line.append(value);
        return;
    }
    for (char c : value) {
        if (kSpecial.find(c) != std::string_view::npos) line += '\\';
        line += c == '\0' ? '0' : c;
    }
}

// RFC 4180, as spreadsheets read it: a value holding a comma, a double quote, CR or LF
// goes in double quotes with its quotes doubled. NULL is the bare word NULL, and a text
// that is the word NULL is quoted, so that the server's LOAD DATA with OPTIONALLY
// ENCLOSED BY '"' ESCAPED BY '' tells the two apart; every other byte stays as it is.
void appendQuoted(std::string& line, std::string_view value) {
    if (value.find_first_of(",\"\r\n") == std::string_view::npos && value != "NULL") {
        line.append(value);
        return;
    }
    line += '"';
    for (char c : value) {
        if (c == '"') line += '"';
        line += c;
    }
    line += '"';
}

void appendCsvLine(std::string& line, const DbRecordset& rows, ExportFormat format) {
    for (int k = 0; k < rows.fieldCount(); ++k) {
        if (k > 0) line += ',';
        const std::optional<std::string>& value = rows.cell(k);
        const bool quoted = format == ExportFormat::QuotedCsv;
        if (!value)
            line += quoted ? "NULL" : "\\N";
        else if (quoted)
            appendQuoted(line, *value);
        else
            appendEscaped(line, *value);
    }
    line += "\r\n";
}

long long recordTotal(DbConnection& connection, const DataExport& request) {
    DbRecordset count;
    count.open("select count(*) from " + DbConnection::quoteName(request.database) + "." +
                   DbConnection::quoteName(request.table),
               &connection);
    long long total = count.eof() ? 0 : count.field(0).toInt();
    count.close();
    return total;
}

// Moves the bar by one every `step` records, as far as 100.
class ProgressCounter {
public:
    ProgressCounter(ExportView& view, long long total) : view_(view), step_(progressStep(total)) {}
    void recordWritten() {
        if (step_ == 0 || ++counter_ < step_) return;
        counter_ = 0;
        if (percent_ < 100) view_.setProgress(++percent_);
    }

private:
    ExportView& view_;
    long long step_;
    long long counter_ = 0;
    int percent_ = 0;
};

}  // namespace

ColumnLayout columnLayout(std::string_view type) {
    // datetime(6), timestamp(3), time(2): the digits of the fraction do not widen the
    // column, which keeps what the plain type keeps (the date, the time).
    for (std::string_view temporal : {"datetime(", "timestamp(", "time("}) {
        if (type.substr(0, temporal.size()) != temporal) continue;
        ColumnLayout plain = columnLayout(type.substr(0, temporal.size() - 1));
        plain.dropsFraction = temporal == "time(";
        return plain;
    }
    std::size_t open = type.find('(');
    if (open == std::string_view::npos) {
        bool withTime = type.substr(0, 8) == "datetime" || type.substr(0, 9) == "timestamp";
        return {10, Alignment::Left, withTime};
    }
    if (type.substr(0, 5) == "enum(" || type.substr(0, 4) == "set(") {
        return memberLayout(type, type.substr(open + 1, type.rfind(')') - open - 1));
    }
    std::size_t close = type.find(')', open);
    std::string_view inside =
        type.substr(open + 1, close == std::string_view::npos ? std::string_view::npos : close - open - 1);
    if (std::optional<std::size_t> width = wholeNumber(inside)) {
        bool isText = type.find("char") != std::string_view::npos;
        return {*width, isText ? Alignment::Left : Alignment::Right, false};
    }
    if (std::optional<ColumnLayout> numeric = precisionLayout(type, inside)) return *numeric;
    return {10, Alignment::Left, false};
}

std::string exportStatement(const DataExport& request) {
    std::string list;
    for (const std::string& column : request.columns)
        list += (list.empty() ? "" : ",") + DbConnection::quoteName(column);
    return "select " + list + " from " + DbConnection::quoteName(request.database) + "." +
           DbConnection::quoteName(request.table);
}

std::vector<ColumnLayout> exportLayout(DbConnection& connection, const DataExport& request) {
    DbRecordset description;
    description.open("desc " + DbConnection::quoteName(request.database) + "." + DbConnection::quoteName(request.table),
                     &connection);
    std::vector<std::pair<std::string, std::string>> types;
    for (; !description.eof(); description.moveNext()) {
        types.emplace_back(description.field("Field").text(), description.field("Type").text());
    }
    description.close();
    std::vector<ColumnLayout> layout;
    for (const std::string& column : request.columns) {
        auto found = std::find_if(types.begin(), types.end(), [&](const auto& row) { return row.first == column; });
        if (found == types.end()) {
            throw std::invalid_argument("Unknown column '" + column + "' in " + request.database + "." + request.table);
        }
        layout.push_back(columnLayout(found->second));
    }
    return layout;
}

ExportResult exportData(DbConnection& connection, const DataExport& request, ExportView& view) {
    if (request.path.empty()) throw std::invalid_argument("Please Select Output Text File");
    if (request.columns.empty()) throw std::invalid_argument("Please Select the Fields to Export");
    StatementSqlMode sqlMode(connection);
    bool fixed = request.format == ExportFormat::FixedWidth;
    std::vector<ColumnLayout> layout = fixed ? exportLayout(connection, request) : std::vector<ColumnLayout>();
    ProgressCounter progress(view, recordTotal(connection, request));
    const std::filesystem::path path = workPath(request.path);
    OutputFile file(path);
    DbRecordset rows;
    ExportResult result;
    result.outcome = RunOutcome::Completed;
    std::vector<ColumnCut> cuts(request.columns.size());
    try {
        rows.open(exportStatement(request), connection, DbFetch::Stream);
        for (; !rows.eof(); rows.moveNext()) {
            ++result.records;
            if (fixed)
                appendFixedLine(file.buffer(), rows, layout, cuts, result.records);
            else
                appendCsvLine(file.buffer(), rows, request.format);
            file.flushWhenFull();
            progress.recordWritten();
            if (view.stopRequested()) {
                result.outcome = RunOutcome::Cancelled;
                break;
            }
        }
    } catch (const DbException& failure) {
        // Stop also cancels the statement (the one cancel rule): the rows it had sent
        // are the export, as when the stop is seen between two records.
        if (!view.stopRequested() || !isCancelledStatement(failure)) throw;
        result.outcome = RunOutcome::Cancelled;
    }
    rows.close();
    if (result.outcome == RunOutcome::Completed || view.keepStoppedFile()) file.keep();
    view.setProgress(100);
    for (std::size_t k = 0; k < cuts.size(); ++k) {
        if (cuts[k].values == 0) continue;
        cuts[k].column = request.columns[k];
        result.cuts.push_back(cuts[k]);
    }
    return result;
}

long long progressStep(long long total) {
    return total <= 0 ? 0 : static_cast<long long>(roundedQuotient(static_cast<uint64_t>(total), 100));
}

std::string exportPathText(const std::string& text) {
    bool onDrive = text.find(":\\") != std::string::npos || text.find(":/") != std::string::npos;
    if (onDrive || text.empty() || text.front() == '/') return text;
    return "C:\\" + text;
}

std::string exportedMessage(long long records) { return std::to_string(records) + " Records Exported"; }

std::vector<std::string> cutMessages(const ExportResult& result) {
    std::vector<std::string> lines;
    for (const ColumnCut& cut : result.cuts) {
        lines.push_back(std::to_string(cut.values) + (cut.values == 1 ? " Value" : " Values") +
                        " Cut to the Column Width (first: column " + cut.column + ", row " +
                        std::to_string(cut.firstRow) + ")");
    }
    return lines;
}

}  // namespace tevra
