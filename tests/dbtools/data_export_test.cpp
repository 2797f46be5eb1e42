/*
 * Exports tables from a live test server to text files and compares the bytes written, in
 * fixed-width, comma-separated and quoted form. A recording view stands in for the user interface:
 * it notes the progress shown and can ask for a stop. Pure functions for layout, step and messages
 * are tested first, without a server. The fixtures then build small databases, run the export and
 * read the file back, and the last one sends a table through export and import and compares both
 * copies cell by cell. Failures are checked for what they leave at the target path and for a
 * connection that still works.
 */
#include "dbtools/data_export.h"
#include "dbtools/dbtools_fixture.h"
#include "dbtools/import_text.h"
#include "support/test_server.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <fstream>
#include <functional>

namespace tevra::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// What the export showed, and a stop request after a given record.
class RecordingExportView : public ExportView {
public:
    // Keeps the number of stop tests made so far beside each percentage, so that a test can tell
    // at which record the progress was shown.
    void setProgress(int percent) override {
        progress.push_back(percent);
        progressAtRecord.push_back(records);
    }
    // Counts its own calls, so records equals the rows handled only as long as the export asks
    // once per row. With stopAfter = 3 the third call answers true; the default of -1 is never
    // reached, since counting starts at 1.
    bool stopRequested() const override { return ++records == stopAfter; }
    void showMessage(MessageIcon, const std::string&, const std::string&) override {}

    std::vector<int> progress;
    std::vector<long long> progressAtRecord;
    // Mutable because stopRequested is const in the interface and still has to count.
    mutable long long records = 0;
    long long stopAfter = -1;
};

TEST(ColumnLayoutTest, WidthAndAlignmentFromTheTypeText) {
    struct Case {
        const char* type;
        ColumnLayout expected;
    };
    // The widths without a single number are worked out: decimal(10,2) needs 10 digits, a point
    // and a sign, 12 in all, one less when unsigned, and decimal(5,0) has no point, so 6. An enum
    // is as wide as its longest member, with a doubled quote counted once (it's is 4), a set as
    // wide as all its members joined by commas (a,bc,d is 6). The third value is true just for
    // datetime and timestamp, the fourth just for a time with a fraction.
    const Case cases[] = {
        {"date", {10, Alignment::Left, false}},
        {"time", {10, Alignment::Left, false}},
        {"text", {10, Alignment::Left, false}},
        {"datetime", {10, Alignment::Left, true}},
        {"timestamp", {10, Alignment::Left, true}},
        // The fraction's digits do not make the column: laid out as the plain type.
        {"datetime(6)", {10, Alignment::Left, true}},
        {"timestamp(3)", {10, Alignment::Left, true}},
        {"time(6)", {10, Alignment::Left, false, true}},
        {"varchar(15)", {15, Alignment::Left, false}},
        {"char(8)", {8, Alignment::Left, false}},
        {"int(6) unsigned", {6, Alignment::Right, false}},
        {"bigint(20)", {20, Alignment::Right, false}},
        {"varbinary(4)", {4, Alignment::Right, false}},
        // The test for char is case-sensitive, as the server writes type names.
        {"CHAR(4)", {4, Alignment::Right, false}},
        // No single number in the parentheses: as wide as the longest value.
        {"decimal(10,2)", {12, Alignment::Right, false}},
        {"decimal(10,2) unsigned", {11, Alignment::Right, false}},
        {"decimal(5,0)", {6, Alignment::Right, false}},
        {"enum('M','B','none')", {4, Alignment::Left, false}},
        {"enum('it''s','a)b')", {4, Alignment::Left, false}},
        {"set('a','bc','d')", {6, Alignment::Left, false}},
    };
    for (const Case& c : cases) EXPECT_EQ(columnLayout(c.type), c.expected) << c.type;
}

