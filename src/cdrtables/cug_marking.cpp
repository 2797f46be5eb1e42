#include "cdrtables/cug_marking.h"

#include "cdrtables/server_tuning.h"
#include "schema/unfinished_months.h"

namespace tevra {

namespace {

// The texts after "update cdr." + tableName, with "@" for the month's name in the
// work tables'. A call is a group call when its calling number is a member b (Business
// Groups: of category "O") and the called member c of the same group, from the same
// table, is dialled as its own number, with "0" or "95" in front, or as its last `len`
// digits. Part-period members count only for calls inside their membership, both days
// included.
constexpr const char* kBusinessGroupFull =
    " a, cdrhome.@_cug_bg_f b, cdrhome.@_cug_bg_f c set a.cug='BG',a.cugid=b.id where a.exg=b.exg and "
    "a.calling_id=b.member and b.cat='O' and b.id=c.id and (a.called_id=c.member or a.called_id= "
    "concat('0',c.member) or a.called_id=concat('95',c.member) or a.called_id=right(c.member,c.len))";
constexpr const char* kBusinessGroupPart =
    " a, cdrhome.@_cug_bg_p b, cdrhome.@_cug_bg_p c set a.cug='BG',a.cugid=b.id where a.exg=b.exg and "
    "a.calling_id=b.member and b.cat='O' and b.id=c.id and a.date>=b.added_date and a.date <=b.removed_date "
    "and (a.called_id=c.member or a.called_id= concat('0',c.member) or a.called_id=concat('95',c.member) or "
    "a.called_id=right(c.member,c.len))";
constexpr const char* kCentrexFull =
    " a, cdrhome.@_cug_cx_f b, cdrhome.@_cug_cx_f c set a.cug='CX',a.cugid=b.id where a.exg=b.exg and "
    "a.calling_id=b.member and b.id=c.id and (a.called_id=c.member or a.called_id= concat('0',c.member) or "
    "a.called_id=concat('95',c.member) or a.called_id=right(c.member,c.len))";
constexpr const char* kCentrexPart =
    " a, cdrhome.@_cug_cx_p b, cdrhome.@_cug_cx_p c set a.cug='CX',a.cugid=b.id where a.exg=b.exg and "
    "a.calling_id=b.member and b.id=c.id and a.date>=b.added_date and a.date <=b.removed_date and "
    "(a.called_id=c.member or a.called_id= concat('0',c.member) or a.called_id=concat('95',c.member) or "
    "a.called_id=right(c.member,c.len))";

std::string markingStatement(const CdrRunValues& values, const char* rest) {
    std::string statement = "update cdr." + values.table.name() + rest;
    for (std::size_t at = statement.find('@'); at != std::string::npos; at = statement.find('@', at))
        statement.replace(at, 1, values.table.name());
    return statement;
}

}  // namespace

// The work tables carry the month's name, so that builds of two months can mark at
// the same time; each month's stay until its next marking drops them.
std::vector<std::string> cugTemporaryTableStatements(const MonthTable& month) {
    const char* tables[] = {"_cug_bg_f", "_cug_bg_p", "_cug_cx_f", "_cug_cx_p"};
    const char* conditions[] = {"type='BG' and frp='F'", "type='BG' and frp='P'", "type='CX' and frp='F'",
                                "type='CX' and frp='P'"};
    std::vector<std::string> names;
    for (const char* table : tables) names.push_back(month.name() + table);
    std::vector<std::string> statements{"use cdrhome"};
    for (const std::string& table : names) statements.push_back("drop table if exists " + table);
    for (int i = 0; i < 4; ++i) {
        statements.push_back("create table " + names[i] + " select * from cug where " + conditions[i]);
    }
    for (const std::string& table : names) statements.push_back("create index cug on " + table + "(exg,member)");
    // The called member c is found by its group: without this index each marked
    // candidate call reads the whole membership table once more.
    for (const std::string& table : names) statements.push_back("create index cugid on " + table + "(id)");
    return statements;
}

std::string cugMarksClearedNote(const CdrRunValues& values) {
    return "The CUG marks of cdr." + values.table.name() +
           " were cleared for this run and are not all set again: run rows 6 and 7 again.";
}

void prepareCugMarking(TaskRunner& runner, const CdrRunValues& values, bool& cleared) {
    runner.writeLogLine("Resetting CUG Entries");
    runner.showProgress("5b", "Resetting CUG Entries in the CDR Table");
    recordUnfinishedMonth(runner.connection(), values.table.name());
    ignoringFailure([&] {
        std::string table = "cdr." + values.table.name();
        if (anyRowWhere(runner.connection(), table, "cug is not null or cugid is not null")) {
            runner.execute("update " + table + " set cug=null,cugid=null");
            cleared = true;
        }
    });
    runner.writeLogLine("Level 6. Creating CUG Temporary Tables");
    for (const std::string& statement : cugTemporaryTableStatements(values.table)) runner.execute(statement);
    runner.writeLogLine("Temporary Tables Creation Over");
}

void markBusinessGroups(TaskRunner& runner, const CdrRunValues& values) {
    runner.runTask(cdr_rows::kBusinessGroup, markingStatement(values, kBusinessGroupFull), "Business Group Marking A");
    runner.runTask(cdr_rows::kBusinessGroup, markingStatement(values, kBusinessGroupPart), "Business Group Marking B");
}

void markCentrexGroups(TaskRunner& runner, const CdrRunValues& values) {
    runner.runTask(cdr_rows::kCentrex, markingStatement(values, kCentrexFull), "Centrex Group Marking A");
    runner.runTask(cdr_rows::kCentrex, markingStatement(values, kCentrexPart), "Centrex Group Marking B");
}

}  // namespace tevra
