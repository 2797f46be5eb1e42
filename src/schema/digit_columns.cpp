#include "schema/digit_columns.h"

#include "schema/table_engines.h"
#include "session/db.h"
#include "session/raw_table_lock.h"

#include <memory>

namespace tevra::schema {
namespace {

struct FoundTable {
    OldLayoutTable old;
    std::string database;
    std::string name;
    std::string engine;
};

constexpr const char* kHomeDigitTables[] = {"exg",     "levels",   "cug",   "filter", "filter0",
                                            "service", "uniqueid", "wlloi", "ff"};

// The columns of the digit tables that are in another character set, one row a table.
std::string oldLayoutColumns() {
    std::string home;
    for (const char* table : kHomeDigitTables) home += std::string(home.empty() ? "'" : ",'") + table + "'";
    return "select c.table_schema,c.table_name,group_concat(c.column_name order by c.ordinal_position),"
           "group_concat(distinct c.character_set_name),coalesce(max(t.engine),'') from information_schema.columns c "
           "join information_schema.tables t on t.table_schema=c.table_schema and t.table_name=c.table_name "
           "where t.table_type='BASE TABLE' and c.character_set_name is not null and c.character_set_name<>'ascii' "
           "and ((c.table_schema='raw' and c.table_name='raw') or (c.table_schema='cdrhome' and c.table_name in (" +
           home +
           ")) or (c.table_schema='cdr' and t.table_comment='CDR')) "
           "group by c.table_schema,c.table_name order by c.table_schema desc,c.table_name";
}

std::vector<FoundTable> findTables(DbConnection& connection) {
    DbRecordset found;
    found.open(oldLayoutColumns(), &connection);
    std::vector<FoundTable> tables;
    for (; !found.eof(); found.moveNext()) {
        FoundTable table;
        table.database = found.field(0).text();
        table.name = found.field(1).text();
        table.old = {table.database + "." + table.name, found.field(2).text(), found.field(3).text()};
        table.engine = found.field(4).text();
        tables.push_back(table);
    }
    return tables;
}

// The first value outside ascii in the table's text columns, as "the value 'X' of
// column is not ascii": converting it would leave '?' in its place. Empty when there
// is none.
std::string valueOutsideAscii(DbConnection& connection, const std::string& qualified,
                              const std::vector<std::string>& columns) {
    std::string select, where;
    for (const std::string& column : columns) {
        const std::string name = DbConnection::quoteName(column);
        const std::string outside = "cast(" + name + " as binary)<>cast(convert(" + name + " using ascii) as binary)";
        select += (select.empty() ? "" : ",") + name + "," + outside;
        where += (where.empty() ? "" : " or ") + outside;
    }
    DbRecordset found;
    found.open("select " + select + " from " + qualified + " where " + where + " limit 1", &connection);
    if (found.eof()) return {};
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (found.field(static_cast<int>(2 * i + 1)).text() == "1")
            return "the value '" + found.field(static_cast<int>(2 * i)).text() + "' of " + columns[i] + " is not ascii";
    }
    return {};
}

// The named locks of the work that writes the tables, so that no import, run or update
// builds a table beside one in the old layout while they are converted.
struct WriterLock {
    const char* name;
    const char* busyText;
};
constexpr WriterLock kWriterLocks[] = {
    {kRawLockName, "raw.raw is being written"},
    {kFilterLockName, "cdrhome.filter is being updated"},
    {kCugLockName, "cdrhome.cug is being updated"},
};

}  // namespace

bool isDigitTable(const std::string& table) {
    if (table == "raw.raw") return true;
    for (const char* name : kHomeDigitTables) {
        if (table == std::string("cdrhome.") + name) return true;
    }
    return false;
}

std::string valueOutsideAscii(DbConnection& connection, const std::string& database, const std::string& table) {
    DbRecordset columns;
    columns.open("select column_name from information_schema.columns where table_schema=" + connection.quote(database) +
                     " and table_name=" + connection.quote(table) +
                     " and character_set_name is not null order by ordinal_position",
                 &connection);
    std::vector<std::string> names;
    for (; !columns.eof(); columns.moveNext()) names.push_back(columns.field(0).text());
    if (names.empty()) return {};
    return valueOutsideAscii(connection, DbConnection::quoteName(database) + "." + DbConnection::quoteName(table),
                             names);
}

std::vector<OldLayoutTable> findOldLayoutTables(DbConnection& connection) {
    std::vector<OldLayoutTable> tables;
    for (const FoundTable& table : findTables(connection)) tables.push_back(table.old);
    return tables;
}

std::string oldLayoutText(const OldLayoutTable& table) {
    return "Old Character Set: " + table.columns + " in " + table.charsets + ", not ascii; tevra setup converts them";
}

// The tables are converted all together or not at all: a month's table in ascii
// joined with CUG members still in utf8mb4 is marked by reading the whole month with a
// probe of the members per call, ten times slower than through the month's index.
LayoutConversion convertOldLayoutTables(DbConnection& connection) {
    LayoutConversion result;
    const std::vector<FoundTable> tables = findTables(connection);
    if (tables.empty()) return result;
    std::vector<std::unique_ptr<NamedLock>> locks;
    try {
        for (const WriterLock& lock : kWriterLocks)
            locks.push_back(std::make_unique<NamedLock>(connection, lock.name, lock.busyText));
    } catch (const TableBusy& busy) {
        result.refused.emplace_back(busy.what());
        return result;
    }
    for (const FoundTable& table : tables) {
        const std::string reason =
            isLocalEngine(table.engine)
                ? valueOutsideAscii(connection, table.database, table.name)
                : "on the storage engine " + table.engine + ", whose rows are not in this server's own files";
        if (!reason.empty()) result.refused.push_back(table.old.table + ": " + reason);
    }
    if (!result.refused.empty()) return result;
    for (const FoundTable& table : tables) {
        try {
            connection.execute("alter table " + DbConnection::quoteName(table.database) + "." +
                               DbConnection::quoteName(table.name) + " convert to character set ascii");
            result.converted.push_back(table.old.table);
        } catch (const DbException& failure) {
            result.failed.push_back(table.old.table + ": " + failure.what());
        }
    }
    return result;
}

}  // namespace tevra::schema