TEST(ExportTextsTest, ProgressStepPathAndMessages) {
    struct Step {
        long long total, step;
    };
    // The step is a hundredth of the total with halves going to the even number: 50 gives 0, 51
    // gives 1, and 150 and 250 both give 2. A step of 0 means that no progress is shown between
    // the rows.
    for (Step s : {Step{0, 0}, {49, 0}, {50, 0}, {51, 1}, {150, 2}, {250, 2}, {1000, 10}, {2000000, 20000}}) {
        EXPECT_EQ(progressStep(s.total), s.step) << s.total;
    }
    // A path without a drive or a leading slash is shown under C:\, whether or not it names a
    // folder; the other two stay as they are.
    EXPECT_EQ(exportPathText("dataexport.txt"), "C:\\dataexport.txt");
    EXPECT_EQ(exportPathText("out\\may.txt"), "C:\\out\\may.txt");
    EXPECT_EQ(exportPathText("d:\\may.txt"), "d:\\may.txt");
    EXPECT_EQ(exportPathText("/srv/may.txt"), "/srv/may.txt");
    EXPECT_EQ(exportedMessage(7), "7 Records Exported");
    ExportResult outcome;
    // Each cut holds the column, the number of values cut and the row of the first one; the count
    // also decides between Value and Values.
    outcome.cuts = {{"calling_id", 1, 4}, {"units", 12, 2}};
    EXPECT_THAT(cutMessages(outcome), ElementsAre("1 Value Cut to the Column Width (first: column calling_id, row 4)",
                                                  "12 Values Cut to the Column Width (first: column units, row 2)"));
}

class DataExportTest : public DbToolsTest {
protected:
    void SetUp() override {
        DbToolsTest::SetUp();
        // The rows cover the cases the formats must tell apart: NULL and the empty string, a zero,
        // and values that fill their column to the last place.
        makeDatabase("tevra_export",
                     {"create table calls(calling varchar(15), code char(8), units int(6) unsigned, day date)",
                      "insert into calls values('4521111111','E6',12,'2009-01-05'),(NULL,'ABCDEFGH',0,NULL),"
                      "('1','',999999,'2009-12-31')"});
    }
    // The tests change single fields of what this returns, such as the path, to reach one failure
    // at a time.
    DataExport request(std::vector<std::string> columns, ExportFormat format) const {
        return {(workDir / "out.txt").string(), "tevra_export", "calls", std::move(columns), format};
    }
    // Each test gets a new view, but several exports within one test add up in it; a test that
    // counts records from the start needs a view of its own.
    RecordingExportView view;
};

TEST_F(DataExportTest, FixedWidthFollowsTheColumnTypesInTheChosenOrder) {
    ExportResult outcome =
        exportData(*connection, request({"units", "calling", "day", "code"}, ExportFormat::FixedWidth), view);
    EXPECT_EQ(outcome.records, 3);
    EXPECT_EQ(outcome.outcome, RunOutcome::Completed);
    EXPECT_TRUE(outcome.cuts.empty());
    // Each column is padded to its width and followed by three blanks, the last one too: 6 + 15 +
    // 10 + 8 and four times 3 make 51 characters before the line end. NULL and the empty string
    // both come out as blanks, so this form cannot tell them apart.
    EXPECT_EQ(readFile(workDir / "out.txt"),
              "    12   4521111111        2009-01-05   E6         \r\n"
              "     0                                  ABCDEFGH   \r\n"
              "999999   1                 2009-12-31              \r\n");
}

TEST_F(DataExportTest, CsvWritesPlainValuesAsTheyAreAndNullAsTheServerDoes) {
    exportData(*connection, request({"code", "units", "calling"}, ExportFormat::Csv), view);
    // Here NULL is \N and the empty code of the third row is nothing at all before its comma, so
    // the two stay distinct.
    EXPECT_EQ(readFile(workDir / "out.txt"), "E6,12,4521111111\r\nABCDEFGH,0,\\N\r\n,999999,1\r\n");
}

TEST_F(DataExportTest, CutValuesAreCountedPerColumn) {
    // The umlauts take two bytes each in UTF-8: äöü must fit a width of 3 although it has 6 bytes,
    // and the first text has 12 characters, two more than its column.
    makeDatabase("tevra_cuts", {"create table t(n int(3), s text, at datetime, name varchar(3))",
                                "insert into t values(12345,'äbcdefghijkl','2009-01-05 10:00:00','äöü'),"
                                "(1,'ab','2009-01-06 23:59:59','ä'),(-4567,'abcdefghijk',NULL,'abc')"});
    ExportResult outcome = exportData(
        *connection,
        {(workDir / "cut.txt").string(), "tevra_cuts", "t", {"n", "s", "at", "name"}, ExportFormat::FixedWidth}, view);
    // A number keeps its last digits, a text its first characters (not bytes); a
    // datetime cut to its date is meant so and not counted.
    EXPECT_EQ(readFile(workDir / "cut.txt"),
              "345   äbcdefghij   2009-01-05   äöü   \r\n"
              "  1   ab           2009-01-06   ä     \r\n"
              "567   abcdefghij                abc   \r\n");
    // Only columns with a cut get a message. Rows 1 and 3 are cut in both n and s; -4567 keeps 567
    // and so loses its sign as well.
    EXPECT_THAT(cutMessages(outcome), ElementsAre("2 Values Cut to the Column Width (first: column n, row 1)",
                                                  "2 Values Cut to the Column Width (first: column s, row 1)"));
}

