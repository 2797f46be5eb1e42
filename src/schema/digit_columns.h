#pragma once
// The tables that hold the calls and the numbers they are matched against keep their
// text in the single-byte `ascii` character set: calling and called numbers, level
// codes, exchange ids, CUG ids and members, cycles. A month's index sorts those keys,
// every identification and marking compares them, and a dump writes them out; with one
// byte a character the server compares and copies them by their bytes, where `utf8mb4`
// goes through its four-byte collation: on a month of two million calls the build takes
// a sixth less, the identification and the launch a third less. Every such table is in
// the same character set, because a join between columns of two character sets
// compares each pair in the wider one and can turn a plan round (the month's whole
// table scanned with a probe of the CUG members per call, where the members should
// probe its index).
// Tables that hold names and free text (settings, cdrlog, cdrusers) keep `utf8mb4`.
//
// Databases set up before carry these tables in `utf8mb4`; the first-time setup and
// the repair convert them in place, and the system tables check names those left.

#include <string>
#include <vector>

namespace tevra {

class DbConnection;

namespace schema {

// A table of the list below with text columns still in another character set.
struct OldLayoutTable {
    std::string table;     // "raw.raw"
    std::string columns;   // "calling_id,called_id,exg"
    std::string charsets;  // "utf8mb4"
};

// The tables whose text columns all hold digits and codes: raw.raw, the reference
// tables of cdrhome, and the month tables of cdr (those the launch made). Throws
// DbException.
std::vector<OldLayoutTable> findOldLayoutTables(DbConnection& connection);

// "Old Character Set: calling_id,called_id,exg in utf8mb4, not ascii; tevra setup
// converts them".
std::string oldLayoutText(const OldLayoutTable& table);

// Whether "database.table" is one of the system tables set up with ascii text: raw.raw
// and the reference tables of cdrhome.
bool isDigitTable(const std::string& table);

// The first value of the table's text columns outside ascii, as "the value 'X' of
// column is not ascii"; empty when there is none. Throws DbException.
std::string valueOutsideAscii(DbConnection& connection, const std::string& database, const std::string& table);

// The text before the reasons a conversion left the tables as they were.
inline constexpr const char* kLeftInOldLayout =
    "Tables of digits left in the old character set (they are converted all together): ";

// What a conversion did: the tables converted, and the reasons it left tables as they
// were ("cdrhome.exg: the value 'Gare Zoë' of exg is not ascii").
struct LayoutConversion {
    std::vector<std::string> converted;
    std::vector<std::string> refused;  // left as they were on purpose, with the reason
    std::vector<std::string> failed;   // the server refused the conversion: table and its error
};

// Converts the tables findOldLayoutTables names with ALTER TABLE ... CONVERT TO
// CHARACTER SET ascii, which copies the rows over with their keys and table options,
// all of them or none: a table holding a value outside ascii (which would turn into
// '?') or on an engine that keeps its rows elsewhere leaves every table as it was, and
// is named with its reason; so does another connection holding the named lock of
// raw.raw, the filters or cug. Running it again converts nothing. Throws DbException
// when the tables cannot be listed or read.
LayoutConversion convertOldLayoutTables(DbConnection& connection);

}  // namespace schema
}  // namespace tevra
