// What the run does on its own session to go fast must leave exactly what the plain
// statements leave: raw.raw as it was defined and ordered, marks of an earlier run
// reset, and the session's settings as they were.

#include "cdrtables/cdr_fixture.h"
#include "schema/system_tables.h"

#include <gtest/gtest.h>

namespace tevra::test {
namespace {

using Rows = std::vector<std::string>;

// Without exg the record counts as not yet identified; with it, the run must leave the exchange as
// given.
RawRecord call(const char* date, const char* calling, const char* exg = nullptr) {
    RawRecord record{date, "10:00:00", calling, "0123456", 60, 2, std::nullopt};
    if (exg) record.exg = exg;
    return record;
}

RawRecord undated(const char* calling) {
    RawRecord record = call("2009-01-01", calling);
    record.date.reset();
    return record;
}

TEST_F(CdrTablesTest, IdentificationKeepsRawTableDefinitionAndRowOrder) {
    connection->execute(schema::kRawMaxRows);
    // The definition is read after kRawMaxRows has run, so whatever that statement sets has to
    // survive the run too.
    std::string definition = rows("show create table raw.raw").front();
    insertSpecialFilter({{"4521239999", "SF"}});
    insertLevels({{"452123", "E6"}, {"4521234", "E7"}, {"45212345", "E8"}});
    // The longest matching level wins: 4521234500 fits 452123, 4521234 and 45212345 and gets E8,
    // while 4521234000 fits the first two and gets E7. The special filter beats the levels for
    // 4521239999, OWN is kept although E7 would fit, and 4529990000 fits nothing and stays NULL.
    insertRaw({call("2009-01-05", "4529990000"), call("2009-02-05", "4521234500"), call("2009-01-05", "4521239999"),
               call("2009-01-05", "4521234000", "OWN"), undated("4521230000"), call("2009-01-06", "4521234000")});

    EXPECT_EQ(run(options({1, 2, 3})), RunOutcome::Completed);

    EXPECT_EQ(rows("show create table raw.raw").front(), definition);
    // There is no order by here on purpose: the query shows the order in which the table itself
    // holds its rows.
    EXPECT_EQ(rows("select calling_id,exg from raw.raw"),
              (Rows{"4529990000|NULL", "4521234500|E8", "4521239999|SF", "4521234000|OWN", "4521230000|E6",
                    "4521234000|E7"}))
        << "the rows in their order, each with its exchange";
    EXPECT_EQ(rows("select table_name from information_schema.tables where table_schema='raw'"), Rows{"raw"});
}

TEST_F(CdrTablesTest, RerunResetsTheMarksOfAnEarlierRun) {
    insertRaw({call("2009-01-05", "4521230000", "E6")});
    run(options({4, 5}));
    connection->execute("update cdr.jan09 set cug='XX',cugid='G9',cyc='M'");

    EXPECT_EQ(run(options({6, 7, 9})), RunOutcome::Completed);

    // concat_ws leaves out NULL arguments, so ifnull turns each into a dash that can be seen.
    EXPECT_EQ(value("select concat_ws('|',ifnull(cug,'-'),ifnull(cugid,'-'),ifnull(cyc,'-')) from cdr.jan09"),
              "-|-|-");
}

TEST_F(CdrTablesTest, SessionSettingsAreRestoredAfterTheRun) {
    const std::string settings = "select @@session.myisam_sort_buffer_size,@@session.max_heap_table_size";
    // A value set by hand tells a real restore apart from a reset to the server's default.
    connection->execute("set session myisam_sort_buffer_size=1048576");
    std::string before = value(settings);
    insertLevels({{"452123", "E6"}});
    insertRaw({call("2009-01-05", "4521230000")});

    EXPECT_EQ(run(options({1, 2, 3, 4, 5, 9})), RunOutcome::Completed);

    EXPECT_EQ(value(settings), before);
}

}  // namespace
}  // namespace tevra::test