// Values with fractions of a second lose no more than the plain types' values do.
TEST_F(DataExportTest, FractionalTimesAreLaidOutAsTheirPlainTypes) {
    // The timestamp is declared null explicitly, because a server may otherwise make such a column
    // NOT NULL and store the current time for a NULL.
    makeDatabase("tevra_fractions",
                 {"create table t(at datetime(6), stamp timestamp(3) null, span time(2), plain time)",
                  "insert into t values('2009-01-31 10:11:12.123456','2009-01-31 10:11:12.123','-838:59:58.99',"
                  "'10:11:12'),('2009-02-01 00:00:00.5',NULL,'10:11:12.5','-838:59:59')"});
    ExportResult outcome = exportData(*connection,
                                      {(workDir / "f.txt").string(),
                                       "tevra_fractions",
                                       "t",
                                       {"at", "stamp", "span", "plain"},
                                       ExportFormat::FixedWidth},
                                      view);
    // The fraction is dropped, not rounded: -838:59:58.99 stays at second 58 and just fills the 10
    // places.
    EXPECT_EQ(readFile(workDir / "f.txt"),
              "2009-01-31   2009-01-31   -838:59:58   10:11:12     \r\n"
              "2009-02-01                10:11:12     -838:59:59   \r\n");
    EXPECT_TRUE(outcome.cuts.empty());
}

TEST_F(DataExportTest, TypesWithoutASingleWidthAndMoreThanAHundredColumns) {
    std::string columns, values;
    std::vector<std::string> names;
    for (int k = 1; k <= 120; ++k) {
        names.push_back("c" + std::to_string(k));
        // Each piece begins with its comma, as the lists are appended after the three columns and
        // values written out below.
        columns += ",c" + std::to_string(k) + " int(3)";
        values += "," + std::to_string(k);
    }
    makeDatabase("tevra_types", {"create table t(d decimal(10,2), e enum('M','B'), s set('x','yy')" + columns + ")",
                                 "insert into t values(-12345678.90,'B','x,yy'" + values + ")"});
    // The three leading columns go in front of c1 to c120, so the export order matches the table
    // and the line can be checked by position.
    names.insert(names.begin(), {"d", "e", "s"});
    ExportResult outcome = exportData(
        *connection, {(workDir / "t.txt").string(), "tevra_types", "t", names, ExportFormat::FixedWidth}, view);
    std::string line = readFile(workDir / "t.txt");
    EXPECT_TRUE(outcome.cuts.empty());
    // The first 32 characters are four columns with their gaps: 12 + 3, 1 + 3, 4 + 3 and 3 + 3.
    EXPECT_EQ(line.substr(0, 32), "-12345678.90   B   x,yy     1   ");
    // The widths 12, 1 and 4, three blanks after each of the 123 columns, 120 numbers of width 3
    // and the line end add up to 748.
    EXPECT_EQ(line.size(), 12 + 1 + 4 + 3 * 123 + 120 * 3 + 2);
    EXPECT_EQ(line.substr(line.size() - 8), "120   \r\n");
}

TEST_F(DataExportTest, ProgressMovesEveryHundredthOfTheRows) {
    // seq_1_to_1000 is a virtual table of MariaDB's sequence engine, which gives the numbers
    // without inserting them one by one.
    makeDatabase("tevra_many", {"create table t(n int)", "insert into t select seq from seq_1_to_1000"});
    exportData(*connection, {(workDir / "many.txt").string(), "tevra_many", "t", {"n"}, ExportFormat::Csv}, view);
    // 1000 rows make a step of 10 and so 100 reports; one more 100 follows at the end, hence 101.
    ASSERT_EQ(view.progress.size(), 101u);
    EXPECT_EQ(view.progress[0], 1);
    EXPECT_EQ(view.progressAtRecord[0], 9);  // shown when record 10 was written, before its stop test
    EXPECT_EQ(view.progress[99], 100);
    EXPECT_EQ(view.progress[100], 100);

    RecordingExportView few;
    exportData(*connection, request({"units"}, ExportFormat::Csv), few);
    // Three rows give a step of 0, so the closing 100 is the only report.
    EXPECT_THAT(few.progress, ElementsAre(100));
}

