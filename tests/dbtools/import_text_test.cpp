#include "dbtools/import_text.h"
#include "dbtools/dbtools_fixture.h"
#include "schema/system_tables.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <thread>

namespace tevra::test {
namespace {

using Rows = std::vector<std::string>;

class ImportTextTest : public DbToolsTest {
protected:
    void SetUp() override {
        DbToolsTest::SetUp();
        makeDatabase("raw", {std::string(schema::kCreateRawTable)});
        // The ledger of the files imported into raw.raw lives there.
        makeDatabase("cdrhome", {});
    }
    // An extraction output: six fields a line, CR LF.
    std::string writeFile(const std::string& folder, const std::vector<std::string>& lines) {
        std::filesystem::create_directories(workDir / folder);
        std::filesystem::path path = workDir / folder / "morvil.txt";
        std::ofstream out(path, std::ios::binary);
        for (const std::string& line : lines) out << line << "\r\n";
        return path.string();
    }
};

TEST_F(ImportTextTest, ExtractionOutputFillsTheFirstSixColumnsOfRaw) {
    std::string path = writeFile(
        "it's here", {"2009-01-05,10:00:00,4521111111,0123456,60,2", "2009-01-06,23:59:59,4521111112,912345,5,1"});
    std::string backslashed = path;
    std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
    TextImport import{backslashed, "raw", "raw", tableColumns(*connection, "raw", "raw")};
    EXPECT_EQ(import.columns, (Rows{"date", "time", "calling_id", "called_id", "duration", "units", "exg"}));

    EXPECT_EQ(importTextFile(*connection, import).records, 2);

    EXPECT_EQ(rows("select * from raw.raw order by date"), (Rows{"2009-01-05|10:00:00|4521111111|0123456|60|2|NULL",
                                                                 "2009-01-06|23:59:59|4521111112|912345|5|1|NULL"}));
    EXPECT_EQ(importedMessage(2), "2 Records Imported");
}

TEST_F(ImportTextTest, StatementCarriesThePathAndNamesSafely) {
    TextImport import{"/data/it's\\morvil.txt", "raw", "ra`w", {"date", "time"}};
    EXPECT_EQ(importStatement(import, *connection),
              "LOAD DATA LOCAL INFILE '/data/it\\'s\\\\morvil.txt' INTO TABLE `raw`.`ra``w` FIELDS TERMINATED BY ',' "
              "LINES TERMINATED BY '\\r\\n' (`date`,`time`)");
}

TEST_F(ImportTextTest, ChosenColumnsInTheFileOrder) {
    std::string path = writeFile("plain", {"4521111111,2009-01-05"});
    EXPECT_EQ(importTextFile(*connection, {path, "raw", "raw", {"calling_id", "date"}}).records, 1);
    EXPECT_EQ(rows("select date,calling_id,duration from raw.raw"), Rows{"2009-01-05|4521111111|0"});
}

// An E10B calling number with its folder's area code is longer than calling_id: the
// server keeps the row but cuts the number, and the import must say so.
TEST_F(ImportTextTest, ValuesTheServerCutAreReported) {
    std::string path = writeFile(
        "long", {"2009-01-05,10:00:00,42210004221034,0123456,60,2", "2009-01-06,10:00:00,4521111112,912345,5,1"});
    const std::vector<std::string> six{"date", "time", "calling_id", "called_id", "duration", "units"};
    ImportResult imported = importTextFile(*connection, {path, "raw", "raw", six});
    EXPECT_EQ(imported.records, 2);
    EXPECT_EQ(imported.warnings,
              "1 Warning from the Server, the first: Data truncated for column 'calling_id' at row 1");

    std::string clean = writeFile("clean", {"2009-01-06,10:00:00,4521111112,912345,5,1"});
    imported = importTextFile(*connection, {clean, "raw", "raw", six});
    EXPECT_EQ(imported.records, 1);
    EXPECT_EQ(imported.warnings, "");
}

// raw.raw is ascii: after the first row the server keeps a character outside it as '?'
// with only a warning, so such a file stays out of raw.raw. Another table takes the
// file as the server loads it, with the warning said.
TEST_F(ImportTextTest, AValueThatIsNotAsciiKeepsTheFileOutOfRaw) {
    const std::vector<std::string> six{"date", "time", "calling_id", "called_id", "duration", "units"};
    connection->execute("insert into raw.raw(date,calling_id) values ('2009-01-01','4520000000')");
    std::string path = writeFile(
        "accent", {"2009-01-05,10:00:00,4521111111,0123456,60,2", "2009-01-05,10:01:00,452111111\xc3\xa9,0123456,60,2",
                   "2009-01-05,10:02:00,4521111113,0123456,60,2"});
    try {
        importTextFile(*connection, {path, "raw", "raw", six});
        ADD_FAILURE() << "the file was imported into raw.raw";
    } catch (const DbException& failure) {
        const std::string text = failure.what();
        EXPECT_EQ(text.rfind(path + " holds a value with a character that is not ASCII", 0), 0u) << text;
        EXPECT_NE(text.find("calling_id` at row 2"), std::string::npos) << text;
        EXPECT_NE(text.find("Nothing was imported into raw.raw."), std::string::npos) << text;
    }
    EXPECT_EQ(rows("select date,calling_id from raw.raw"), Rows{"2009-01-01|4520000000"});
    EXPECT_EQ(rows("select count(*) from information_schema.tables where table_name='raw_import'"), Rows{"0"});

    connection->execute("create table raw.copy like raw.raw");
    const ImportResult copied = importTextFile(*connection, {path, "raw", "copy", six});
    EXPECT_EQ(copied.records, 3);
    EXPECT_NE(copied.warnings.find("Incorrect string value"), std::string::npos) << copied.warnings;
}

// The server lists only its first @@max_error_count warnings: behind as many numbers
// it cut, a '?' the stage holds keeps the file out of raw.raw all the same.
TEST_F(ImportTextTest, AValueKeptAsAQuestionMarkBehindTheListedWarningsKeepsTheFileOutOfRaw) {
    const std::vector<std::string> six{"date", "time", "calling_id", "called_id", "duration", "units"};
    connection->execute("set session max_error_count=4");
    std::vector<std::string> lines(5, "2009-01-05,10:00:00,42210004221034,0123456,60,2");
    lines.push_back("2009-01-05,10:01:00,452111111\xc3\xa9,0123456,60,2");
    std::string path = writeFile("cut", lines);
    try {
        importTextFile(*connection, {path, "raw", "raw", six});
        ADD_FAILURE() << "the file was imported into raw.raw";
    } catch (const DbException& failure) {
        EXPECT_EQ(std::string(failure.what()),
                  path +
                      " holds a '?' in a number, and the server did not list all its warnings: it may be a "
                      "character that is not ASCII, which raw.raw keeps only as '?'. Nothing was imported into "
                      "raw.raw.");
    }
    EXPECT_EQ(rows("select count(*) from raw.raw"), Rows{"0"});
}

TEST_F(ImportTextTest, RefusalsNameTheProblem) {
    EXPECT_THROW(importTextFile(*connection, {"", "raw", "raw", {"date"}}), std::invalid_argument);
    EXPECT_THROW(importTextFile(*connection, {"/x.txt", "raw", "raw", {}}), std::invalid_argument);
    try {
        importTextFile(*connection, {(workDir / "missing.txt").string(), "raw", "raw", {"date"}});
        FAIL() << "a missing file was imported";
    } catch (const DbException& refusal) {
        EXPECT_GE(refusal.number(), 1);
    }
    EXPECT_THROW(tableColumns(*connection, "raw", "nothing"), DbException);
}

std::string writeText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
}

// The line end of most lines: a bare LF inside a field of a CR LF file does not make
// the load split records there.
TEST_F(ImportTextTest, MostLineEndsOfTheFirstMiBChooseTheLineEndOfTheLoad) {
    struct Case {
        const char* name;
        std::string text;
        LineEnd expected;
    };
    const std::string longLine(64 * 1024 - 1, 'x');
    const Case cases[] = {
        {"CR LF lines", "a\r\nb\r\n", LineEnd::CrLf},
        {"LF lines", "a\nb\n", LineEnd::Lf},
        {"a bare LF inside the first record of CR LF lines", "a\nb\r\nc\r\n", LineEnd::CrLf},
        {"one CR LF among LF lines", "a\r\nb\nc\n", LineEnd::Lf},
        {"as many of each", "a\nb\r\n", LineEnd::CrLf},
        {"no line end at all", "abc", LineEnd::CrLf},
        {"CR and LF read in two pieces", longLine + "\r\n", LineEnd::CrLf},
        {"LF after a long first line", longLine + "x\n", LineEnd::Lf},
        // The CSV export escapes the line breaks inside a value with a backslash.
        {"escaped line feeds inside the values of CR LF lines", "a\\\nb\\\nc\r\nd\\\n\r\n", LineEnd::CrLf},
        {"an escaped CR before an LF line end", "a\\\r\nb\n", LineEnd::Lf},
        {"an escaped backslash before the line end", "a\\\\\nb\\\\\n", LineEnd::Lf},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lineEndOf(readFileHead(writeText(workDir / "lines.txt", c.text)).bytes), c.expected) << c.name;
    }
    FileHead missing = readFileHead((workDir / "missing.txt").string());
    EXPECT_FALSE(missing.file);
    EXPECT_EQ(lineEndOf(missing.bytes), LineEnd::CrLf);
    TextImport lf{"/data/morvil.txt", "raw", "raw", {"date"}, LineEnd::Lf};
    EXPECT_EQ(importStatement(lf, *connection),
              "LOAD DATA LOCAL INFILE '/data/morvil.txt' INTO TABLE `raw`.`raw` FIELDS TERMINATED BY ',' "
              "LINES TERMINATED BY '\\n' (`date`)");
    TextImport quoted{"/data/may.csv", "raw", "raw", {"date"}, LineEnd::CrLf, CsvForm::Quoted};
    EXPECT_EQ(importStatement(quoted, *connection),
              "LOAD DATA LOCAL INFILE '/data/may.csv' INTO TABLE `raw`.`raw` FIELDS TERMINATED BY ',' "
              "OPTIONALLY ENCLOSED BY '\"' ESCAPED BY '' LINES TERMINATED BY '\\r\\n' (`date`)");
}

