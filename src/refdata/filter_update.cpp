#include "refdata/filter_update.h"

#include "core/text.h"
#include "platform/whole_file.h"
#include "schema/table_engines.h"
#include "session/raw_table_lock.h"
#include "session/statement_mode.h"
#include "session/try_execute.h"

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace tevra {
namespace {

// What differs between the two filters.
struct FilterLayout {
    const char* table;     // in cdrhome
    const char* columns;   // as inserted and dumped
    const char* workFile;  // in the work folder
    const char* dumpFile;
    const char* noDataLine;
    const char* truncatedLine;
    const char* secondValue;   // what a number may not have two of
    std::size_t shortestLine;  // a shorter line cannot hold what the layout takes
};

constexpr FilterLayout kGeneral{"filter",
                                "exg,dn,cyc",
                                "filter.csv",
                                "filter_old.csv",
                                "Filter Table has No Data. Nothing To Dump",
                                "Filter Table Truncated",
                                "cycles",
                                34};
constexpr FilterLayout kSpecial{"filter0",
                                "exg,dn",
                                "filter0.csv",
                                "filter0_old.csv",
                                "filter0 Table has No Data. Nothing To Dump",
                                "filter0 Table Truncated",
                                "exchanges",
                                7};

const FilterLayout& layoutOf(FilterType type) { return type == FilterType::General ? kGeneral : kSpecial; }

constexpr std::string_view kDropFilterx = "drop table cdrhome.filterx";
// Every number that begins with 2 is a local number: its exchange's area code goes
// before it.
constexpr std::string_view kAddAreaCodes =
    "update cdrhome.filterx a, cdrhome.exg b set a.dn=concat(b.lac,a.dn) where a.exg=b.exg and a.dn like '2%'";
// Input code B is the monthly cycle and C the bimonthly one; in this order, so that a
// B made from C is not turned into M.
constexpr std::string_view kCycleToMonthly = "update cdrhome.filter_new set cyc='M' where cyc='B'";
constexpr std::string_view kCycleToBimonthly = "update cdrhome.filter_new set cyc='B' where cyc='C'";
constexpr std::string_view kDropStaging = "drop table if exists cdrhome.filter_new";
constexpr std::string_view kDropReplaced = "drop table if exists cdrhome.filter_replaced";
constexpr int kDuplicateKey = 1062;

std::string_view mid(std::string_view line, std::size_t position, std::size_t length) {
    if (position > line.size()) return {};
    return line.substr(position - 1, length);
}

// LOAD DATA reads a backslash as an escape and a comma as the end of a field; both
// are escaped so that every value arrives as written.
std::string workField(std::string_view value) {
    std::string field;
    for (char c : value) {
        if (c == '\\' || c == ',') field += '\\';
        field += c;
    }
    return field;
}

struct RunFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A line of either layout is a few dozen characters; a longer one is no filter line,
// and a file without line ends (a device that never ends) is not read on and on.
constexpr std::size_t kLongestLine = 256;

enum class LineRead { Line, TooLong, End };

// The next line of the file without its end: CR LF, LF and CR alone each end a line,
// as the files of other systems end them. A line longer than kLongestLine is not read
// further.
LineRead readLine(std::istream& in, std::string& line) {
    line.clear();
    std::streambuf& buffer = *in.rdbuf();
    bool any = false;
    for (int c; (c = buffer.sbumpc()) != std::char_traits<char>::eof();) {
        any = true;
        if (c == '\n') return LineRead::Line;
        if (c == '\r') {
            if (buffer.sgetc() == '\n') buffer.sbumpc();
            return LineRead::Line;
        }
        if (line.size() == kLongestLine) return LineRead::TooLong;
        line += static_cast<char>(c);
    }
    return any ? LineRead::Line : LineRead::End;
}

class FilterRun {
public:
    FilterRun(DbConnection& home, const FilterUpdateRequest& request, FilterUpdateView& view)
        : home_(home), request_(request), view_(view), layout_(layoutOf(request.type)),
          workPath_(request.workFolder / layout_.workFile), dumpPath_(request.workFolder / layout_.dumpFile) {}

    void run() {
        requireLocalEngines(home_, {table(), "cdrhome.exg"});
        writeWorkFile();
        dumpOldRows();
        stageNewRows();
        requireNewRows();
        putInPlace();
    }

    void dropWorkTables() {
        for (std::string_view statement : {std::string_view("drop table if exists cdrhome.filterx"), kDropStaging}) {
            try {
                home_.execute(statement);
            } catch (const DbException&) {
                // The connection itself may be what failed; the next run drops them first.
            }
        }
    }

    const std::filesystem::path& workPath() const { return workPath_; }
    const FilterLayout& layout() const { return layout_; }

private:
    std::string table() const { return std::string("cdrhome.") + layout_.table; }

    void writeWorkFile() {
        std::ifstream in(request_.inputFile, std::ios::binary);
        if (!in) throw RunFailure("Cannot open the filter file " + request_.inputFile);
        // Writing the work file would empty the input before it is read, and the dump
        // would overwrite it.
        for (const std::filesystem::path& written : {workPath_, dumpPath_}) {
            std::error_code error;
            if (std::filesystem::equivalent(request_.inputFile, written, error)) {
                throw RunFailure("The filter file " + request_.inputFile +
                                 " is a file the update writes itself; copy it under another name and choose that");
            }
        }
        // The work file, like the dump, holds subscriber numbers: it is written whole
        // (WholeFile) and readable by its owner only.
        std::string out;
        view_.clearProgress();
        view_.addProgressLine(request_.type == FilterType::General ? "Extracting Data"
                                                                   : "Writing " + workPath_.string() + " File");
        long long written = 0, lineNumber = 0, shortLines = 0, firstShort = 0;
        std::string line;
        bool anyLine = false;
        for (LineRead read; (read = readLine(in, line)) != LineRead::End;) {
            anyLine = true;
            if (++lineNumber > request_.mostLines) {
                throw RunFailure(request_.inputFile + " holds more than " + std::to_string(request_.mostLines) +
                                 " lines, the most a filter file may hold: the rest of the file was not read.");
            }
            if (read == LineRead::TooLong) {
                throw RunFailure("Line " + std::to_string(lineNumber) + " of " + request_.inputFile +
                                 " is longer than " + std::to_string(kLongestLine) +
                                 " characters, more than a line of the filter layout holds: it is no filter file, "
                                 "or its lines end in a way not known here. The rest of the file was not read.");
            }
            if (line.empty()) continue;
            requireAscii(line, lineNumber);
            if (line.size() < layout_.shortestLine) {
                if (shortLines++ == 0) firstShort = lineNumber;
                continue;
            }
            if (std::optional<std::string> fields = filterWorkLine(line, request_.type)) {
                out += *fields;
                out += "\r\n";
                sourceLines_.push_back(lineNumber);
                ++written;
            }
        }
        if (!anyLine) throw RunFailure("The filter file " + request_.inputFile + " is empty");
        writeFilterFile(workPath_, out, "work file");
        if (shortLines > 0) {
            view_.addProgressLine(std::to_string(shortLines) + " Lines Shorter Than " +
                                  std::to_string(layout_.shortestLine) + " Characters Skipped, the First at Line " +
                                  std::to_string(firstShort));
        }
        view_.addProgressLine(std::to_string(written) + " Records Written");
        // A file of another layout would leave the filter empty for the month's marking.
        if (written == 0) {
            throw RunFailure("No line of " + request_.inputFile + " fits the " +
                             (request_.type == FilterType::General ? "General" : "Special") + " filter layout");
        }
    }

    static void writeFilterFile(const std::filesystem::path& path, const std::string& text, const char* kind) {
        try {
            writeWholeFile(path, text, FileAccess::OwnerOnly);
        } catch (const FileWriteError& failure) {
            throw RunFailure(std::string("Cannot write the ") + kind + " " + path.string() + ": " + failure.reason());
        }
    }

    void requireAscii(const std::string& line, long long lineNumber) const {
        const std::size_t at = firstNonAscii(line);
        if (at == std::string::npos) return;
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%02X", static_cast<unsigned char>(line[at]));
        throw RunFailure("Line " + std::to_string(lineNumber) + " of " + request_.inputFile + " holds the byte " + hex +
                         " at position " + std::to_string(at + 1) +
                         ", which is not ASCII; the positions of its fields cannot be trusted");
    }

    void dumpOldRows() {
        DbRecordset rs;
        rs.open("select * from " + table(), &home_);
        if (rs.recordCount() == 0) {
            view_.addProgressLine(layout_.noDataLine);
            return;
        }
        std::string dump;
        view_.addProgressLine("Dumping Old Data to " + dumpPath_.string());
        const bool withCycle = request_.type == FilterType::General;
        for (; !rs.eof(); rs.moveNext()) {
            dump += rs.field("exg").text() + ',' + rs.field("dn").text();
            if (withCycle) dump += ',' + rs.field("cyc").text();
            dump += "\r\n";
        }
        writeFilterFile(dumpPath_, dump, "dump file");
        view_.addProgressLine(std::to_string(rs.recordCount()) + " Records Dumped");
    }

    // The replacement is built beside the table, with its key, so that the old rows
    // stay in place until the new ones are all in.
    void stageNewRows() {
        home_.execute(kDropStaging);
        home_.execute("create table cdrhome.filter_new like " + table());
        view_.addProgressLine(layout_.truncatedLine);
        try {
            home_.execute(kDropFilterx);
        } catch (const DbException&) {
            // Usually not there.
        }
        home_.execute("create table cdrhome.filterx select * from " + table() + " where 0=1");
        load();
        try {
            home_.execute(kAddAreaCodes);
        } catch (const DbException& e) {
            throw RunFailure(std::string(e.what()) + " (putting the area codes before the numbers that begin with 2)");
        }
        view_.addProgressLine("Area Code Added ");
        long long inserted = 0;
        try {
            inserted = home_
                           .execute("insert into cdrhome.filter_new select distinct " + std::string(layout_.columns) +
                                    " from cdrhome.filterx")
                           .affectedRows;
        } catch (const DbException& e) {
            if (e.number() != kDuplicateKey) throw;
            throw RunFailure(duplicateMessage(e.what()));
        }
        view_.addProgressLine(std::to_string(inserted) + " Records inserted into " + layout_.table);
        if (request_.type == FilterType::General) {
            home_.execute(kCycleToMonthly);
            home_.execute(kCycleToBimonthly);
        }
    }

    void load() {
        const std::string statement =
            "LOAD DATA LOCAL INFILE " + home_.quote(workPath_.string()) +
            " INTO TABLE cdrhome.filterx FIELDS TERMINATED BY ',' LINES TERMINATED BY '\\r\\n'";
        try {
            home_.execute(statement);
        } catch (const DbException& e) {
            std::string message = e.what();
            std::size_t at = message.rfind(" at row ");
            if (at != std::string::npos) {
                std::size_t row = std::strtoul(message.c_str() + at + 8, nullptr, 10);
                if (row >= 1 && row <= sourceLines_.size()) {
                    message += " (line " + std::to_string(sourceLines_[row - 1]) + " of " + request_.inputFile + ")";
                }
            }
            throw RunFailure(message);
        }
    }

    std::string duplicateMessage(const std::string& serverText) const {
        std::size_t open = serverText.find('\'');
        std::size_t close = open == std::string::npos ? open : serverText.find('\'', open + 1);
        std::string number = close == std::string::npos ? std::string() : serverText.substr(open + 1, close - open - 1);
        return "The number " + number + " is listed in " + request_.inputFile + " with two different " +
               layout_.secondValue + " (" + serverText + ")";
    }

    // Whatever went wrong on the way (a load that took no line, a work table emptied
    // by someone else), a file with lines for the filter never leaves it empty.
    void requireNewRows() {
        DbRecordset count;
        count.open("select count(*) from cdrhome.filter_new", &home_);
        if (count.field(0).toInt() > 0) return;
        throw RunFailure("The new " + std::string(layout_.table) + " holds no rows, though " +
                         std::to_string(sourceLines_.size()) + " lines of " + request_.inputFile + " fit its layout");
    }

    // The previous rows leave under cdrhome.filter_replaced, dropped at once: a kill
    // before the rename leaves the old table with cdrhome.filter_new beside it, one
    // after it leaves filter_replaced; the next update drops either before it begins.
    void putInPlace() {
        home_.execute(kDropReplaced);
        home_.execute("rename table " + table() + " to cdrhome.filter_replaced, cdrhome.filter_new to " + table());
        home_.execute(kDropReplaced);
        // The new table is in place; a work table left over is dropped by the next update.
        (void)tryExecute(home_, kDropFilterx);
    }

    DbConnection& home_;
    const FilterUpdateRequest& request_;
    FilterUpdateView& view_;
    const FilterLayout& layout_;
    std::filesystem::path workPath_;
    std::filesystem::path dumpPath_;
    // The input line of each work-file line, to name it when the server refuses one.
    std::vector<long long> sourceLines_;
};

}  // namespace

std::optional<std::string> filterWorkLine(std::string_view line, FilterType type) {
    if (type == FilterType::General) {
        std::string_view cycle = mid(line, 34, 1);
        if (line.substr(0, 1) == "U" || (cycle != "B" && cycle != "C")) return std::nullopt;
        return workField(trimSpaces(mid(line, 19, 6))) + "," + workField(trimSpaces(mid(line, 25, 8))) + "," +
               std::string(cycle);
    }
    std::string_view number = mid(line, 7, 10);
    std::size_t firstDigit = number.find_first_not_of(' ');
    if (firstDigit == std::string_view::npos || number[firstDigit] != '2') return std::nullopt;
    return workField(trimSpaces(mid(line, 1, 6))) + "," + workField(trimSpaces(number));
}

RunOutcome updateFilter(DbConnection& home, const FilterUpdateRequest& request, FilterUpdateView& view) {
    if (request.inputFile.empty()) {
        view.showMessage(MessageIcon::Critical, "", kSelectInputFile);
        return {RunOutcome::Failed, kSelectInputFile};
    }
    // Refused before anything is written: the work tables and files are the running
    // update's.
    std::optional<NamedLock> lock;
    try {
        lock.emplace(home, kFilterLockName, "The filters are being updated");
    } catch (const std::exception& e) {
        view.showMessage(MessageIcon::None, "", e.what());
        view.addProgressLine(kFilterFailureLine);
        return {RunOutcome::Failed, e.what()};
    }
    StatementSqlMode sqlMode(home);
    FilterRun run(home, request, view);
    try {
        run.run();
    } catch (const std::exception& e) {
        run.dropWorkTables();
        RunOutcome failed{RunOutcome::Failed, std::string(e.what()) + "\nNothing was changed: cdrhome." +
                                                  run.layout().table + " keeps its previous rows."};
        view.showMessage(MessageIcon::None, "", failed.text());
        view.addProgressLine(kFilterFailureLine);
        return failed;
    }
    view.addProgressLine(kFilterSuccessLine);
    view.showMessage(MessageIcon::Information, "", kFilterUpdateSuccess);
    std::error_code ignored;
    std::filesystem::remove(run.workPath(), ignored);
    return {RunOutcome::Completed, kFilterUpdateSuccess};
}

}  // namespace tevra
