#pragma once
// The data side of "Export Data": chosen columns of one table, every row, written into
// a text file of the workstation in fixed-width columns or as comma-separated values.
// Rows are read from the server one by one as they arrive, so a table of any size
// exports in the same little memory.

#include "core/run_view.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tevra {

class DbConnection;

// Csv: what the server's SELECT ... INTO OUTFILE writes with FIELDS TERMINATED BY ','
// LINES TERMINATED BY '\r\n' (NULL as \N, special characters after a backslash),
// which LOAD DATA and `tevra import` read back. QuotedCsv: RFC 4180 for spreadsheets,
// values in double quotes where needed and NULL as the bare word NULL.
enum class ExportFormat { FixedWidth, Csv, QuotedCsv };
enum class Alignment { Left, Right };

// The place of one column in a fixed-width line.
struct ColumnLayout {
    std::size_t width = 10;
    Alignment alignment = Alignment::Left;
    // A datetime or timestamp in ten characters keeps its date: that cut is intended.
    bool keepsDateOnly = false;
    // A time(N) keeps the time without its fraction, as a plain time column shows it.
    bool dropsFraction = false;

    bool operator==(const ColumnLayout&) const = default;
};

// The layout of a column from its type text as "desc" writes it: no "(" gives 10, left;
// otherwise the number in the parentheses, left for the char types and right for the
// rest ("int(6) unsigned" gives 6, right). Types whose parentheses hold no single
// number get the width their longest value needs: decimal(10,2) 12 (sign and point),
// enum the longest member, set all members with their commas; those texts go left.
// datetime(N), timestamp(N) and time(N) are laid out as their plain types, the time
// without the fraction.
ColumnLayout columnLayout(std::string_view type);

struct DataExport {
    std::string path;  // the output file, created or replaced; "c:\..." leads into the work folder
    std::string database;
    std::string table;
    std::vector<std::string> columns;  // in the file's order
    ExportFormat format = ExportFormat::FixedWidth;
};

// The export's face: the progress bar 0 to 100 (setProgress), and stopRequested,
// asked after every record (true ends the export there, the file closed and kept).
class ExportView : public RunView {
public:
    // Asked once the export has stopped: false drops the short file, and a previous
    // file at the path stays as it was.
    virtual bool keepStoppedFile() { return true; }
};

// Values a fixed-width column had to cut, and the first line that lost characters.
struct ColumnCut {
    std::string column;
    long long values = 0;
    long long firstRow = 0;  // 1 for the file's first line
};

// How an export ended: Completed with every row, Cancelled by a stop (the file holds
// the records written so far, when kept), Failed with its text when a face turns a
// failure into the result it shows.
struct ExportResult {
    RunOutcome outcome;
    long long records = 0;        // lines written
    std::vector<ColumnCut> cuts;  // columns that cut at least one value, in file order
};

// "select `c1`,`c2` from `db`.`table`": every name a quoted identifier.
std::string exportStatement(const DataExport& request);
// The fixed-width layout of the request's columns from the table's description.
// Throws std::invalid_argument naming a column the table does not have, DbException.
std::vector<ColumnLayout> exportLayout(DbConnection& connection, const DataExport& request);

// Writes the file. Throws std::invalid_argument for an empty path or no column,
// DbException when the server refuses, std::runtime_error when the file cannot be
// created or written (a full disk). A failed export leaves no file behind; a stopped
// one keeps the lines written so far.
ExportResult exportData(DbConnection& connection, const DataExport& request, ExportView& view);

// The rows between two steps of the progress bar: a hundredth of the total, rounded
// half to even; 0 (the bar stays put until the end) below 50 rows.
long long progressStep(long long total);

// The output path as the window shows it: a name without a drive (no ":\") gets "C:\"
// in front, so that it lands in the work folder. A path of this machine ("/...") stays.
std::string exportPathText(const std::string& text);

// "N Records Exported".
std::string exportedMessage(long long records);
// One line per column that cut values: "N Values Cut to the Column Width (first:
// column C, row R)".
std::vector<std::string> cutMessages(const ExportResult& result);

}  // namespace tevra
