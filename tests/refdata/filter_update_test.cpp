/*
 * Runs updateFilter against a test database server and checks the rows, progress lines and
 * messages it leaves. A test writes fixed-position lines to a file in a temporary folder, run()
 * passes that file to the update with an emptied recording view, and the rows are read back over a
 * second connection, apart from the one under test. Tests of success follow numbers from input
 * line to stored row. Tests of bad input put a row in the table first and look for it unchanged
 * afterwards. The expected numbers rest on the area codes that SetUp adds.
 */
#include "refdata/filter_update.h"
#include "schema/first_time_setup.h"
#include "support/recording_session_view.h"
#include "support/test_server.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

namespace tevra {
namespace {

namespace fs = std::filesystem;

// clearProgress empties the lines alone, so messages pile up over several runs unless the whole
// view is replaced, as run() does. Tests that demand exactly one message depend on that.
class RecordingFilterView : public FilterUpdateView {
public:
    struct Message {
        std::optional<MessageIcon> icon;
        std::string text;
    };
    void clearProgress() override { lines.clear(); }
    void addProgressLine(const std::string& line) override { lines.push_back(line); }
    // No icon is kept as none at all, as the box shows it.
    void showMessage(MessageIcon icon, const std::string&, const std::string& text) override {
        messages.push_back({icon == MessageIcon::None ? std::nullopt : std::optional(icon), text});
    }
    std::vector<std::string> lines;
    std::vector<Message> messages;
};

// A line of the general layout: a name in positions 1 to 18, the exchange in 19 to 24,
// the number in 25 to 32, a blank and the cycle in 34.
std::string generalLine(const std::string& exg, const std::string& dn, char cycle,
                        const std::string& name = "SUBSCRIBER") {
    // resize cuts as well as fills, so each field keeps its position whatever the text: 18 + 6 + 8
    // + 1 + 1 makes 34. Widths count bytes, so a two-byte UTF-8 letter takes two positions.
    auto pad = [](std::string text, std::size_t width) {
        text.resize(width, ' ');
        return text;
    };
    return pad(name, 18) + pad(exg, 6) + pad(dn, 8) + " " + std::string(1, cycle);
}

// The special layout: the exchange in positions 1 to 6, the number in 7 to 16.
std::string specialLine(const std::string& exg, const std::string& dn) {
    std::string line = exg;
    line.resize(6, ' ');
    return line + dn;
}

// A file that cannot be opened reads as an empty string, which lets the missing-file case compare
// before and after like the others.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Members are public because the case tables hold lambdas that reach them through a
// FilterUpdateTest reference, which protected access would not allow from the classes TEST_F
// derives.
class FilterUpdateTest : public ::testing::Test {
public:
    void SetUp() override {
        // The order matters: leftovers of a broken-off run go first, the session connects, the
        // setup runs over it, and only then can the observer insert into cdrhome.exg.
        test::dropSystemDatabases();
        test::connectTestSession();
        test::RecordingSessionView quiet;
        runFirstTimeSetup(session(), quiet);
        observer = test::connectTestConnection();
        // CTLA gets a three-digit area code and KTLA a four-digit one. NGPE, used below, has none,
        // so its number is stored as it came.
        observer->execute("insert into cdrhome.exg values ('CTLA','452'), ('KTLA','4221')");
        std::string pattern = (fs::temp_directory_path() / "tevra-filter-XXXXXX").string();
        // mkdtemp writes the chosen name over the X's in place, so pattern holds the real folder
        // only after the call.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        work = pattern;
        request.workFolder = work;
        request.inputFile = (work / "input.txt").string();
    }
    void TearDown() override {
        test::RecordingSessionView quiet;
        session().disconnect(quiet);
        test::dropSystemDatabases();
        fs::remove_all(work);
    }

    void writeInput(const std::string& text) {
        std::ofstream out(request.inputFile, std::ios::binary | std::ios::trunc);
        out << text;
    }
    RunOutcome run() {
        view = {};
        return updateFilter(session().connection(), request, view);
    }
    std::vector<std::string> rows(const std::string& statement) {
        DbRecordset rs;
        rs.open(statement, observer.get());
        std::vector<std::string> values;
        for (; !rs.eof(); rs.moveNext()) values.push_back(rs.field(0).text());
        return values;
    }
    std::vector<std::string> workTables() {
        return rows(
            "select table_name from information_schema.tables where table_schema='cdrhome' and "
            "(table_name like 'filter%' and table_name not in ('filter','filter0')) order by table_name");
    }

