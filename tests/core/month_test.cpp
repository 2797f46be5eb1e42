// The one month type: its key, the month a month table stands for, and their order.

#include "core/month.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tevra {
namespace {

// The two parsers report years differently: parseYearMonth gives the four digits as a full year,
// monthOfTable the two digits as written, so "jan09" has year 9 and not 2009.
TEST(Month, KeyTextParsesBackAndTablesNameTheirMonth) {
    EXPECT_EQ((Month{2009, 3}.keyText()), "2009-03");
    EXPECT_EQ((Month{2009, 3}.startText()), "2009-03-01");
    // An empty year and month mark a text that must be refused. The checks map the result to
    // optionals first, so a refused text is compared without reading through an empty month.
    struct Case {
        const char* text;
        std::optional<int> year, month;
    };
    const Case keys[] = {
        {"2009-03", 2009, 3}, {"2009-13", {}, {}}, {"2009-00", {}, {}}, {"09-03", {}, {}}, {"2009/03", {}, {}},
    };
    for (const Case& c : keys) {
        std::optional<Month> month = parseYearMonth(c.text);
        EXPECT_EQ(month ? std::optional(month->year) : std::nullopt, c.year) << c.text;
        EXPECT_EQ(month ? std::optional(month->month) : std::nullopt, c.month) << c.text;
    }
    // The last two characters need not be digits: "febxx" and "janua" still count as months, with
    // year 0, and "Mar7x" has year 7. "jan2009" starts with a month too but is longer than five
    // characters and is refused.
    const Case tables[] = {
        {"jan09", 9, 1},     {"DEC08", 8, 12}, {"Mar7x", 7, 3},    {"febxx", 0, 2},
        {"jan2009", {}, {}}, {"janua", 0, 1},  {"cdrlog", {}, {}},
    };
    for (const Case& c : tables) {
        std::optional<Month> month = monthOfTable(c.text);
        EXPECT_EQ(month ? std::optional(month->year) : std::nullopt, c.year) << c.text;
        EXPECT_EQ(month ? std::optional(month->month) : std::nullopt, c.month) << c.text;
    }
    // The year must outweigh the month, or December 2008 would sort after January 2009.
    EXPECT_LT((Month{2008, 12}.sortKey()), (Month{2009, 1}.sortKey()));
    EXPECT_EQ(monthNumber("DEC"), 12);
    EXPECT_EQ(monthNumber("dec"), 0) << "the list's own letters only";
}

// A month table is made from a month or from a name that is one, and nothing else.
TEST(Month, MonthTablesAreMadeFromAMonthOrFromANameThatIsOne) {
    struct Made {
        Month month;
        const char* name;
    };
    for (const Made& c :
         {Made{{2009, 1}, "jan09"}, Made{{2005, 12}, "dec05"}, Made{{2010, 3}, "mar10"}, Made{{1999, 7}, "jul99"}}) {
        MonthTable table(c.month);
        EXPECT_EQ(table.name(), c.name);
        EXPECT_EQ(MonthTable::parse(c.name), table) << c.name;
        EXPECT_EQ(MonthTable::parse(c.name)->sortKey(), table.sortKey()) << c.name;
    }
    // Month itself takes out-of-range numbers; the check sits in the MonthTable constructor, just
    // outside months 1 to 12 and at years -1 and 10000.
    for (Month none : {Month{2009, 0}, Month{2009, 13}, Month{-1, 1}, Month{10000, 1}}) {
        EXPECT_THROW(MonthTable{none}, std::invalid_argument) << none.year << "-" << none.month;
    }
    EXPECT_EQ(MonthTable::parse("JAN09")->name(), "JAN09") << "a listed name keeps its letters";
    EXPECT_FALSE(MonthTable::parse("jan2009"));
    EXPECT_FALSE(MonthTable::parse("cdrlog"));
    EXPECT_LT(MonthTable(Month{2008, 12}).sortKey(), MonthTable(Month{2009, 1}).sortKey());
}

}  // namespace
}  // namespace tevra
