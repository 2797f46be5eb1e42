/*
 * Checks the text files that row 10 has the database server write from the month's table. The
 * fixture loads four calls with rows 4 and 5 and lets row 9 set their bill cycles, so the tests
 * start from a finished table and run the dump alone. The server does not overwrite a file, which
 * is why the dumps are removed before and after a test. Later tests cover a file that exists, a
 * folder the server refuses, and a dump cut short, which a record in the database marks as begun
 * so that the next run can call the file partial.
 */
#include "cdrtables/cdr_fixture.h"
#include "cdrtables/data_dumps.h"
#include "cdrtables/dump_record.h"
#include "support/test_server.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace tevra::test {
namespace {

namespace fs = std::filesystem;
using Rows = std::vector<std::string>;

// Calls of the month with their bill cycles once the filter has marked them.
class DumpsTest : public CdrTablesTest {
protected:
    void SetUp() override {
        CdrTablesTest::SetUp();
        removeDumps();
        insertFilter({{"4521111111", "M"}, {"4411111111", "B"}});
        // The four calls differ in the called number, which is what the dump choices go by: a
        // leading 0, a leading 9, a local number and null. 4522222222 is not in the filter and
        // gets no cycle.
        insertRaw({{"2009-01-05", "10:00:00", "4521111111", "0123456", 60, 2, "E1"},  // STD, monthly
                   {"2009-01-06", "08:30:05", "4411111111", "912345", 5, 1, "E1"},    // '9' level, bimonthly
                   {"2009-01-07", "23:59:59", "4522222222", "212345", 7, 1, "E2"},    // local, no cycle
                   {"2009-01-08", "00:00:00", "4411111111", std::nullopt, 0, 0, "E1"}});
        run(options({4, 5, 9}));
        // Drops what the preparing run recorded, so that a test sees the messages of its own run
        // alone.
        view = RecordingView{};
    }
    void TearDown() override {
        removeDumps();
        CdrTablesTest::TearDown();
    }
    void removeDumps() {
        for (const char* name : {"jan09.cdr", "jan09_mon.cdr", "jan09_bi.cdr"}) fs::remove(dumpFile(name));
    }
    static fs::path dumpFile(const std::string& name) { return fs::path(testServer().dumpDir) / name; }
    // Read in binary to keep the CR LF ends. A file that is not there reads as empty text, so a
    // test expecting an empty dump has to check that it exists first.
    static std::string readDump(const std::string& name) {
        std::ifstream in(dumpFile(name), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

// The date is turned to day first and the calling number loses its area code: 4521111111 leaves
// its last seven digits, while 4411111111 below leaves six. A null called number is written as \N.
const char* kStdLine = "E1,05-01-2009,10:00:00,1111111,0123456,60,2\r\n";
const char* kNineLine = "E1,06-01-2009,08:30:05,111111,912345,5,1\r\n";
const char* kLocalLine = "E2,07-01-2009,23:59:59,2222222,212345,7,1\r\n";
const char* kNullLine = "E1,08-01-2009,00:00:00,111111,\\N,0,0\r\n";

TEST_F(DumpsTest, EveryChoiceWritesItsFiles) {
    struct Case {
        const char* name;
        DumpChoice choice;
        bool filtered;
        std::vector<std::pair<std::string, std::string>> files;
    } cases[] = {
        {"STD calls", DumpChoice::StdCallsOnly, false, {{"jan09.cdr", kStdLine}}},
        {"STD and 9", DumpChoice::StdAndNineLevel, false, {{"jan09.cdr", std::string(kStdLine) + kNineLine}}},
        {"all calls",
         DumpChoice::AllCalls,
         false,
         {{"jan09.cdr", std::string(kStdLine) + kNineLine + kLocalLine + kNullLine}}},
        {"filtered STD", DumpChoice::StdCallsOnly, true, {{"jan09_mon.cdr", kStdLine}, {"jan09_bi.cdr", ""}}},
        {"filtered STD and 9",
         DumpChoice::StdAndNineLevel,
         true,
         {{"jan09_mon.cdr", kStdLine}, {"jan09_bi.cdr", kNineLine}}},
        {"filtered all",
         DumpChoice::AllCalls,
         true,
         {{"jan09_mon.cdr", kStdLine}, {"jan09_bi.cdr", std::string(kNineLine) + kNullLine}}},
    };
    // A filtered dump goes into one file for each cycle and leaves out the call of 4522222222,
    // which has none. A cycle without calls still gets its file: jan09_bi.cdr is empty for the STD
    // calls.
    for (const Case& c : cases) {
        removeDumps();
        CdrTableOptions chosen = options({10});
        chosen.dump = c.choice;
        chosen.dumpFilteredOnly = c.filtered;
        EXPECT_EQ(run(chosen), RunOutcome::Completed) << c.name;
        for (const auto& [file, content] : c.files) {
            ASSERT_TRUE(fs::exists(dumpFile(file))) << c.name << ": " << file;
            EXPECT_EQ(readDump(file), content) << c.name << ": " << file;
        }
        // The filtered choice writes the two cycle files in place of jan09.cdr, not beside it.
        EXPECT_EQ(fs::exists(dumpFile("jan09.cdr")), !c.filtered) << c.name;
        EXPECT_EQ(view.rows[9].status, kStatusCompleted) << c.name;
    }
}

TEST_F(DumpsTest, FilterMarksTheCycleOfTheCallingNumber) {
    EXPECT_EQ(rows("select calling_id,date,cyc from cdr.jan09 order by date"),
              (Rows{"4521111111|2009-01-05|M", "4411111111|2009-01-06|B", "4522222222|2009-01-07|NULL",
                    "4411111111|2009-01-08|B"}));
}

TEST_F(DumpsTest, EmptyAreaCodesShortenEveryNumberToSix) {
    CdrTableOptions chosen = options({10});
    // The chosen area codes decide which numbers keep seven digits. With none chosen, 4521111111
    // becomes 111111 instead of 1111111.
    chosen.areaCodes = "";
    run(chosen);
    EXPECT_EQ(readDump("jan09.cdr"), "E1,05-01-2009,10:00:00,111111,0123456,60,2\r\n");
}

TEST_F(DumpsTest, ExistingDumpFileIsNamedAndTheRunAbandoned) {
    // A fifth raw call is added after the month was loaded; row 11 would clean up the raw table,
    // so a count of 5 shows that it did not run.
    insertRaw({{"2009-02-01", "10:00:00", "4521111111", "0123456", 60, 2, "E1"}});
    run(options({10}));
    view = RecordingView{};
    EXPECT_EQ(run(options({10, 11})), RunOutcome::Failed);

    std::string file = dumpFile("jan09.cdr").string();
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0].text, dumpFileExistsMessage(file));
    EXPECT_NE(view.messages[0].text.find(file), std::string::npos);
    EXPECT_EQ(view.rows[10].status, kStatusPending) << "the clean-up is not done";
    EXPECT_EQ(value("select count(*) from raw.raw"), "5");
    EXPECT_EQ(readDump("jan09.cdr"), kStdLine) << "the first dump stays";
}

// With no dump folder chosen the dump goes into the server's own folder; a folder the
// server may not write into is refused in plain words, naming the folder it allows,
// and no "Running" is left in the status panels.
TEST_F(DumpsTest, TheServersOwnFolderUnlessAnotherIsChosen) {
    CdrTableOptions unset = options({10});
    // The dump is then found in the test server's dump folder, where dumpFile looks.
    unset.dumpDir.clear();
    EXPECT_EQ(run(unset), RunOutcome::Completed);
    EXPECT_EQ(readDump("jan09.cdr"), kStdLine);

    view = RecordingView{};
    CdrTableOptions elsewhere = options({10});
    elsewhere.dumpDir = "/dump";
    EXPECT_EQ(run(elsewhere), RunOutcome::Failed);
    ASSERT_EQ(view.messages.size(), 1u);
    // The folder is read from the server, because the message has to name the one that this server
    // allows.
    std::string allowed = value("select @@secure_file_priv");
    EXPECT_EQ(view.messages[0].text,
              "The server refused to write the dump file /dump/jan09.cdr. It writes files only "
              "into its own folder " +
                  allowed +
                  " (its setting secure_file_priv) and the folders below it that exist. Choose that "
                  "folder as the dump folder (--dump-dir, or the setting DumpFolder), or leave "
                  "the dump folder unset.");
    ASSERT_FALSE(view.progress.empty());
    EXPECT_EQ(view.progress.back(), " | ") << "the status panels are cleared after the abort";
    // A null setting means no folder is allowed at all, so the message sends the reader to the
    // administrator and proposes no other folder.
    EXPECT_EQ(dumpRefusedMessage("/dump/jan09.cdr", std::nullopt),
              "The server refused to write the dump file /dump/jan09.cdr. It writes no files at all (its setting "
              "secure_file_priv is NULL): the server's administrator must give it a folder for the dumps.");
}

// The server cannot write a dump beside its name and rename it, so a dump that its full
// disk cuts short stays under the final name. The run says that the file is partial,
// and so does the next one, which the server refuses because the file exists. The full
// disk is a tiny file system mounted inside the server's dump folder.
TEST_F(DumpsTest, ADumpCutShortByAFullServerDiskIsCalledPartialNowAndAtTheNextRun) {
    fs::path full = fs::path(testServer().dumpDir) / "full";
    fs::create_directories(full);
    if (std::system(("mount -t tmpfs -o size=4k,mode=0777 tevra-full " + full.string() + " 2>/dev/null").c_str()) !=
        0) {
        fs::remove(full);
        GTEST_SKIP() << "a tiny file system cannot be mounted here (needs root)";
    }
    // The destructor also runs when an ASSERT leaves the test early. It unmounts first, since a
    // folder in use as a mount point cannot be removed.
    struct Unmount {
        fs::path at;
        ~Unmount() {
            std::system(("umount " + at.string()).c_str());
            fs::remove_all(at);
        }
    } unmount{full};
    // Each added call makes a line of 45 bytes, so 2000 of them need about 90000 bytes: far more
    // than the 4096 of the mount, and well within the 1 MB it is given later.
    connection->execute(
        "insert into cdr.jan09 (date,time,calling_id,called_id,duration,units,exg) "
        "select '2009-01-09','10:00:00',concat('452',1000000+seq),'0123456',60,2,'E1' from cdr.seq_1_to_2000");
    CdrTableOptions chosen = options({10});
    chosen.dumpDir = full.string();
    const std::string file = (full / "jan09.cdr").string();

    EXPECT_EQ(run(chosen), RunOutcome::Failed);
    ASSERT_EQ(view.messages.size(), 1u);
    // rfind from position 0 finds the text at the start of the message or not at all, so this is a
    // test of the beginning.
    EXPECT_EQ(view.messages[0].text.rfind("The dump into " + file + " was cut short: ", 0), 0u)
        << view.messages[0].text;
    EXPECT_NE(view.messages[0].text.find("is partial"), std::string::npos) << view.messages[0].text;
    ASSERT_TRUE(fs::exists(file)) << "the server left its partial file";
    EXPECT_LE(fs::file_size(file), 4096u);

    view = RecordingView{};
    EXPECT_EQ(run(chosen), RunOutcome::Failed);
    ASSERT_EQ(view.messages.size(), 1u);
    // The file exists in this run too, but the record left by the first run changes the message
    // from the plain refusal to one that calls it partial.
    EXPECT_EQ(
        view.messages[0].text.rfind("The dump file " + file + " already exists and is partial: the dump begun ", 0), 0u)
        << view.messages[0].text;

    // Once the partial file is gone, the month is dumped whole and the next refusal is
    // the plain one.
    fs::remove(file);
    std::system(("mount -o remount,size=1m " + full.string()).c_str());
    view = RecordingView{};
    EXPECT_EQ(run(chosen), RunOutcome::Completed) << (view.messages.empty() ? "" : view.messages[0].text);
    view = RecordingView{};
    // The dump before this one finished, so its record no longer makes the file partial.
    EXPECT_EQ(run(chosen), RunOutcome::Failed);
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0].text, dumpFileExistsMessage(file));
}

