#pragma once
// The tables that hold the calls and the numbers they are matched against keep their
// text in the single-byte `ascii` character set: calling and called numbers, level
// codes, exchange ids, CUG ids and members, cycles. A month's index sorts those keys,
// every identification and marking compares them, and a dump writes them out; with one
// byte a character the server compares and copies them by their bytes, where `utf8mb4`
// goes through its four-byte collation (the month's build about a seventh faster, the
// index and the dumps a sixth to a fifth). Every such table is in the same character
// set, because a join between columns of two character sets compares each pair in
// the wider one and can turn a plan round (the month's whole table scanned with a
// probe of the CUG members per call, where the members should probe its index).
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

// What a conversion did: the tables converted, and for each one left as it was the
// reason ("cdrhome.exg: the value 'Gare Saint-Lazare' of exg is not ascii").
struct LayoutConversion {
    std::vector<std::string> converted;
    std::vector<std::string> refused;
};

// Converts each table findOldLayoutTables names with ALTER TABLE ... CONVERT TO
// CHARACTER SET ascii, which copies the rows over with their keys and table options.
// A table holding a value outside ascii is left as it is, and named with the value, so
// that nothing is changed into '?'. Running it again converts nothing. raw.raw and the
// month tables are converted under the named lock of raw.raw; when another
// connection holds it they are left for the next setup. Throws DbException when the
// tables cannot be listed.
LayoutConversion convertOldLayoutTables(DbConnection& connection);

}  // namespace schema
}  // namespace tevra