    fs::path work;
    FilterUpdateRequest request;
    RecordingFilterView view;
    std::unique_ptr<DbConnection> observer;
};

TEST_F(FilterUpdateTest, GeneralLayoutTakesCyclesBAndCAndPutsAreaCodesBeforeLocalNumbers) {
    writeInput(generalLine("CTLA", "2345678", 'B') + "\r\n" + generalLine("CTLA", "2345679", 'C') +
               "\n" +                                                        // a line ended by LF alone
               generalLine("KTLA", "15501", 'B') + "\r\n" +                  // not a local number: kept as it is
               generalLine("CTLA", "2000001", 'B', "UNPAID") + "\r\n" +      // begins with U
               generalLine("CTLA", "2000002", 'X') + "\r\n" +                // no cycle of the filter
               generalLine("CTLA", "2000003", 'B').substr(0, 33) + "\r\n" +  // cut before the cycle
               "\r\n" + generalLine("CTLA", "2345678", 'B') + "\r\n");       // the same line again
    // The text after << is evaluated only when the assertion fails. It still tests for an empty
    // list, since a failed run without a message would have no element 0.
    ASSERT_EQ(run(), RunOutcome::Completed) << (view.messages.empty() ? "" : view.messages[0].text);
    const std::vector<std::string> expected = {
        "Extracting Data",
        "1 Lines Shorter Than 34 Characters Skipped, the First at Line 6",
        "4 Records Written",
        "Filter Table has No Data. Nothing To Dump",
        "Filter Table Truncated",
        "Area Code Added ",
        "3 Records inserted into filter",
        "* * * S U C C E S S * * *",
    };
    EXPECT_EQ(view.lines, expected);
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0].icon, MessageIcon::Information);
    EXPECT_EQ(view.messages[0].text, "Update Success");
    // Cycle B of the input is stored as M, and C as B. The local number 2345678 of CTLA gets 452
    // in front and becomes 4522345678, while 15501 stays as it was.
    EXPECT_EQ(rows("select concat_ws('|',exg,dn,cyc) from cdrhome.filter order by dn"),
              (std::vector<std::string>{"KTLA|15501|M", "CTLA|4522345678|M", "CTLA|4522345679|B"}));
    EXPECT_FALSE(fs::exists(work / "filter.csv")) << "the work file goes after a successful run";
    EXPECT_TRUE(workTables().empty());
}

TEST_F(FilterUpdateTest, SpecialLayoutTakesNumbersBeginningWith2AndASecondRunDumpsTheFirst) {
    request.type = FilterType::Special;
    // Three of the four lines are taken. NGPE and CT,LA have no row in exg, so 2123499 and 2345670
    // keep their seven digits; 4521234999 begins with 4 and is left out.
    writeInput(specialLine("CTLA", "2345678") + "\r\n" + specialLine("NGPE", "  2123499") +
               "\r\n" +                                      // blanks before the number; no area code known
               specialLine("CTLA", "4521234999") + "\r\n" +  // not a local number: not taken
               specialLine("CT,LA", "2345670") + "\r\n");    // a comma inside a value
    ASSERT_EQ(run(), RunOutcome::Completed);
    const std::string workFile = (work / "filter0.csv").string();
    EXPECT_EQ(view.lines, (std::vector<std::string>{"Writing " + workFile + " File", "3 Records Written",
                                                    "filter0 Table has No Data. Nothing To Dump",
                                                    "filter0 Table Truncated", "Area Code Added ",
                                                    "3 Records inserted into filter0", "* * * S U C C E S S * * *"}));
    const std::vector<std::string> content = {"NGPE|2123499", "CT,LA|2345670", "CTLA|4522345678"};
    EXPECT_EQ(rows("select concat_ws('|',exg,dn) from cdrhome.filter0 order by dn"), content);

    // The same input again: the three rows of the first run are dumped before the table is filled
    // anew, and the content afterwards equals the first, so rows are replaced and not added.
    ASSERT_EQ(run(), RunOutcome::Completed);
    const std::string dumpFile = (work / "filter0_old.csv").string();
    EXPECT_EQ(view.lines[2], "Dumping Old Data to " + dumpFile);
    EXPECT_EQ(view.lines[3], "3 Records Dumped");
    EXPECT_EQ(rows("select concat_ws('|',exg,dn) from cdrhome.filter0 order by dn"), content);
    std::string dump = readFile(dumpFile);
    for (const char* line : {"CTLA,4522345678\r\n", "NGPE,2123499\r\n"}) {
        EXPECT_NE(dump.find(line), std::string::npos) << dump;
    }
}