// A dump cut short leaves its record "begun"; runs without row 10 leave it so, and the
// next dump still calls the file partial instead of merely there.
TEST_F(DumpsTest, OnlyADumpChangesTheDumpRecord) {
    const std::string file = dumpFile("jan09.cdr").string();
    // Stands in for a dump that was cut short: the record says begun, and the server has written a
    // file under that name.
    recordDumpBegun(*connection, file);
    connection->execute("select 1 into outfile " + connection->quote(file));
    // One of the lists is empty, so a run with no row ticked has to leave the record alone as
    // well.
    for (const std::vector<int>& rows : {std::vector<int>{6, 7}, std::vector<int>{9}, std::vector<int>{}}) {
        view = RecordingView{};
        EXPECT_EQ(run(options(rows)), RunOutcome::Completed);
        EXPECT_EQ(readDumpRecord(*connection, file).state, DumpState::Begun) << rows.size() << " rows ticked";
    }
    view = RecordingView{};
    EXPECT_EQ(run(options({10})), RunOutcome::Failed);
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(
        view.messages[0].text.rfind("The dump file " + file + " already exists and is partial: the dump begun ", 0), 0u)
        << view.messages[0].text;
}

TEST_F(DumpsTest, NoChoiceSendsNothing) {
    // Row 10 is ticked but there is nothing to dump, so the row stays pending and no file appears.
    CdrTableOptions chosen = options({10});
    chosen.dump = DumpChoice::None;
    run(chosen);
    EXPECT_EQ(view.rows[9].status, kStatusPending);
    EXPECT_FALSE(fs::exists(dumpFile("jan09.cdr")));
}

}  // namespace
}  // namespace tevra::test
