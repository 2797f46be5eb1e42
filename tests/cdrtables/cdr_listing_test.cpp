/*
 * Checks the listing of one number's calls: which month tables are offered, how exchange and
 * number are read, how a line is laid out, and what the report file holds. The first tests call
 * plain functions. The later ones use a fixture that fills two month tables, pass a request to
 * writeCdrListing and compare the file with the expected heading, call lines and totals. The
 * exchange entry supplies the area code that completes the number, so the stored 4521230100 is
 * asked for as 452 and 1230100. A refused request has to leave an earlier report as it was.
 */
#include "cdrtables/cdr_listing.h"
#include "cdrtables/report_fixture.h"

#include <gtest/gtest.h>

namespace tevra::test {
namespace {

namespace fs = std::filesystem;

// The month tables of names that are all month tables, and back.
std::vector<MonthTable> tables(const std::vector<std::string>& names) {
    // The names must parse, because value() is taken without a check. Their order is kept, and the
    // report follows it.
    std::vector<MonthTable> months;
    for (const std::string& name : names) months.push_back(MonthTable::parse(name).value());
    return months;
}
std::vector<std::string> tableNames(const std::vector<MonthTable>& months) {
    std::vector<std::string> names;
    for (const MonthTable& month : months) names.push_back(month.name());
    return names;
}

TEST(MonthTablesTest, RecognisedNamesSortedByYearAndMonth) {
    // Three letters of a month and two more characters make a month table: jan2009 is too long,
    // xyz09 has no month, and janua passes although its year is no number, sorting ahead of the
    // real years. jan09 and JAN09 tie on year and month and come out in the order given.
    EXPECT_EQ(tableNames(monthTables({"jan09", "cdrlog", "dec08", "jan2009", "feb09", "JAN09", "janua", "xyz09"})),
              (std::vector<std::string>{"janua", "dec08", "jan09", "JAN09", "feb09"}));
    // A year without a century: 1999 sorts after 2009.
    EXPECT_EQ(tableNames(monthTables({"jan99", "dec09"})), (std::vector<std::string>{"dec09", "jan99"}));
}

TEST(MonthTablesTest, AtMostFiftyAreListed) {
    std::vector<std::string> names{"cdrlog"};
    // The years run downwards, so the first fifty month names given are jan70 to jan21 (70 - 21 +
    // 1 = 50). The limit therefore applies in input order and the sort comes after it; sorting
    // first would put an earlier year in front. cdrlog takes none of the fifty places.
    for (int year = 70; year > 0; --year) names.push_back("jan" + std::to_string(year));
    std::vector<std::string> listed = tableNames(monthTables(names));
    ASSERT_EQ(listed.size(), 50u);
    EXPECT_EQ(listed.front(), "jan21") << "the names after the fiftieth are not listed";
    EXPECT_EQ(listed.back(), "jan70");
}

// The name keeps the space before the dash while the code is trimmed. The report heading shows
// that same space after CTLA, so trimming the name would change the file. A missing area code
// gives an empty string.
TEST(ExchangeEntryTest, SplitAtTheDash) {
    struct Case {
        const char* entry;
        const char* name;
        const char* code;
        const char* areaCode;
    } cases[] = {
        {"CTLA - 452", "CTLA ", "CTLA", "452"},
        {"KTLA - 4221", "KTLA ", "KTLA", "4221"},
        {"E6 - ", "E6 ", "E6", ""},
        {" - ", " ", "", ""},
    };
    for (const Case& c : cases) {
        ExchangeEntry entry = splitExchangeEntry(c.entry);
        EXPECT_EQ(entry.name, c.name) << c.entry;
        EXPECT_EQ(entry.code, c.code) << c.entry;
        EXPECT_EQ(entry.areaCode, c.areaCode) << c.entry;
    }
    EXPECT_EQ(exchangeEntryText("CTLA", "452"), "CTLA - 452");
}

TEST(NumberBoxTest, DigitsOnlyNoLeadingZeroAndTenWithTheAreaCode) {
    // Area code and number together make ten digits: 10 - 4 = 6 for 4562, 10 - 3 = 7 for 452, and
    // ten when there is no area code.
    EXPECT_EQ(numberMaxLength("4562"), 6u);
    EXPECT_EQ(numberMaxLength("452"), 7u);
    EXPECT_EQ(numberMaxLength(""), 10u);
    struct Case {
        const char* typed;
        const char* kept;
    } cases[] = {{"00123", "123"}, {"12a-3.4", "1234"}, {"0", ""}, {"1002", "1002"}, {"", ""}};
    // Zeros go from the front alone: 1002 keeps its inner ones, and a lone 0 leaves nothing.
    for (const Case& c : cases) EXPECT_EQ(keepDirectoryDigits(c.typed), c.kept) << c.typed;
}

TEST(ListingLineTest, FixedWidthsAndDayMonthYear) {
    // The called number is padded on the right to 15 columns, duration and units on the left to 8
    // each. Here 0123456 gets 8 spaces and 60 gets 6, which makes the gap of 14.
    EXPECT_EQ(listingLine("2009-01-05", "10:00:00", "0123456", "60", "2"),
              "   05-01-2009 10:00:00 0123456              60       2");
    // Empty values keep the layout: 3 spaces of margin and 2 separators, then 15 + 8 + 8 columns.
    // An empty date brings no dashes with it.
    EXPECT_EQ(listingLine("", "", "", "", ""), "     " + std::string(15 + 16, ' '));
    EXPECT_EQ(listingLine("2009-01-05", "10:00:00", "0123456789012345", "123456789", "1"),
              "   05-01-2009 10:00:00 0123456789012345123456789       1")
        << "longer values are written unpadded";
}

class CdrListingTest : public ReportTest {
protected:
    void SetUp() override {
        ReportTest::SetUp();
        // The rows are stored out of date order, so the report has to sort them. The last two
        // differ from the requested number in one respect each, the calling number or the
        // exchange, and must stay out of every listing.
        createMonthTable("jan09", {
                                      {"CTLA", "2009-01-06", "09:00:00", "4521230100", "0223344", "125", "3"},
                                      {"CTLA", "2009-01-05", "11:30:00", "4521230100", "212345", "40", "1"},
                                      {"CTLA", "2009-01-05", "10:00:00", "4521230100", "01122334455", "61", "2"},
                                      {"CTLA", "2009-01-05", "10:00:00", "4521239999", "0223344", "10", "1"},
                                      {"CTLB", "2009-01-05", "10:00:00", "4521230100", "0223344", "10", "1"},
                                  });
        // The units are null here: the call is still listed and counted, but adds nothing to the
        // total units.
        createMonthTable("feb09", {
                                      {"CTLA", "2009-02-01", "08:00:00", "4521230100", "0998877", "3600", std::nullopt},
                                  });
    }
    CdrListingRequest request(std::vector<std::string> months, bool allCalls = false) const {
        // The number goes in without its area code; the statement joins 452 and 1230100 into the
        // calling_id.
        return {splitExchangeEntry("CTLA - 452"), "1230100", tables(months), allCalls};
    }
    std::string path() const { return (workDir / "cdr.txt").string(); }