TEST_F(FilterUpdateTest, BadInputFailsNamingItAndLeavesTheTableAsItWas) {
    struct Case {
        const char* name;
        std::function<void(FilterUpdateTest&)> prepare;
        std::string messagePart;
    };
    const Case cases[] = {
        {"empty file", [](FilterUpdateTest& t) { t.writeInput(""); }, "input.txt is empty"},
        {"missing file", [](FilterUpdateTest& t) { t.request.inputFile += ".gone"; }, "Cannot open the filter file"},
        {"byte that is not ASCII",
         [](FilterUpdateTest& t) {
             t.writeInput(generalLine("CTLA", "2345678", 'B') + "\r\n" +
                          generalLine("CTLA", "2345679", 'B', "M\xc3\xbcLLER") + "\r\n");
         },
         "input.txt holds the byte 0xC3 at position 2"},
        // The number goes into an ascii column, which would keep the byte only as '?'.
        {"number with a byte that is not ASCII",
         [](FilterUpdateTest& t) {
             // 234567 fills positions 25 to 30, so the byte C3 falls on 31 and A9 on 32, the last
             // of the number field.
             t.writeInput(generalLine("CTLA", "2345678", 'B') + "\r\n" + generalLine("CTLA", "234567\xc3\xa9", 'B') +
                          "\r\n");
         },
         "input.txt holds the byte 0xC3 at position 31"},
        {"number with two cycles",
         [](FilterUpdateTest& t) {
             // Both lines become 4522345678 once 452 is put in front, one with cycle M and the
             // other with B. The exact repeat in the first test is merged; a repeat with another
             // cycle fails the run.
             t.writeInput(generalLine("CTLA", "2345678", 'B') + "\r\n" + generalLine("CTLA", "2345678", 'C') + "\r\n");
         },
         "The number 4522345678 is listed in"},
        {"no line of the layout", [](FilterUpdateTest& t) { t.writeInput(specialLine("CTLA", "2345678") + "\r\n"); },
         "fits the General filter layout"},
        {"the work file chosen as input",
         [](FilterUpdateTest& t) {
             // The path has to be set before writeInput, which writes to request.inputFile.
             // Comparing the content after the run then shows that the update did not overwrite
             // its own input.
             t.request.inputFile = (t.work / "filter.csv").string();
             t.writeInput(generalLine("CTLA", "2345678", 'B') + "\r\n");
         },
         "filter.csv is a file the update writes itself"},
        {"the dump file chosen as input",
         [](FilterUpdateTest& t) {
             t.request.inputFile = (t.work / "filter_old.csv").string();
             t.writeInput(generalLine("CTLA", "2345678", 'B') + "\r\n");
         },
         "filter_old.csv is a file the update writes itself"},
        {"one line longer than a line of the layout",
         [](FilterUpdateTest& t) { t.writeInput(generalLine("CTLA", "2345678", 'B') + std::string(300, ' ')); },
         "Line 1 of "},
        {"a long line after good ones",
         [](FilterUpdateTest& t) {
             // 257 characters is one past the longest line allowed, 256.
             t.writeInput(generalLine("CTLA", "2345678", 'B') + "\r\n" + std::string(257, 'x') + "\r\n");
         },
         "Line 2 of "},
        {"number too long with its area code",
         [](FilterUpdateTest& t) { t.writeInput(generalLine("KTLA", "23456789", 'B') + "\r\n"); },
         "putting the area codes before the numbers"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // gtest has already called SetUp once for the test. Calling it again for each case gives
        // fresh databases, a new folder and an inputFile back at input.txt, which the case before
        // may have changed.
        SetUp();
        observer->execute("insert into cdrhome.filter values ('CTLA','4521230100','M')");
        c.prepare(*this);
        const std::string input = readFile(request.inputFile);
        const RunOutcome outcome = run();
        EXPECT_EQ(outcome, RunOutcome::Failed);
        EXPECT_EQ(readFile(request.inputFile), input) << "the input file is left as it was";
        ASSERT_EQ(view.messages.size(), 1u);
        EXPECT_EQ(outcome.text(), view.messages[0].text);
        EXPECT_FALSE(view.messages[0].icon.has_value());
        EXPECT_NE(view.messages[0].text.find(c.messagePart), std::string::npos) << view.messages[0].text;
        EXPECT_NE(view.messages[0].text.find("Nothing was changed: cdrhome.filter keeps its previous rows"),
                  std::string::npos);
        ASSERT_FALSE(view.lines.empty());
        EXPECT_EQ(view.lines.back(), "* * * F A I L U R E * * *");
        EXPECT_EQ(rows("select concat_ws('|',exg,dn,cyc) from cdrhome.filter"),
                  std::vector<std::string>{"CTLA|4521230100|M"});
        EXPECT_TRUE(workTables().empty());
        TearDown();
    }
}

// Files of other systems end their lines with CR LF, LF or CR alone: each gives the
// same rows, also when the ends are mixed.
TEST_F(FilterUpdateTest, EveryLineEndIsRead) {
    const std::string first = generalLine("CTLA", "2345678", 'B'), second = generalLine("CTLA", "2345679", 'C');
    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"CR LF", first + "\r\n" + second + "\r\n"},
        {"LF", first + "\n" + second + "\n"},
        {"CR alone", first + "\r" + second + "\r"},
        {"mixed, the last line without an end", first + "\r\r\n" + second},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeInput(c.text);
        ASSERT_EQ(run(), RunOutcome::Completed) << (view.messages.empty() ? "" : view.messages[0].text);
        // Index 1 comes right after the opening line, so this also shows that no line was reported
        // as short: the empty line in the mixed case, between CR and CR LF, is passed over.
        EXPECT_EQ(view.lines[1], "2 Records Written");
        EXPECT_EQ(rows("select concat_ws('|',exg,dn,cyc) from cdrhome.filter order by dn"),
                  (std::vector<std::string>{"CTLA|4522345678|M", "CTLA|4522345679|B"}));
    }
}

