/*
 * Checks against a live server what the explorer reads and shows: the database and table lists,
 * and the rows, structure and keys of a table. Texts from the two boxes pass through readRowWindow
 * into a start and a count, selectRowsStatement puts these into a limit clause, and runStatement
 * executes it and hands the rows to a view, up to an optional row limit. The recording view keeps
 * the rows as joined text for comparison.
 */
#include "dbtools/explorer_data.h"
#include "dbtools/dbtools_fixture.h"
#include "dbtools/recording_statement_view.h"

#include <algorithm>

namespace tevra::test {
namespace {

class ExplorerDataTest : public DbToolsTest {};

bool contains(const std::vector<std::string>& list, const std::string& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

TEST_F(ExplorerDataTest, DatabaseListLeavesOutTheServersOwnAndKeepsEveryOtherName) {
    for (const std::string& name : kHostileNames) makeDatabase(name);
    const std::vector<std::string> names = readDatabases(*connection);
    // An empty list would satisfy these two checks, so the loop below is what proves that the list
    // was read at all.
    EXPECT_FALSE(contains(names, "mysql"));
    EXPECT_FALSE(contains(names, "information_schema"));
    for (const std::string& name : kHostileNames) EXPECT_TRUE(contains(names, name)) << name;
}

TEST_F(ExplorerDataTest, TableListGivesRecordsKindAndDates) {
    const std::string db = "tevra_explorer_tables";
    makeDatabase(db);
    createNumberedTable(*connection, db, "jan09", 7);
    connection->execute("alter table tevra_explorer_tables.jan09 comment='CDR'");
    createNumberedTable(*connection, db, "notes", 0);
    // This comment begins with the mark but goes on, so a comparison of the first letters alone
    // would take the table for a CDR table.
    connection->execute("alter table tevra_explorer_tables.notes comment='CDR report'");

    const std::vector<TableInfo> tables = readTables(*connection, db);
    // ASSERT stops the test here, because the lines below index the list.
    ASSERT_EQ(tables.size(), 2u);
    EXPECT_EQ(tables[0].name, "jan09");
    EXPECT_EQ(tables[0].records, "7");
    EXPECT_EQ(tables[0].kind, TableKind::Cdr);
    EXPECT_STREQ(tableKindText(tables[0].kind), "CDR");
    // The dates depend on when the test runs, so only their presence is checked.
    EXPECT_FALSE(tables[0].created.empty());
    EXPECT_FALSE(tables[0].modified.empty());
    EXPECT_EQ(tables[1].kind, TableKind::General) << "only the exact comment CDR marks a CDR table";
    EXPECT_STREQ(tableKindText(tables[1].kind), "General");

    EXPECT_TRUE(readTables(*connection, "tevra_no_such_database").empty()) << "a failure gives an empty list";
}

TEST_F(ExplorerDataTest, HostileNamesWorkInEveryStatementOfTheExplorer) {
    for (const std::string& name : kHostileNames) {
        SCOPED_TRACE(name);
        const std::string db = name;
        makeDatabase(db);
        createNumberedTable(*connection, db, name, 3);
        // The key gets the awkward name too, so that the key listing has to return it unchanged.
        connection->execute("alter table " + DbConnection::quoteName(db) + "." + DbConnection::quoteName(name) +
                            " add key " + DbConnection::quoteName(name) + " (label)");

        const std::vector<TableInfo> tables = readTables(*connection, db);
        ASSERT_EQ(tables.size(), 1u);
        EXPECT_EQ(tables[0].name, name);

        RecordingStatementView data, structure, keys;
        // Rows are numbered from 0, so starting at 1 skips row 0, and of the five requested only
        // rows 1 and 2 are left.
        runStatement(*connection, selectRowsStatement(db, name, {1, 5}), data);
        EXPECT_EQ(data.rows, (std::vector<std::string>{"1|row 1", "2|row 2"}));
        runStatement(*connection, describeStatement(db, name), structure);
        ASSERT_EQ(structure.rows.size(), 2u);
        // The seven characters stop at the bracket, which leaves the display width out of the
        // comparison.
        EXPECT_EQ(structure.rows[0].substr(0, 7), "id|int(");
        runStatement(*connection, showKeysStatement(db, name), keys);
        // Two entries are expected, and the key added above comes second.
        ASSERT_EQ(keys.rows.size(), 2u);
        EXPECT_NE(keys.rows[1].find("|" + name + "|"), std::string::npos) << keys.rows[1];
    }
    // A back quote inside a name is doubled: a`b becomes `a``b`.
    EXPECT_EQ(selectRowsStatement("a`b", "c", {200, 50}), "Select * from `a``b`.`c` limit 200,50");
    EXPECT_EQ(showTableStatusStatement("a`b"), "Show table status from `a``b`");
}

TEST_F(ExplorerDataTest, RowWindowAndTheThousandRowLimit) {
    const std::string db = "tevra_explorer_rows";
    makeDatabase(db);
    // The sizes lie exactly at the limit, one above it and well above it.
    createNumberedTable(*connection, db, "t1000", 1000);
    createNumberedTable(*connection, db, "t1001", 1001);
    createNumberedTable(*connection, db, "t1500", 1500);

    RecordingStatementView window;
    // A start of 200 and a count of 50 give the rows 200 to 249. That is below the explorer's
    // limit, so the result is not marked as restricted.
    StatementResult result = runStatement(*connection, selectRowsStatement(db, "t1500", readRowWindow("200", "50")),
                                          window, kExplorerRowLimit);
    ASSERT_EQ(window.rows.size(), 50u);
    EXPECT_EQ(window.rows.front(), "200|row 200");
    EXPECT_EQ(window.rows.back(), "249|row 249");
    EXPECT_FALSE(result.restricted);

    // A full 1000 rows is not a cut result. Only the 1001st row makes it one, so reaching the
    // limit is not enough to set the flag.
    struct Case {
        const char* statement;
        std::size_t shown;
        bool restricted;
    } cases[] = {
        {"select * from tevra_explorer_rows.t1000", 1000, false},
        {"select * from tevra_explorer_rows.t1001", 1000, true},
        {"select * from tevra_explorer_rows.t1500 limit 0,999", 999, false},
    };
    for (const Case& c : cases) {
        RecordingStatementView view;
        result = runStatement(*connection, c.statement, view, kExplorerRowLimit);
        EXPECT_EQ(view.rows.size(), c.shown) << c.statement;
        EXPECT_EQ(result.restricted, c.restricted) << c.statement;
        // A cut result still counts as completed, and the restriction is reported separately.
        EXPECT_EQ(result.outcome, RunOutcome::Completed) << c.statement;
        EXPECT_TRUE(result.hasRows()) << c.statement;
    }
    // Rows of a cut result that were never fetched would block the next statement on the same
    // connection if they were left pending.
    EXPECT_NO_THROW(connection->execute("select 1")) << "the connection serves on after a cut result";
}

TEST(RowWindow, BoxesGiveStartAndCount) {
    // Each empty box gets its own default, 0 for the start and 100 for the count, whereas a typed
    // 0 is kept. "010" is read as decimal 10, not as octal 8. A start too large for 64 bits
    // becomes the largest value, 18446744073709551615, instead of wrapping round to a small one.
    struct Case {
        const char* rule;
        const char* start;
        const char* count;
        unsigned long long expectedStart, expectedCount;
    } cases[] = {
        {"typed values", "200", "50", 200, 50},
        {"empty boxes stand for the defaults", "", "", 0, 100},
        {"an empty count alone", "30", "", 30, 100},
        {"a count of 0 shows no row", "5", "0", 5, 0},
        {"leading zeros", "007", "010", 7, 10},
        {"a start past what the server counts", "99999999999999999999999", "1", 18446744073709551615ull, 1},
    };
    for (const Case& c : cases) {
        RowWindow window = readRowWindow(c.start, c.count);
        EXPECT_EQ(window.start, c.expectedStart) << c.rule;
        EXPECT_EQ(window.count, c.expectedCount) << c.rule;
    }
}

}  // namespace
}  // namespace tevra::test