    static std::string heading() {
        // The space after CTLA comes from the untrimmed exchange name. Lines end in CR LF, and the
        // file is compared as it stands.
        return "   CDR DETAILS OF NUMBER : 1230100          EXCHANGE : CTLA \r\n" + std::string(63, '-') + "\r\n\r\n";
    }
    static std::string totals(int calls, int units) {
        return "\r\n" + std::string(63, '-') + "\r\n\r\n   Total Calls = " + std::to_string(calls) +
               "\r\n   Total Units = " + std::to_string(units) + "\r\n";
    }
};

TEST_F(CdrListingTest, TwoMonthsInListOrderWithTheirTotals) {
    // Without allCalls a call is listed when its called number starts with 0, which leaves out
    // 212345.
    const std::string jan =
        "   05-01-2009 10:00:00 01122334455          61       2\r\n"
        "   06-01-2009 09:00:00 0223344             125       3\r\n";
    const std::string janAll =
        "   05-01-2009 10:00:00 01122334455          61       2\r\n"
        "   05-01-2009 11:30:00 212345" +
        std::string(15, ' ') +
        "40       1\r\n"
        "   06-01-2009 09:00:00 0223344             125       3\r\n";
    // Null units print as eight blanks, not as 0.
    const std::string feb = "   01-02-2009 08:00:00 0998877            3600        \r\n";
    struct Case {
        const char* name;
        CdrListingRequest request;
        std::string report;
        long long calls, units;
    } cases[] = {
        {"STD only", request({"jan09", "feb09"}), heading() + jan + feb + totals(3, 5), 3, 5},
        {"all calls", request({"jan09", "feb09"}, true), heading() + janAll + feb + totals(4, 6), 4, 6},
        {"a number without calls",
         {splitExchangeEntry("CTLA - 452"), "1230101", tables({"jan09"}), true},
         "   CDR DETAILS OF NUMBER : 1230101          EXCHANGE : CTLA \r\n" + std::string(63, '-') + "\r\n\r\n" +
             totals(0, 0),
         0,
         0},
    };
    // The units add up to 2 + 3 = 5 for the STD calls, and 212345 brings them to 6. A month that
    // exists but has no call of the number is not missing: the report is heading and zero totals.
    for (const Case& c : cases) {
        ListingResult result = writeCdrListing(*connection, c.request, path());
        EXPECT_EQ(result.outcome, RunOutcome::Completed) << c.name << ": " << result.outcome.text();
        EXPECT_EQ(fileText(path()), c.report) << c.name;
        EXPECT_EQ(result.calls, c.calls) << c.name;
        EXPECT_EQ(result.units, c.units) << c.name;
        EXPECT_TRUE(result.missingMonths.empty()) << c.name;
    }
}

TEST_F(CdrListingTest, MissingMonthIsNamedInTheReportAndTheMessage) {
    // A month without a table does not fail the run. Its notice stands where its calls would have
    // been, and the totals come from February alone.
    ListingResult result = writeCdrListing(*connection, request({"dec08", "feb09"}), path());
    EXPECT_EQ(result.outcome, RunOutcome::Completed);
    EXPECT_EQ(fileText(path()), heading() + "   dec08 : Data Not Available for the Specified Period\r\n" +
                                    "   01-02-2009 08:00:00 0998877            3600        \r\n" + totals(1, 0));
    ASSERT_EQ(result.missingMonths.size(), 1u);
    EXPECT_EQ(missingMonthsMessage(result), "Data Not Available for the Specified Period: dec08");
}

TEST_F(CdrListingTest, ValuesEnterTheStatementsAsLiterals) {
    connection->execute(
        "insert into cdr.jan09(exg,`date`,`time`,calling_id,called_id,duration,units) "
        "values('O''R','2009-01-09','12:00:00','4521230100','0111',30,4)");
    // The quote in the exchange name would end the SQL string early if it were pasted in as it is;
    // the expected statement shows it escaped by a backslash.
    CdrListingRequest quoted{splitExchangeEntry("O'R - 452"), "1230100", tables({"jan09"}), false};
    ListingResult result = writeCdrListing(*connection, quoted, path());
    EXPECT_TRUE(result.missingMonths.empty()) << missingMonthsMessage(result);
    EXPECT_EQ(result.calls, 1);
    EXPECT_EQ(listingStatement(*connection, quoted, MonthTable(Month{2009, 1})),
              "select date,time,called_id,duration,units from cdr.`jan09` where exg='O\\'R' and "
              "calling_id='4521230100' and called_id like '0%' order by date,time");
}

// What a killed run left beside raw.raw is settled before the listing; a copy that
// needs a person's decision refuses it, naming the copy, and the earlier report stays.
TEST_F(CdrListingTest, WhatAKilledRunLeftBesideRawIsSettledOrNamedFirst) {
    connection->execute("insert into raw.raw(date,calling_id) values('2009-02-01','4521230100')");
    connection->execute("create table raw.rawexg like raw.raw");
    // The copy has the same single row as raw.raw, so it can be dropped without a decision.
    connection->execute("insert into raw.rawexg select * from raw.raw");
    ListingResult result = writeCdrListing(*connection, request({"jan09"}), path());
    EXPECT_EQ(result.outcome, RunOutcome::Completed);
    EXPECT_EQ(rows("show tables from raw"), std::vector<std::string>{"raw"});

    std::ofstream(path(), std::ios::binary) << "earlier report";
    connection->execute("create table raw.rawexg like raw.raw");
    connection->execute("insert into raw.rawexg select * from raw.raw");
    // Filled twice, the copy no longer matches raw.raw, and the listing has to stop before it
    // touches the report.
    connection->execute("insert into raw.rawexg select * from raw.raw");
    result = writeCdrListing(*connection, request({"jan09"}), path());
    EXPECT_EQ(result.outcome, RunOutcome::Failed);
    // No input of the request is at fault, so none is named.
    EXPECT_EQ(result.refused, ListingInput::None);
    EXPECT_NE(result.outcome.text().find("raw.rawexg"), std::string::npos) << result.outcome.text();
    EXPECT_EQ(fileText(path()), "earlier report");
}

TEST_F(CdrListingTest, RefusedRequestsLeaveThePreviousReport) {
    std::ofstream(path(), std::ios::binary) << "earlier report";
    struct Case {
        const char* name;
        CdrListingRequest request;
        std::string path;
        ListingInput refused;  // the listing fails with the message, naming this input
        std::string message;
    } cases[] = {
        {"five digits with area code 4562",
         {splitExchangeEntry("CTLZ - 4562"), "12345", tables({"jan09"}), false},
         path(),
         ListingInput::Number,
         kGiveCorrectNumber},
        {"a letter in the number",
         {splitExchangeEntry("CTLA - 452"), "123010x", tables({"jan09"}), false},
         path(),
         ListingInput::Number,
         kGiveCorrectNumber},
        {"no exchange",
         {splitExchangeEntry(""), "1230100", tables({"jan09"}), false},
         path(),
         ListingInput::None,
         kNoExchanges},
        {"no month", request({}), path(), ListingInput::Months, kSelectOneMonth},
        {"a folder that is not there", request({"jan09"}), (workDir / "none" / "cdr.txt").string(), ListingInput::None,
         "Cannot create " + (workDir / "none" / "cdr.txt").string() + ": No such file or directory"},
    };
    // With area code 4562 the number needs six digits and 12345 has five; 123010x has the right
    // length but a letter in it.
    for (const Case& c : cases) {
        ListingResult result = writeCdrListing(*connection, c.request, c.path);
        EXPECT_EQ(result.outcome, RunOutcome::Failed) << c.name;
        EXPECT_EQ(result.refused, c.refused) << c.name;
        EXPECT_EQ(result.outcome.text(), c.message) << c.name;
        // The earlier report is checked at path() in every case, also in the one that was told to
        // write elsewhere.
        EXPECT_EQ(fileText(path()), "earlier report") << c.name;
    }
    // One entry means the earlier report alone is in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(workDir), fs::directory_iterator()), 1) << "no partial file";
}

}  // namespace
}  // namespace tevra::test
