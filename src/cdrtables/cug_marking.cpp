#include "cdrtables/cug_marking.h"

#include "cdrtables/server_tuning.h"

namespace tevra {

namespace {

// The texts after "update cdr." + tableName. A call is a group call when its calling
// number is a member b (Business Groups: of category "O") and the called member c of
// the same group, from the same table, is dialled as its own number, with "0" or "95"
// in front, or as its last `len` digits. Part-period members count only for calls
// inside their membership, both days included.
constexpr const char* kBusinessGroupFull =
    " a, cdrhome.cug_bg_f b, cdrhome.cug_bg_f c set a.cug='BG',a.cugid=b.id where a.exg=b.exg and "
    "a.calling_id=b.member and b.cat='O' and b.id=c.id and (a.called_id=c.member or a.called_id= "
    "concat('0',c.member) or a.called_id=concat('95',c.member) or a.called_id=right(c.member,c.len))";
constexpr const char* kBusinessGroupPart =
    " a, cdrhome.cug_bg_p b, cdrhome.cug_bg_p c set a.cug='BG',a.cugid=b.id where a.exg=b.exg and "
    "a.calling_id=b.member and b.cat='O' and b.id=c.id and a.date>=b.added_date and a.date <=b.removed_date "
    "and (a.called_id=c.member or a.called_id= concat('0',c.member) or a.called_id=concat('95',c.member) or "
    "a.called_id=right(c.member,c.len))";
constexpr const char* kCentrexFull =
    " a, cdrhome.cug_cx_f b, cdrhome.cug_cx_f c set a.cug='CX',a.cugid=b.id where a.exg=b.exg and "
    "a.calling_id=b.member and b.id=c.id and (a.called_id=c.member or a.called_id= concat('0',c.member) or "
    "a.called_id=concat('95',c.member) or a.called_id=right(c.member,c.len))";
constexpr const char* kCentrexPart =
    " a, cdrhome.cug_cx_p b, cdrhome.cug_cx_p c set a.cug='CX',a.cugid=b.id where a.exg=b.exg and "
    "a.calling_id=b.member and b.id=c.id and a.date>=b.added_date and a.date <=b.removed_date and "
    "(a.called_id=c.member or a.called_id= concat('0',c.member) or a.called_id=concat('95',c.member) or "
    "a.called_id=right(c.member,c.len))";

std::string markingStatement(const CdrRunValues& values, const char* rest) {
    return "update cdr." + values.table.name() + rest;
}

}  // namespace

std::vector<std::string> cugTemporaryTableStatements() {
    const char* tables[] = {"cug_bg_f", "cug_bg_p", "cug_cx_f", "cug_cx_p"};
    const char* conditions[] = {"type='BG' and frp='F'", "type='BG' and frp='P'", "type='CX' and frp='F'",
                                "type='CX' and frp='P'"};
    std::vector<std::string> statements{"use cdrhome"};
    for (const char* table : tables) statements.push_back(std::string("drop table if exists ") + table);
    for (int i = 0; i < 4; ++i) {
        statements.push_back(std::string("create table ") + tables[i] + " select * from cug where " + conditions[i]);
    }
    for (const char* table : tables) statements.push_back(std::string("create index cug on ") + table + "(exg,member)");
    // The called member c is found by its group: without this index each marked
    // candidate call reads the whole membership table once more.
    for (const char* table : tables) statements.push_back(std::string("create index cugid on ") + table + "(id)");
    return statements;
}

void prepareCugMarking(TaskRunner& runner, const CdrRunValues& values) {
    runner.writeLogLine("Resetting CUG Entries");
    runner.showProgress("5b", "Resetting CUG Entries in the CDR Table");
    ignoringFailure([&] {
        std::string table = "cdr." + values.table.name();
        if (anyRowWhere(runner.connection(), table, "cug is not null or cugid is not null")) {
            runner.execute("update " + table + " set cug=null,cugid=null");
        }
    });
    runner.writeLogLine("Level 6. Creating CUG Temporary Tables");
    for (const std::string& statement : cugTemporaryTableStatements()) runner.execute(statement);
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
