#include "cdrtables/cdr_fixture.h"
#include "dbtools/import_text.h"
#include "session/raw_table_lock.h"
#include "support/test_server.h"

#include <gtest/gtest.h>

#include <fstream>

namespace tevra::test {
namespace {

using Rows = std::vector<std::string>;

class RawCleanupTest : public CdrTablesTest {
protected:
    void SetUp() override {
        CdrTablesTest::SetUp();
        // Only the first two records belong to January 2009, so a completed clean-up takes the
        // count from 5 to 3. The second has no exchange and does not count as identified, which is
        // why the refusal messages speak of 1 record.
        insertRaw({{"2009-01-05", "10:00:00", "4521111111", "0123456", 60, 2, "E1"},
                   {"2009-01-31", "10:00:00", "4529999999", "0123456", 60, 2, std::nullopt},
                   {"2009-02-01", "10:00:00", "4521111111", "0123456", 60, 2, "E1"},
                   {"2008-01-15", "10:00:00", "4521111111", "0123456", 60, 2, "E1"},
                   {std::nullopt, "10:00:00", "4523333333", "0123456", 60, 2, std::nullopt}});
    }
    Rows rawTables() {
        return rows("select table_name from information_schema.tables where table_schema='raw' order by table_name");
    }
};

// The month's record without an exchange is not in its table: it stays, named.
TEST_F(RawCleanupTest, OtherMonthsAndUndatedRecordsStay) {
    EXPECT_EQ(run(options({4, 11})), RunOutcome::Completed);
    EXPECT_EQ(rows("select date,calling_id from raw.raw order by date"),
              (Rows{"NULL|4523333333", "2008-01-15|4521111111", "2009-01-31|4529999999", "2009-02-01|4521111111"}));
    EXPECT_EQ(rawTables(), Rows{"raw"});
    EXPECT_EQ(value("select engine from information_schema.tables where table_schema='raw'"), "MyISAM");
    std::string log = logText();
    EXPECT_NE(log.find("Level 11. Raw New Renamed to Raw"), std::string::npos) << log;
    EXPECT_NE(log.find("Level 11. Raw Dropped"), std::string::npos) << log;
}

TEST_F(RawCleanupTest, UntickedRowCopiesNothing) {
    run(options({}));
    // The view's rows count from 0, so row 11 is at index 10.
    EXPECT_EQ(view.rows[10].status, kStatusSkipped);
    EXPECT_EQ(rawTables(), Rows{"raw"});
    EXPECT_EQ(value("select count(*) from raw.raw"), "5");
}

// A stop seen between the copy and the swap lets raw.raw go as it was and drops the
// copy, so that the next clean-up is not blocked by it.
TEST_F(RawCleanupTest, StopBetweenCopyAndSwapLeavesRawAsItWas) {
    view.onYield = [&](int row) {
        if (row == 11) pipeline->requestStop();
    };
    EXPECT_EQ(run(options({4, 11})), RunOutcome::Cancelled);
    EXPECT_EQ(rawTables(), Rows{"raw"});
    EXPECT_EQ(value("select count(*) from raw.raw"), "5");

    view = RecordingView{};
    EXPECT_EQ(run(options({11})), RunOutcome::Completed);
    // The other months' records, and the month's record without an exchange.
    EXPECT_EQ(value("select count(*) from raw.raw"), "4");
}

// Row 11 clears the records the month's table holds and no other: records of the
// month imported after the build (one of them a second copy of a built record), and
// records another client wrote or changed while the month was built, stay in raw.raw
// and are named with their count. A record raw.raw holds twice and the table once
// stays once.
TEST_F(RawCleanupTest, RecordsTheMonthsTableDoesNotHoldStay) {
    auto other = connectTestConnection();
    struct Case {
        const char* name;
        std::vector<int> build;  // the rows of the build
        std::function<void()> meanwhile;
        Rows kept;  // the month's records left in raw.raw
        const char* message;
    } cases[] = {
        {"late import after the build",
         {4},
         [&] {
             insertRaw({{"2009-01-20", "11:00:00", "4521111111", "0999", 5, 1, std::nullopt},
                        {"2009-01-05", "10:00:00", "4521111111", "0123456", 60, 2, "E1"}});
             // A call the table holds that raw.raw never did, so that the counts pass.
             connection->execute(
                 "insert into cdr.jan09 (date,time,calling_id,called_id,duration,units,exg) "
                 "values('2009-01-02','08:00:00','4521111119','0100',1,1,'E1')");
         },
         {"2009-01-05|4521111111|0123456|E1", "2009-01-20|4521111111|0999|NULL", "2009-01-31|4529999999|0123456|NULL"},
         "3 records of 2009-01 stay in raw.raw: cdr.jan09 does not hold them (imported or changed after the table "
         "was built, or, 2 of them, without an exchange)."},
        {"another client writes during the build",
         {4, 11},
         [&] {
             other->execute("insert into raw.raw values('2009-01-09','09:00:00','4521111112','0777',9,1,null)");
             other->execute("update raw.raw set called_id='0555' where date='2009-01-05'");
         },
         {"2009-01-05|4521111111|0555|E1", "2009-01-09|4521111112|0777|NULL", "2009-01-31|4529999999|0123456|NULL"},
         "3 records of 2009-01 stay in raw.raw: cdr.jan09 does not hold them (imported or changed after the table "
         "was built, or, 2 of them, without an exchange)."},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        connection->execute("drop table if exists cdr.jan09");
        connection->execute("delete from raw.raw where date like '2009-01%'");
        insertRaw({{"2009-01-05", "10:00:00", "4521111111", "0123456", 60, 2, "E1"},
                   {"2009-01-31", "10:00:00", "4529999999", "0123456", 60, 2, std::nullopt}});
        bool written = false;
        view = RecordingView{};
        // The other client writes once the month's table is built; with row 11 in the
        // same run, before the clean-up.
        view.onRowChanged = [&](int number, const TaskRow& row) {
            if (number != 4 || row.status != kStatusCompleted || written || c.build.back() != 11) return;
            written = true;
            c.meanwhile();
        };
        ASSERT_EQ(run(options(c.build)), RunOutcome::Completed);
        if (c.build.back() != 11) {
            if (!written) c.meanwhile();
            view = RecordingView{};
            EXPECT_EQ(run(options({11})), RunOutcome::Completed);
        }
        EXPECT_EQ(rows("select date,calling_id,called_id,exg from raw.raw where date like '2009-01%' order by date"),
                  c.kept);
        EXPECT_EQ(value("select count(*) from raw.raw where date not like '2009-01%' or date is null"), "3");
        ASSERT_EQ(view.messages.size(), 2u);
        EXPECT_EQ(view.messages[0].text, c.message);
        EXPECT_EQ(view.messages[1].text, kTasksCompleted);
        EXPECT_NE(logText().find(std::string("Level 11. ") + c.message), std::string::npos) << logText();
        EXPECT_EQ(rawTables(), Rows{"raw"});
    }
}

// Tables an interrupted run left beside raw.raw never block the next one.
TEST_F(RawCleanupTest, LeftoversOfAnInterruptedRunAreSettledFirst) {
    connection->execute("create table raw.rawold(x int)");
    connection->execute("create table raw.rawnew like raw.raw");
    connection->execute("insert into raw.rawnew select * from raw.raw limit 2");
    EXPECT_EQ(run(options({4, 11})), RunOutcome::Completed);
    EXPECT_EQ(value("select count(*) from raw.raw"), "4");
    EXPECT_EQ(rawTables(), Rows{"raw"});
}

// Row 11 without the month's table, or with fewer of the month's records than
// raw.raw holds, clears nothing and names both counts.
TEST_F(RawCleanupTest, MonthIsClearedOnlyWhenItsTableHoldsIt) {
    EXPECT_EQ(run(options({11})), RunOutcome::Failed);
    EXPECT_EQ(value("select count(*) from raw.raw"), "5");
    ASSERT_FALSE(view.messages.empty());
    EXPECT_NE(view.messages.back().text.find("cdr.jan09 does not exist, and raw.raw holds 1 identified records"),
              std::string::npos)
        << view.messages.back().text;

    connection->execute("create table cdr.jan09 select * from raw.raw where 0=1");
    view = RecordingView{};
    EXPECT_EQ(run(options({11})), RunOutcome::Failed);
    EXPECT_EQ(value("select count(*) from raw.raw"), "5");
    ASSERT_FALSE(view.messages.empty());
    EXPECT_NE(view.messages.back().text.find("cdr.jan09 holds 0 records, but raw.raw holds 1 identified records"),
              std::string::npos)
        << view.messages.back().text;
    EXPECT_NE(view.messages.back().text.find(
                  "Nothing was cleared from raw.raw. To go on, drop cdr.jan09 and build the month's table again with "
                  "rows 1 to 10, or see in the month audit's balance (tevra audit) which records make the difference."),
              std::string::npos)
        << view.messages.back().text;
    EXPECT_EQ(rawTables(), Rows{"raw"});
}

// An import from another session between the copy and the swap would go into the
// table that the swap drops.
TEST_F(RawCleanupTest, ImportDuringTheCleanUpIsRefusedAndLosesNothing) {
    std::filesystem::path file = workDir / "february.txt";
    std::ofstream(file, std::ios::binary) << "2009-02-10,10:00:00,4521111111,0123456,60,2\r\n";
    TextImport import{file.string(), "raw", "raw", {"date", "time", "calling_id", "called_id", "duration", "units"}};
    auto other = connectTestConnection();
    std::string outcome;
    view.onRowChanged = [&](int number, const TaskRow& row) {
        if (number != 11 || row.status != kStatusCompleted || !outcome.empty()) return;
        try {
            outcome = std::to_string(importTextFile(*other, import).records) + " imported";
        } catch (const RawTableBusy& busy) {
            outcome = busy.what();
        }
    };

    EXPECT_EQ(run(options({4, 11})), RunOutcome::Completed);

    EXPECT_EQ(outcome.rfind("raw.raw is being written by ", 0), 0u) << outcome;
    EXPECT_EQ(value("select count(*) from raw.raw"), "4");
    EXPECT_EQ(importTextFile(*other, import).records, 1) << "the run let raw.raw go at its end";
    EXPECT_EQ(value("select count(*) from raw.raw where date='2009-02-10'"), "1");
}

TEST_F(RawCleanupTest, RunIsRefusedWhileAnotherWriterHoldsRaw) {
    auto other = connectTestConnection();
    // The id of the holding session is read first, because the refusal message must name that
    // connection.
    DbRecordset id;
    id.open("select connection_id()", other.get());
    std::string holder = id.field(0).text();
    id.close();
    RawTableLock held(*other);
    // The log of the run that holds raw.raw, as far as it got.
    const std::string runningLog = "the running run's log\r\n";
    std::ofstream(workDir / "tevra.log", std::ios::binary) << runningLog;

    EXPECT_EQ(run(options({1, 2, 3, 4, 11})), RunOutcome::Failed);
    EXPECT_EQ(logText(), runningLog) << "the refused run wrote into the running run's log";
    // The log written above is the one entry allowed in the folder, so the refused run may not
    // leave a file of its own.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(workDir), std::filesystem::directory_iterator()), 1);

    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0].icon, MessageIcon::Critical);
    EXPECT_NE(view.messages[0].text.find("(server connection " + holder + ")"), std::string::npos)
        << view.messages[0].text;
    // Row 1 still pending and no table in cdr show that the refusal comes before the first row
    // does any work, although rows 1 to 4 were ticked too.
    EXPECT_EQ(view.rows[0].status, kStatusPending);
    EXPECT_EQ(value("select count(*) from raw.raw"), "5");
    EXPECT_EQ(rawTables(), Rows{"raw"});
    EXPECT_EQ(value("select count(*) from information_schema.tables where table_schema='cdr'"), "0");
}

}  // namespace
}  // namespace tevra::test