TEST_F(DataExportTest, StopKeepsTheLinesWrittenSoFar) {
    makeDatabase("tevra_many", {"create table t(n int)", "insert into t select seq from seq_1_to_1000"});
    // The view is asked after a line has been written, so a stop at the third question keeps the
    // third record.
    view.stopAfter = 3;
    ExportResult outcome =
        exportData(*connection, {(workDir / "part.txt").string(), "tevra_many", "t", {"n"}, ExportFormat::Csv}, view);
    // A stop is a normal return with its own outcome, and the partial file stays at the path; a
    // failure throws instead.
    EXPECT_EQ(outcome.outcome, RunOutcome::Cancelled);
    EXPECT_EQ(outcome.records, 3);
    EXPECT_EQ(readFile(workDir / "part.txt"), "1\r\n2\r\n3\r\n");
    // The connection is free for the next statement.
    EXPECT_THAT(rows("select count(*) from tevra_many.t"), ElementsAre("1000"));
}

// Goes from requests that are refused before any row is read to writes that fail, checking the
// kind of exception each time, since callers can tell a bad request from a database error by it.
TEST_F(DataExportTest, FailuresSayWhatWentWrongAndLeaveNoFile) {
    std::filesystem::path out = workDir / "out.txt";
    EXPECT_THROW(exportData(*connection, request({}, ExportFormat::Csv), view), std::invalid_argument);
    DataExport noPath = request({"units"}, ExportFormat::Csv);
    noPath.path.clear();
    EXPECT_THROW(exportData(*connection, noPath, view), std::invalid_argument);
    // Fixed width needs the type of each column and so notices the unknown one itself, with an
    // invalid_argument. The comma-separated form passes the name on, and the server's refusal
    // arrives as a DbException.
    try {
        exportData(*connection, request({"units", "nothing"}, ExportFormat::FixedWidth), view);
        FAIL() << "an unknown column was exported";
    } catch (const std::invalid_argument& refusal) {
        EXPECT_STREQ(refusal.what(), "Unknown column 'nothing' in tevra_export.calls");
    }
    EXPECT_THROW(exportData(*connection, request({"units", "nothing"}, ExportFormat::Csv), view), DbException);
    // None of the refused exports above may have created the file, not even an empty one.
    EXPECT_FALSE(std::filesystem::exists(out));
    // The same failure again, now with an earlier export at the path: it must not be truncated
    // before the query has succeeded.
    std::ofstream(out, std::ios::binary) << "the last export\r\n";
    EXPECT_THROW(exportData(*connection, request({"units", "nothing"}, ExportFormat::Csv), view), DbException);
    EXPECT_EQ(readFile(out), "the last export\r\n");

    DataExport noFolder = request({"units"}, ExportFormat::Csv);
    // The missing folder is not created for the user; the export fails.
    noFolder.path = (workDir / "missing" / "out.txt").string();
    EXPECT_THROW(exportData(*connection, noFolder, view), std::runtime_error);

    // A full disk is a failure, not a success.
    DataExport full = request({"units"}, ExportFormat::Csv);
    // A Linux device that fails each write with "no space left", so a full disk can be tested
    // without filling one. Buffered output may report this only when flushed or closed, so those
    // results count too.
    full.path = "/dev/full";
    try {
        exportData(*connection, full, view);
        FAIL() << "writing to a full disk succeeded";
    } catch (const std::runtime_error& failure) {
        EXPECT_THAT(failure.what(), HasSubstr("Cannot write /dev/full: No space left on device"));
    }
    // The connection must still serve statements after all these failures, and the table must be
    // unchanged.
    EXPECT_THAT(rows("select count(*) from tevra_export.calls"), ElementsAre("3"));
}

