/*
 * Checks the storage engines of a run's tables with one query to information_schema. The names are
 * split at the dot and quoted into two lists, and the rows that come back are matched against the
 * full names again. The first table on another engine ends the check with an exception.
 */
#include "schema/table_engines.h"

#include "session/db.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace tevra {

namespace {

std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

}  // namespace

bool isLocalEngine(const std::string& engine) {
    const std::string name = upper(engine);
    return name == "MYISAM" || name == "ARIA" || name == "INNODB" || name == "MEMORY";
}

void requireLocalEngines(DbConnection& connection, const std::vector<std::string>& tables) {
    std::set<std::string> wanted;
    std::string schemas, names;
    for (const std::string& table : tables) {
        const std::size_t dot = table.find('.');
        // A name without a dot, or one already collected, adds nothing to the lists.
        if (dot == std::string::npos || !wanted.insert(table).second) continue;
        schemas += std::string(schemas.empty() ? "" : ",") + connection.quote(table.substr(0, dot));
        names += std::string(names.empty() ? "" : ",") + connection.quote(table.substr(dot + 1));
    }
    // An empty "in ()" would be a syntax error on the server.
    if (wanted.empty()) return;
    // Plain lists of names let the server open only the tables asked for.
    DbRecordset found;
    // A view has no engine, so coalesce yields its table type, which isLocalEngine turns down.
    found.open(
        "select table_schema,table_name,coalesce(engine,table_type) from information_schema.tables"
        " where table_schema in (" +
            schemas + ") and table_name in (" + names + ") order by table_schema,table_name",
        &connection);
    for (; !found.eof(); found.moveNext()) {
        const std::string table = found.field(0).text() + "." + found.field(1).text();
        const std::string engine = found.field(2).text();
        // The two lists match crosswise: for a.x and b.y the server may also return a.y, which
        // `wanted` drops here.
        if (!wanted.count(table) || isLocalEngine(engine)) continue;
        throw NonLocalEngine("The table " + table + " is on the storage engine " + engine +
                             ", which does not keep its rows in this server's own files. Tevra copies, swaps and "
                             "clears only tables on MyISAM, Aria, InnoDB or MEMORY. Nothing was changed.");
    }
}

}  // namespace tevra