// A device that never ends is read only up to its first line that is too long.
TEST_F(FilterUpdateTest, AnEndlessFileEndsTheRunAtItsFirstLine) {
    observer->execute("insert into cdrhome.filter values ('CTLA','4521230100','M')");
    // The device gives zero bytes without a line end, so the run can stop only through a limit of
    // its own, here at the 257th byte.
    request.inputFile = "/dev/zero";
    EXPECT_EQ(run(), RunOutcome::Failed);
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0].text.substr(0, 49), "Line 1 of /dev/zero is longer than 256 characters");
    EXPECT_NE(view.messages[0].text.find("The rest of the file was not read."), std::string::npos);
    EXPECT_EQ(rows("select dn from cdrhome.filter"), std::vector<std::string>{"4521230100"});
}

// A stream of valid lines that does not end is read up to the most lines a filter file
// may hold; nothing is written, neither the work file nor the table.
TEST_F(FilterUpdateTest, AStreamOfValidLinesEndsTheRunAtTheMostLinesAFilterHolds) {
    observer->execute("insert into cdrhome.filter values ('CTLA','4521230100','M')");
    request.mostLines = 1000;
    request.inputFile = (work / "filter.fifo").string();
    ASSERT_EQ(::mkfifo(request.inputFile.c_str(), 0600), 0);
    // Endless for the run; bounded here so that a run that does not stop cannot fill
    // the machine. The writer ends when the run closes the pipe.
    auto previous = std::signal(SIGPIPE, SIG_IGN);
    // Opening a pipe waits for the other end, so the writer needs its own thread while run() opens
    // the reading side. Until that happens the writer stays in its open, and join would not
    // return.
    std::thread writer([this] {
        std::ofstream out(request.inputFile, std::ios::binary);
        // With SIGPIPE ignored, a write after the reader has closed fails instead of ending the
        // process; the stream then tests false and the loop stops. The numbers count up from
        // 2000000, so they are distinct seven-digit local numbers.
        for (int n = 0; n < 200000 && out; ++n) out << generalLine("CTLA", std::to_string(2000000 + n), 'B') << "\r\n";
    });
    EXPECT_EQ(run(), RunOutcome::Failed);
    writer.join();
    // The old handler comes back only after join, since until then the writer may still be writing
    // to the closed pipe.
    std::signal(SIGPIPE, previous);
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0].text, request.inputFile +
                                         " holds more than 1000 lines, the most a filter file may hold: the rest of "
                                         "the file was not read.\nNothing was changed: cdrhome.filter keeps its "
                                         "previous rows.");
    EXPECT_EQ(rows("select dn from cdrhome.filter"), std::vector<std::string>{"4521230100"});
    EXPECT_FALSE(fs::exists(work / "filter.csv"));
    EXPECT_TRUE(workTables().empty());
}

TEST_F(FilterUpdateTest, NoFileChosenIsRefusedBeforeAnythingRuns) {
    request.inputFile.clear();
    EXPECT_EQ(run(), RunOutcome::Failed);
    ASSERT_EQ(view.messages.size(), 1u);
    // Unlike the bad-input failures above, this one carries the Critical icon and no progress
    // lines: the request is turned down before any step reports.
    EXPECT_EQ(view.messages[0].icon, MessageIcon::Critical);
    EXPECT_EQ(view.messages[0].text, "Please Select Input Data File");
    EXPECT_TRUE(view.lines.empty());
}

}  // namespace
}  // namespace tevra