// A disk that fills up half-way (the file size limit fails the writes as a full disk
// does): the previous export at the path stays whole and nothing else is left there.
TEST_F(DataExportTest, AnExportCutByAFullDiskKeepsThePreviousExport) {
    // A line is at least 64 bytes, with 60 nines, a digit, the comma and the line end, so 100000
    // rows come to over 6 MB and run well past the limit of 2 MiB set below.
    makeDatabase("tevra_many", {"create table t(n int, v varchar(60))",
                                "insert into t select seq, repeat('9',60) from seq_1_to_100000"});
    const std::filesystem::path folder = workDir / "full";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "out.txt", std::ios::binary) << "the last export\r\n";
    rlimit normal{};
    ::getrlimit(RLIMIT_FSIZE, &normal);
    // Only the soft limit is lowered. The hard limit stays, since a process without privileges
    // could not raise it again afterwards.
    rlimit small = normal;
    small.rlim_cur = 1 << 21;
    // By default this signal ends the process. Ignored, it lets the write fail with "File too
    // large", which the export can report. It has to be ignored before the limit takes effect.
    void (*normalSignal)(int) = std::signal(SIGXFSZ, SIG_IGN);
    ::setrlimit(RLIMIT_FSIZE, &small);
    try {
        exportData(*connection, {(folder / "out.txt").string(), "tevra_many", "t", {"n", "v"}, ExportFormat::Csv},
                   view);
        // ADD_FAILURE and not FAIL, which would return from the test here and leave the lowered
        // limit and the ignored signal to the tests that follow.
        ADD_FAILURE() << "the export went past the full disk";
    } catch (const std::runtime_error& failure) {
        EXPECT_THAT(failure.what(), HasSubstr("Cannot write " + (folder / "out.txt").string() + ": File too large"));
    }
    ::setrlimit(RLIMIT_FSIZE, &normal);
    std::signal(SIGXFSZ, normalSignal);
    EXPECT_EQ(readFile(folder / "out.txt"), "the last export\r\n");
    // One entry means just the previous export; a partial or temporary file left in the folder
    // would make it two.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);
}

// Uses each name as database, table and column at once. In the test's own SQL it goes through
// name(), while the export receives it raw and has to quote it itself.
TEST_F(DataExportTest, HostileNamesAreExportedAsThemselves) {
    for (const std::string& hostile : kHostileNames) {
        makeDatabase(hostile, {"create table " + name(hostile) + "(" + name(hostile) + " char(3), keep int)",
                               "insert into " + name(hostile) + " values('abc',1)"});
        DataExport request{(workDir / "h.txt").string(), hostile, hostile, {hostile, "keep"}, ExportFormat::FixedWidth};
        EXPECT_EQ(exportData(*connection, request, view).records, 1) << hostile;
        // The 13 blanks are the gap of 3 after the first column and 10 of padding: a plain int is
        // laid out 11 wide, and the 1 stands at its right end.
        EXPECT_EQ(readFile(workDir / "h.txt"), "abc" + std::string(13, ' ') + "1   \r\n") << hostile;
        request.format = ExportFormat::Csv;
        exportData(*connection, request, view);
        EXPECT_EQ(readFile(workDir / "h.txt"), "abc,1\r\n") << hostile;
    }
}

