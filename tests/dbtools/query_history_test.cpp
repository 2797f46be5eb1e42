/*
 * Checks the list of statements run so far, newest first, and the file that keeps it. QueryHistory
 * holds the entries and a cursor: the two recall calls move it, addRun resets it, and after a
 * remove it must still lead to an entry of the list. The file functions write one entry a line and
 * read them back in the same order. HistoryStore works on top of them and hands back the list last
 * saved even while the file cannot be written.
 */
#include "dbtools/query_history.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <fstream>
#include <sstream>

namespace tevra {
namespace {

namespace fs = std::filesystem;
using Entries = std::vector<std::string>;

// Counts down to put the newest first: numbered(60) has "select 60" at index 0 and "select 1" at
// index 59.
Entries numbered(int count, const std::string& prefix = "select ") {
    Entries entries;
    for (int i = count; i >= 1; --i) entries.push_back(prefix + std::to_string(i));
    return entries;
}

class QueryHistoryFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps two runs at the same time out of each other's folder.
        folder = fs::temp_directory_path() / ("tevra-history-" + std::to_string(::getpid()));
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }
    fs::path folder;
};

TEST(QueryHistory, RunsKeepTheNewest51AndRepeats) {
    QueryHistory history;
    for (int i = 1; i <= 52; ++i) history.addRun("select " + std::to_string(i));
    ASSERT_EQ(history.entries().size(), 51u);
    EXPECT_EQ(history.entries().front(), "select 52");
    EXPECT_EQ(history.entries().back(), "select 2") << "the 52nd run drops the oldest";

    history.addRun("");
    EXPECT_EQ(history.entries().front(), "select 52") << "an empty line runs nothing";
    history.addRun("select 52");
    EXPECT_EQ(history.entries()[0], history.entries()[1]) << "the same statement twice is kept twice";

    // With the new entry in front, index i holds "select 61-i", so index 51 would be "select 10".
    // That one is dropped, "select 9" moves up into its place, and the length is 60 again.
    QueryHistory loaded(numbered(60));
    loaded.addRun("select new");
    ASSERT_EQ(loaded.entries().size(), 60u) << "a longer list read from the file keeps its length";
    EXPECT_EQ(loaded.entries()[50], "select 11");
    EXPECT_EQ(loaded.entries()[51], "select 9") << "the entry pushed to position 51 drops out";
    EXPECT_EQ(loaded.entries().back(), "select 1");
}

TEST(QueryHistory, ArrowsWalkAndWrapAround) {
    // Right after opening there is no current entry to step from: Up begins at the newest, Down at
    // the oldest.
    QueryHistory history(Entries{"newest", "middle", "oldest"});
    EXPECT_EQ(history.recallOlder(), "newest") << "Up right after opening";
    EXPECT_EQ(history.recallOlder(), "middle");
    EXPECT_EQ(history.recallOlder(), "oldest");
    EXPECT_EQ(history.recallOlder(), "newest") << "Up wraps to the newest";
    EXPECT_EQ(history.recallNewer(), "oldest") << "Down from the newest wraps to the oldest";

    QueryHistory fresh(Entries{"newest", "middle", "oldest"});
    EXPECT_EQ(fresh.recallNewer(), "oldest") << "Down right after opening";
    fresh.addRun("select 1");
    EXPECT_EQ(fresh.cursor(), -1) << "a run resets the cursor";
    EXPECT_EQ(fresh.recallOlder(), "select 1");

    // With no entries there is nothing to wrap to, and both calls give an empty text.
    QueryHistory empty;
    EXPECT_EQ(empty.recallOlder(), "");
    EXPECT_EQ(empty.recallNewer(), "");
}

TEST(QueryHistory, DeleteSelectsTheEntryNowInItsPlace) {
    // The result is the index to select next: the same one while an entry follows, one less when
    // the last entry went, and none when the list is now empty or nothing was removed.
    struct Case {
        const char* rule;
        Entries entries;
        std::size_t removed;
        std::optional<std::size_t> selected;
    } cases[] = {
        {"a middle entry", {"a", "b", "c"}, 1, 1},
        {"the last entry selects the new last", {"a", "b", "c"}, 2, 1},
        {"the only entry leaves no selection", {"a"}, 0, std::nullopt},
        {"past the end removes nothing", {"a"}, 3, std::nullopt},
    };
    for (const Case& c : cases) {
        QueryHistory history(c.entries);
        EXPECT_EQ(history.remove(c.removed), c.selected) << c.rule;
    }
    QueryHistory history(Entries{"a", "b", "c"});
    history.remove(2);
    EXPECT_EQ(history.entries(), (Entries{"a", "b"}));

    // The arrows walked to the oldest entry, then entries were deleted under it.
    QueryHistory walked(Entries{"a", "b", "c"});
    // Three steps up put the cursor on index 2. After both removals only index 0 is left, so a
    // cursor that stayed behind would point past the list.
    for (int i = 0; i < 3; ++i) walked.recallOlder();
    walked.remove(2);
    walked.remove(1);
    EXPECT_EQ(walked.recallNewer(), "a") << "Down stays on the list";
    EXPECT_EQ(walked.recallOlder(), "a") << "and so does Up";
}

TEST_F(QueryHistoryFiles, FileRoundTripKeepsTheOrderInCrLfLines) {
    const fs::path path = folder / "app" / "tevraq.lst";
    // The empty entry must come back as an entry too: in the file it is a line with nothing but
    // its CR LF.
    const Entries entries{"select * from cdr.jan09 where calling_id='4521234567'", "", "show databases", "select 'ü'"};
    writeHistoryFile(path, entries);
    EXPECT_EQ(readHistoryFile(path), entries);

    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    EXPECT_EQ(bytes.str(), entries[0] + "\r\n\r\nshow databases\r\nselect 'ü'\r\n") << "newest first, CR LF";

    // CR and LF each become one space, hence the two spaces between the words.
    writeHistoryFile(path, {"one\r\ntwo"});
    EXPECT_EQ(readHistoryFile(path), Entries{"one  two"}) << "a line break never splits an entry";
    EXPECT_TRUE(readHistoryFile(folder / "missing.lst").empty());
}

// A plain file where the history's folder should be stops every user, root too.
TEST_F(QueryHistoryFiles, UnwritableFileIsToldOnceAndTheListKeptWhileTheProgramRuns) {
    const fs::path blocked = folder / "blocked";
    // The unnamed stream is destroyed at the end of this statement, so the file is written and
    // closed before the store tries the path.
    std::ofstream(blocked) << "not a folder";
    const fs::path path = blocked / "tevraq.lst";

    HistoryStore store(path);
    EXPECT_TRUE(store.load().empty());
    auto first = store.save({"select 2", "select 1"});
    ASSERT_TRUE(first.has_value());
    EXPECT_NE(first->find(path.string()), std::string::npos) << *first;
    EXPECT_EQ(store.load(), (Entries{"select 2", "select 1"})) << "the next opening gets the list";
    EXPECT_FALSE(store.save({"select 3"}).has_value()) << "told only once";
    // The save that failed without a message still replaced the list kept in memory.
    EXPECT_EQ(store.load(), Entries{"select 3"});

    // Nothing makes the folder anew here: save has to create it before it can write the file.
    fs::remove(blocked);
    EXPECT_FALSE(store.save({"select 4"}).has_value());
    EXPECT_EQ(readHistoryFile(path), Entries{"select 4"}) << "written once it can be";
    EXPECT_EQ(store.load(), Entries{"select 4"});
    EXPECT_FALSE(fs::exists(folder / "blocked" / "tevraq.lst.new"));
}

}  // namespace
}  // namespace tevra
