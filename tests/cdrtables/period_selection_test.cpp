/*
 * Checks how a month and year choice becomes a table name and a month key, which choices are
 * refused, and what the window offers when it opens. The first three tests work on plain values;
 * the last two use the fixture's connection, to write literals and to read cdrhome.exg. Today's
 * date is passed in as a fixed value, so the results do not depend on the day the tests run.
 */
#include "cdrtables/period_selection.h"
#include "cdrtables/cdr_fixture.h"

#include <gtest/gtest.h>

namespace tevra::test {
namespace {

TEST(PeriodSelectionTest, NamesOfTheMonth) {
    struct Case {
        PeriodSelection period;
        const char* table;
        const char* key;
    } cases[] = {{choosePeriod("JAN", "2009"), "jan09", "2009-01"},
                 {choosePeriod("DEC", "2005"), "dec05", "2005-12"},
                 {choosePeriod("NOV", "2008"), "nov08", "2008-11"}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.period.table().name(), c.table);
        EXPECT_EQ(c.period.monthKey(), c.key);
    }
}

TEST(PeriodSelectionTest, ChoicesOutsideTheListsAreRefused) {
    struct Choice {
        const char* month;
        const char* year;
    };
    for (Choice bad : {Choice{"jan", "2009"}, Choice{"JAN", "09"}, Choice{"JAN", "2009'; drop table x; --"}}) {
        EXPECT_THROW(choosePeriod(bad.month, bad.year), std::invalid_argument) << bad.month << " " << bad.year;
    }
}

TEST(PeriodSelectionTest, WindowOpensOnThePreviousMonth) {
    EXPECT_EQ(defaultPeriod({2026, 12, 22}).monthText(), "NOV");
    EXPECT_EQ(defaultPeriod({2026, 12, 22}).yearText(), "2026");
    // In January the year has to step back with the month.
    EXPECT_EQ(defaultPeriod({2009, 1, 15}).monthText(), "DEC");
    EXPECT_EQ(defaultPeriod({2009, 1, 15}).yearText(), "2008");
    EXPECT_EQ(yearItems(2026).front(), "2005");
    EXPECT_EQ(yearItems(2026).back(), "2026");
    // The list reaches 2010 even when the given year is 2008, yet ends at 2026 for 2026.
    EXPECT_EQ(yearItems(2008).back(), "2010");
}

TEST_F(CdrTablesTest, AreaCodeListWritesEachPieceAsALiteral) {
    // Only commas split the text, so a space after a comma stays inside the literal, and empty
    // text still gives one empty literal.
    struct Case {
        const char* text;
        const char* list;
    } cases[] = {{"452,451", "('452','451')"},
                 {"452, 451", "('452',' 451')"},
                 {"", "('')"},
                 {"45'2,4\\5", "('45\\'2','4\\\\5')"}};
    for (const Case& c : cases) EXPECT_EQ(areaCodeList(c.text, *connection), c.list) << c.text;
}

TEST_F(CdrTablesTest, WindowLoadTakesTheThreeDigitAreaCodes) {
    // E2's four-digit code must be left out, and 452, which E1 and E4 share, must appear once.
    connection->execute("insert into cdrhome.exg values('E1','452'),('E2','4521'),('E3','451'),('E4','452')");
    CdrTableOptions loaded = loadCdrTableMaker(*connection, {2009, 1, 15});
    EXPECT_EQ(loaded.areaCodes == "452,451" || loaded.areaCodes == "451,452", true) << loaded.areaCodes;
    EXPECT_EQ(loaded.period.table().name(), "dec08");
    EXPECT_FALSE(loaded.tasks.row(9).ticked);
    EXPECT_FALSE(loaded.tasks.row(11).ticked);
    EXPECT_TRUE(loaded.tasks.row(10).ticked);
    EXPECT_EQ(loaded.dump, DumpChoice::StdCallsOnly);
    connection->execute("delete from cdrhome.exg");
    EXPECT_EQ(loadCdrTableMaker(*connection, {2009, 1, 15}).areaCodes, "");
}

}  // namespace
}  // namespace tevra::test