// Each character that a comma-separated line must protect, written as the server's own
// SELECT ... INTO OUTFILE writes it; only the line feed differs, escaped here (the
// server leaves it bare), and both files load back to the same value.
TEST_F(DataExportTest, CsvWritesEachSpecialCharacterAsTheServersOutfile) {
    struct Case {
        const char* name;
        const char* value;  // an SQL expression
        std::string ours, servers;
    };
    // The values pass through two levels of escapes: '\\\\N' in C++ is '\\N' in SQL and is stored
    // as the two characters \N. In the file that text becomes \\N, so it cannot be taken for NULL,
    // which is a single \N.
    const Case cases[] = {
        {"plain", "'abc'", "abc", "abc"},
        {"backslash", "'a\\\\b'", "a\\\\b", "a\\\\b"},
        {"comma", "'a,b'", "a\\,b", "a\\,b"},
        {"carriage return", "'a\\rb'", "a\\\rb", "a\\\rb"},
        {"line feed", "'a\\nb'", "a\\\nb", "a\nb"},
        {"NUL", "'a\\0b'", "a\\0b", "a\\0b"},
        {"the text \\N", "'\\\\N'", "\\\\N", "\\\\N"},
        {"the text NULL", "'NULL'", "NULL", "NULL"},
        {"NULL", "NULL", "\\N", "\\N"},
        {"tab and quote", "'a\\t\"b'", "a\t\"b", "a\t\"b"},
    };
    // A binary column keeps NUL and the control characters byte for byte, without a character set
    // having a say.
    makeDatabase("tevra_outfile", {"create table t(v varbinary(10))", "create table back(v varbinary(10))"});
    const std::filesystem::path serverFile = std::filesystem::path(testServer().dumpDir) / "tevra_outfile_case.txt";
    for (const Case& c : cases) {
        connection->execute("truncate table t");
        connection->execute(std::string("insert into t values(") + c.value + ")");
        // The server refuses to write INTO OUTFILE over an existing file, so the one from the case
        // before, or from a broken run, has to go first.
        std::filesystem::remove(serverFile);
        connection->execute("select v from t into outfile " + connection->quote(serverFile.string()) +
                            " fields terminated by ',' lines terminated by '\\r\\n'");
        EXPECT_EQ(readFile(serverFile), c.servers + "\r\n") << c.name;
        exportData(*connection, {(workDir / "ours.txt").string(), "tevra_outfile", "t", {"v"}, ExportFormat::Csv},
                   view);
        EXPECT_EQ(readFile(workDir / "ours.txt"), c.ours + "\r\n") << c.name;
        // Each file is loaded into the emptied table back and compared in hex. The separate test
        // for NULL keeps the reason for a difference visible when hex itself gives NULL.
        for (const std::filesystem::path& file : {serverFile, workDir / "ours.txt"}) {
            connection->execute("truncate table back");
            importTextFile(*connection, {file.string(), "tevra_outfile", "back", {"v"}});
            EXPECT_EQ(rows("select v is null, hex(v) from back"), rows("select v is null, hex(v) from t"))
                << c.name << " from " << file;
        }
    }
    std::filesystem::remove(serverFile);
}

// A table of every kind of column and of the values a text file finds hard, as the
// batch client shows it: cells joined by tabs, tab, line breaks, backslash and NUL
// escaped, NULL as `nullText`.
class RoundTripTest : public DataExportTest {
protected:
    // Row 1 is NULL in all columns but its key, row 2 holds extreme numbers and dates, row 3 empty
    // strings and zeros, and rows 4 and 5 text that resembles the file's own syntax. A value
    // ending in a backslash is one of them: written bare, it would swallow the comma after it. The
    // table back is made like t, so a difference between the two can only come from the way
    // through the file.
    void SetUp() override {
        DataExportTest::SetUp();
        makeDatabase(
            "tevra_round",
            {"create table t(id int primary key, i bigint, u bigint unsigned, d decimal(12,3), f double, fl float,"
             " day date, at datetime(6), span time(3), stamp timestamp(6) null, y year, c char(6), v varchar(40),"
             " t text, vb varbinary(16), bl blob, bt bit(8), e enum('a','b,c'), st set('x','y'), j json)",
             "create table back like t", "insert into t(id) values(1)",
             "insert into t values(2,-9223372036854775808,18446744073709551615,-123456789.125,1e-300,1.5,"
             "'2009-01-31','2009-01-31 23:59:59.999999','-838:59:59.000','2009-01-31 10:00:00.5',2009,"
             "'NULL','a\\\\b','\\\\N',x'00ff0d0a2c5c22',x'5c4e',b'1010','b,c','x,y','{\"a\": \"b,c\\\\n\"}')",
             "insert into t values(3,0,0,0,0,0,'1000-01-01','1000-01-01 00:00:00','00:00:00.001',"
             "'1970-01-02 00:00:00',1901,'','comma,inside','cr\\r\\nlf',x'',x'',b'0','a','',"
             "'[]')",
             "insert into t(id,c,v,t,vb,bl,bt) values(4,'ta\\tb','ends in \\\\','\"quoted\" \\0 text',"
             "x'0d',x'0a0a',b'1101')",
             "insert into t(id,v,t) values(5,'N','\xc3\xbcml\xc3\xa4ut,\\n\\\\N')"});
    }
    // Ordered by id, so that two tables holding the same rows give the same string whatever order
    // the server stores them in.
    std::string batchView(const std::string& table, const std::string& nullText) {
        DbRecordset result;
        result.open("select * from tevra_round." + table + " order by id", connection.get());
        std::string view;
        for (; !result.eof(); result.moveNext()) {
            for (int k = 0; k < result.fieldCount(); ++k) {
                if (k > 0) view += '\t';
                const std::optional<std::string>& value = result.cell(k);
                // The NULL text is added without escaping, while a stored \N becomes \\N through
                // batchText. With "\\N" as nullText the two therefore differ; with "NULL" a NULL
                // and the word look alike.
                view += value ? batchText(*value) : nullText;
            }
            view += '\n';
        }
        return view;
    }
    // Escapes tabs and line feeds inside a value, so that those left in the view are the ones
    // batchView puts between cells and rows. The backslash is doubled, or a stored \t of two
    // characters would look like a tab.
    static std::string batchText(const std::string& value) {
        std::string text;
        for (char c : value) {
            switch (c) {
            case '\t':
                text += "\\t";
                break;
            case '\n':
                text += "\\n";
                break;
            case '\r':
                text += "\\r";
                break;
            case '\\':
                text += "\\\\";
                break;
            // Works for values with a NUL inside because the string carries its length and the
            // loop does not stop there.
            case '\0':
                text += "\\0";
                break;
            default:
                text += c;
            }
        }
        return text;
    }
    // Reads the file back through the export and the import of the given forms.
    void roundTrip(ExportFormat format, CsvForm form) {
        // Taking the columns from the table itself gives export and import the same list in the
        // same order, and a column added to t in SetUp is covered without a change here.
        const std::vector<std::string> all = tableColumns(*connection, "tevra_round", "t");
        const std::string path = (workDir / "round.csv").string();
        EXPECT_EQ(exportData(*connection, {path, "tevra_round", "t", all, format}, view).records, 5);
        TextImport import{path, "tevra_round", "back", all};
        import.form = form;
        const ImportResult imported = importTextFile(*connection, import);
        EXPECT_EQ(imported.records, 5);
        EXPECT_EQ(imported.warnings, "");
    }
};