TEST_F(ImportTextTest, AFileOfLfLinesLoadsOneRecordPerLine) {
    const std::vector<std::string> six{"date", "time", "calling_id", "called_id", "duration", "units"};
    for (const char* end : {"\n", "\r\n"}) {
        connection->execute("truncate table raw.raw");
        std::string text = std::string("2009-01-05,10:00:00,4521111111,0123456,60,2") + end +
                           "2009-01-06,23:59:59,4521111112,912345,5,1" + end;
        ImportResult imported =
            importTextFile(*connection, {writeText(workDir / "lines.txt", text), "raw", "raw", six});
        EXPECT_EQ(imported.records, 2);
        EXPECT_EQ(imported.warnings, "");
        EXPECT_EQ(rows("select * from raw.raw order by date"),
                  (Rows{"2009-01-05|10:00:00|4521111111|0123456|60|2|NULL",
                        "2009-01-06|23:59:59|4521111112|912345|5|1|NULL"}));
    }
}

// Records ended by CR alone, enough to make a line longer than `longest` when read to LF.
std::string crLines(const std::string& record, std::size_t longest) {
    std::string text;
    while (text.size() <= longest) text += record;
    return text;
}

// A line longer than any the columns could hold ends the load there: the lines before
// it are in, the rest of the file is never read, so that a file without line ends
// (a device that never ends) cannot grow the server without end.
TEST_F(ImportTextTest, ALineLongerThanTheTableCouldHoldEndsTheLoad) {
    const std::vector<std::string> six{"date", "time", "calling_id", "called_id", "duration", "units"};
    connection->execute("create table raw.copy like raw.raw");
    const std::size_t longest = longestImportLine(*connection, {"", "raw", "copy", six});
    EXPECT_EQ(longest, kImportLineSlack + 6 * (2 * kWidestPlainValue + 1));
    const std::string good = "2009-01-05,10:00:00,4521111111,0123456,60,2\r\n";
    struct Case {
        const char* name;
        std::string path;
        int line;
        long long rowsLeft;
    };
    const Case cases[] = {
        {"a device that never ends", "/dev/zero", 1, 0},
        {"a long line after two good ones",
         writeText(workDir / "long.txt", good + good + std::string(longest + 1, '7') + "\r\n" + good), 3, 2},
        {"a file whose lines end in CR alone",
         writeText(workDir / "cr.txt", crLines(good.substr(0, good.size() - 2) + "\r", longest)), 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        connection->execute("truncate table raw.copy");
        try {
            importTextFile(*connection, {c.path, "raw", "copy", six});
            ADD_FAILURE() << "the file was loaded";
        } catch (const DbException& failure) {
            EXPECT_EQ(failure.number(), kErrorLocalFileLineTooLong);
            EXPECT_EQ(std::string(failure.what()),
                      "Line " + std::to_string(c.line) + " of " + c.path + " is longer than " +
                          std::to_string(longest) +
                          " bytes, the longest line the table can hold: the rest of the file was not read. Part of "
                          "the file may be in raw.copy already: the table now holds " +
                          std::to_string(c.rowsLeft) + " rows.");
        }
        EXPECT_EQ(rows("select count(*) from raw.copy"), Rows{std::to_string(c.rowsLeft)});
    }
    // Into raw.raw, all or nothing: the lines before the long one are not kept either.
    try {
        importTextFile(*connection, {cases[1].path, "raw", "raw", six});
        ADD_FAILURE() << "the file was loaded";
    } catch (const DbException& failure) {
        EXPECT_EQ(failure.number(), kErrorLocalFileLineTooLong);
        EXPECT_NE(std::string(failure.what()).find("Nothing was imported into raw.raw."), std::string::npos)
            << failure.what();
    }
    EXPECT_EQ(rows("select count(*) from raw.raw"), Rows{"0"});
    // The same connection loads a whole file afterwards, with no limit left over.
    connection->execute("truncate table raw.raw");
    EXPECT_EQ(importTextFile(*connection, {writeText(workDir / "good.txt", good), "raw", "raw", six}).records, 1);
}

// A pipe cannot be read twice: the line-end look and the load share one read of it, so
// every line arrives, whatever table it goes into. raw.raw remembers a file by its
// content and takes only a file it can read twice: the pipe is refused unopened.
TEST_F(ImportTextTest, APipeIsReadOnceOrRefusedUnopened) {
    const std::vector<std::string> six{"date", "time", "calling_id", "called_id", "duration", "units"};
    connection->execute("create table raw.copy like raw.raw");
    const std::string fifo = (workDir / "calls.fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // More than the line-end look reads.
    std::string text;
    int lines = 0;
    for (; text.size() <= 2 * kLineEndLook; ++lines) {
        text += "2009-01-05,10:00:00," + std::to_string(4521000000 + lines) + ",0123456,60,2\n";
    }
    // Should the pipe's reader go early, the writer ends instead of being killed.
    auto previous = std::signal(SIGPIPE, SIG_IGN);
    std::thread writer([&] { std::ofstream(fifo, std::ios::binary) << text; });
    const ImportResult imported = importTextFile(*connection, {fifo, "raw", "copy", six});
    EXPECT_EQ(imported.records, lines);
    writer.join();
    std::signal(SIGPIPE, previous);
    EXPECT_EQ(imported.lineEnd, LineEnd::Lf);
    EXPECT_EQ(rows("select count(*), count(distinct calling_id) from raw.copy"),
              Rows{std::to_string(lines) + "|" + std::to_string(lines)});

    try {
        importTextFile(*connection, {fifo, "raw", "raw", six});
        ADD_FAILURE() << "the pipe was imported into raw.raw";
    } catch (const std::runtime_error& refusal) {
        EXPECT_EQ(std::string(refusal.what()), "The file " + fifo + " is not a regular file");
    }
    EXPECT_EQ(rows("select count(*) from raw.raw"), Rows{"0"});
}

// A backslash in a file name of this machine is part of the name.
TEST_F(ImportTextTest, AFileNameWithABackslashIsTheFileImported) {
    const std::vector<std::string> six{"date", "time", "calling_id", "called_id", "duration", "units"};
    std::string path = writeText(workDir / "jan\\09.txt", "2009-01-05,10:00:00,4521111111,0123456,60,2\r\n");
    EXPECT_EQ(importTextFile(*connection, {path, "raw", "raw", six}).records, 1);
    const std::string missing = (workDir / "feb\\09.txt").string();
    try {
        importTextFile(*connection, {missing, "raw", "raw", six});
        FAIL() << "a missing file was imported";
    } catch (const DbException& refusal) {
        EXPECT_NE(std::string(refusal.what()).find("'" + missing + "'"), std::string::npos) << refusal.what();
    }
}

// A MyISAM table sized for a few rows fills up part-way through the file, as a full
// disk would stop it: the rows loaded so far stay, and the failure gives their count.
TEST_F(ImportTextTest, AFailedImportGivesTheRowsItLeftInTheTable) {
    connection->execute("create table raw.small(`n` int not null) engine=MyISAM max_rows=10 avg_row_length=4");
    std::string text;
    for (int n = 1; n <= 100000; ++n) text += std::to_string(n) + "\r\n";
    try {
        importTextFile(*connection, {writeText(workDir / "numbers.txt", text), "raw", "small", {"n"}});
        FAIL() << "the table did not fill up";
    } catch (const DbException& failure) {
        std::string held = rows("select count(*) from raw.small").at(0);
        EXPECT_GT(std::stol(held), 0);
        EXPECT_LT(std::stol(held), 100000);
        std::string message = failure.what();
        EXPECT_NE(message.find("full"), std::string::npos) << message;
        EXPECT_NE(
            message.find(". Part of the file may be in raw.small already: the table now holds " + held + " rows."),
            std::string::npos)
            << message;
    }
    // A file that cannot be opened brought nothing.
    try {
        importTextFile(*connection, {(workDir / "missing.txt").string(), "raw", "small", {"n"}});
        FAIL() << "a missing file was imported";
    } catch (const DbException& failure) {
        EXPECT_EQ(std::string(failure.what()), "Cannot open the file '" + (workDir / "missing.txt").string() +
                                                   "': No such file or directory. Nothing was imported.");
    }
}

// The protocol carries a statement's warning count in 16 bits: 70000 lines that each
// lack a column are counted in full, not as 65535.
TEST_F(ImportTextTest, AWarningCountPastTheProtocolsSixteenBitsIsCountedInFull) {
    connection->execute("create table raw.pairs(`n` int, `m` int)");
    std::string text;
    for (int n = 1; n <= 70000; ++n) text += std::to_string(n) + "\r\n";
    const ImportResult imported =
        importTextFile(*connection, {writeText(workDir / "short.txt", text), "raw", "pairs", {"n", "m"}});
    EXPECT_EQ(imported.records, 70000);
    EXPECT_EQ(imported.warnings,
              "70000 Warnings from the Server, the first: Row 1 doesn't contain data for all columns");
}

// Into raw.raw a Stop before the move and a content imported before end the import
// as outcomes, not as exceptions: nothing goes in, the stage goes, and a refusal names
// the earlier import so that the face can ask about importing it once more.
TEST_F(ImportTextTest, AStopAndARepeatedContentEndTheImportWithTheirOutcome) {
    const std::vector<std::string> six{"date", "time", "calling_id", "called_id", "duration", "units"};
    const std::string path = writeFile("once", {"2009-01-05,10:00:00,4521111111,0123456,60,2"});
    TextImport stopped{path, "raw", "raw", six};
    stopped.mayMove = [] { return false; };
    const ImportResult cancelled = importTextFile(*connection, stopped);
    EXPECT_EQ(cancelled.outcome, RunOutcome::Cancelled);
    EXPECT_EQ(cancelled.outcome.text(), "Import Stopped. Nothing was imported into raw.raw.");
    EXPECT_EQ(cancelled.records, 0);
    EXPECT_FALSE(cancelled.earlier);
    EXPECT_EQ(rows("select count(*) from raw.raw"), Rows{"0"});
    EXPECT_EQ(rows("select count(*) from information_schema.tables where table_name='raw_import'"), Rows{"0"});

    const ImportResult first = importTextFile(*connection, {path, "raw", "raw", six});
    EXPECT_EQ(first.outcome, RunOutcome::Completed);
    EXPECT_EQ(first.records, 1);
    const ImportResult refused = importTextFile(*connection, {path, "raw", "raw", six});
    EXPECT_EQ(refused.outcome, RunOutcome::Failed);
    EXPECT_EQ(refused.outcome.text().rfind(path + " was imported into raw.raw on ", 0), 0u) << refused.outcome.text();
    EXPECT_NE(refused.outcome.text().find("Nothing was imported."), std::string::npos) << refused.outcome.text();
    ASSERT_TRUE(refused.earlier);
    EXPECT_EQ(refused.earlier->file, path);
    EXPECT_EQ(refused.earlier->records, 1);
    EXPECT_EQ(refused.records, 0);
    EXPECT_EQ(rows("select count(*) from raw.raw"), Rows{"1"});
    EXPECT_EQ(rows("select count(*) from information_schema.tables where table_name='raw_import'"), Rows{"0"});

    TextImport again{path, "raw", "raw", six};
    again.again = true;
    EXPECT_EQ(importTextFile(*connection, again).outcome, RunOutcome::Completed);
    EXPECT_EQ(rows("select count(*) from raw.raw"), Rows{"2"});
}

}  // namespace
}  // namespace tevra::test
