#include "cdrtables/cdr_fixture.h"

#include <gtest/gtest.h>

namespace tevra::test {
namespace {

using Rows = std::vector<std::string>;

class RawCleanupTest : public CdrTablesTest {
protected:
    void SetUp() override {
        CdrTablesTest::SetUp();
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

TEST_F(RawCleanupTest, OtherMonthsAndUndatedRecordsStay) {
    EXPECT_EQ(run(options({11})), RunOutcome::Completed);
    EXPECT_EQ(rows("select date,calling_id from raw.raw order by date"),
              (Rows{"NULL|4523333333", "2008-01-15|4521111111", "2009-02-01|4521111111"}));
    EXPECT_EQ(rawTables(), Rows{"raw"});
    EXPECT_EQ(value("select engine from information_schema.tables where table_schema='raw'"), "MyISAM");
    std::string log = logText();
    EXPECT_NE(log.find("Level 11. Raw New Renamed to Raw"), std::string::npos) << log;
    EXPECT_NE(log.find("Level 11. Raw Dropped"), std::string::npos) << log;
}

TEST_F(RawCleanupTest, UntickedRowCopiesNothing) {
    run(options({}));
    EXPECT_EQ(view.rows[10].status, kStatusSkipped);
    EXPECT_EQ(rawTables(), Rows{"raw"});
    EXPECT_EQ(value("select count(*) from raw.raw"), "5");
}

TEST_F(RawCleanupTest, StopBetweenCopyAndSwapLeavesBothTables) {
    view.onYield = [&](int row) {
        if (row == 11) pipeline->requestStop();
    };
    EXPECT_EQ(run(options({11})), RunOutcome::Cancelled);
    EXPECT_EQ(rawTables(), (Rows{"raw", "rawnew"}));
    EXPECT_EQ(value("select count(*) from raw.raw"), "5");
    EXPECT_EQ(value("select count(*) from raw.rawnew"), "3");

    view = RecordingView{};
    EXPECT_EQ(run(options({11})), RunOutcome::Failed) << "the copy is in the way";
    EXPECT_EQ(value("select count(*) from raw.raw"), "5") << "raw.raw untouched";
}

TEST_F(RawCleanupTest, FailedSwapKeepsTheStagingTable) {
    connection->execute("create table raw.rawold(x int)");
    EXPECT_EQ(run(options({11})), RunOutcome::Failed);
    EXPECT_EQ(value("select count(*) from raw.raw"), "5");
    EXPECT_EQ(rawTables(), (Rows{"raw", "rawnew", "rawold"}));
}

}  // namespace
}  // namespace tevra::test