TEST_F(RoundTripTest, CsvReadsBackCellForCell) {
    roundTrip(ExportFormat::Csv, CsvForm::Escaped);
    EXPECT_EQ(batchView("back", "\\N"), batchView("t", "\\N"));
    // What the mariadb client's own LOAD DATA reads, without the import around it.
    connection->execute("truncate table tevra_round.back");
    // The table has just been emptied, and must be: a local load skips rows whose key already
    // exists, so the comparison below would pass on the rows of the first import.
    connection->execute("load data local infile " + connection->quote((workDir / "round.csv").string()) +
                        " into table tevra_round.back fields terminated by ',' lines terminated by '\\r\\n'");
    EXPECT_EQ(batchView("back", "\\N"), batchView("t", "\\N"));
}

TEST_F(RoundTripTest, QuotedCsvReadsBackAndAsASpreadsheetReadsIt) {
    roundTrip(ExportFormat::QuotedCsv, CsvForm::Quoted);
    EXPECT_EQ(batchView("back", "\\N"), batchView("t", "\\N"));
    // Python's csv module, as a spreadsheet sees the file: NULL is the word NULL there,
    // as in the batch client's grid.
    const std::filesystem::path script = workDir / "read.py";
    // The script escapes cells as batchText does, backslash first, or the backslashes added for
    // tabs and breaks would be doubled too. newline='' leaves line breaks inside quotes to the csv
    // reader, and latin-1 maps each byte to one character and back, so binary cells and UTF-8 text
    // pass through unchanged.
    std::ofstream(script) << "import csv, sys\n"
                             "def batch(c):\n"
                             "    for a, b in (('\\\\', '\\\\\\\\'), ('\\t', '\\\\t'), ('\\n', '\\\\n'),"
                             " ('\\r', '\\\\r'), ('\\0', '\\\\0')):\n"
                             "        c = c.replace(a, b)\n"
                             "    return c\n"
                             "with open(sys.argv[1], newline='', encoding='latin-1') as f:\n"
                             "    text = ''.join('\\t'.join(batch(c) for c in row) + '\\n' for row in csv.reader(f))\n"
                             "sys.stdout.buffer.write(text.encode('latin-1'))\n";
    const std::filesystem::path out = workDir / "read.txt";
    // The single quotes keep blanks in the paths together for the shell; a path that itself holds
    // a single quote would break the command.
    const std::string command = "/usr/bin/python3 '" + script.string() + "' '" + (workDir / "round.csv").string() +
                                "' > '" + out.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    EXPECT_EQ(readFile(out), batchView("t", "NULL"));
}

}  // namespace
}  // namespace tevra::test
