/*
 * Puts real files, links, devices and pipes through WholeFile and then looks at the disk: the
 * text, the permission bits and the exact set of names left in the folder. The order expected of a
 * caller is construct, write, commit; leaving the scope or calling discard without a commit must
 * leave the target as it was. Names are compared as whole sets, so a stray temporary fails a test
 * even when the target is right. Targets that are not plain files must be written directly and
 * stay what they are. Two tests fork: one to get the id of a dead process, one to confine a file
 * size limit to a child.
 */
#include "platform/whole_file.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

namespace tevra {
namespace {

namespace fs = std::filesystem;

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void writePlain(const fs::path& path, const std::string& text, mode_t mode) {
    // The unnamed stream is destroyed at the end of this statement, so the text is flushed and the
    // file closed before chmod. The mode is set by chmod because a mode given at creation would be
    // cut by the umask.
    std::ofstream(path, std::ios::binary) << text;
    ::chmod(path.c_str(), mode);
}

// Follows symlinks: for a link this is the mode of the file it names, which is how the symlink
// case can expect 0640. A failed stat leaves the zeroed struct, so the result is then 0.
mode_t modeOf(const fs::path& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

mode_t currentUmask() {
    // The umask can be read only by setting it, so it is 0 until the next line puts it back. It
    // belongs to the whole process: no other thread may create files in between.
    mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// Lists hidden names too, so temporaries that begin with a dot are counted, but does not go down
// into subfolders.
std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

class WholeFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "tevra-whole-file-XXXXXX").string();
        // mkdtemp writes the final name over the X's, which is why the pattern is a mutable string
        // and folder_ is taken from it only afterwards. Each test gets a folder of its own, so
        // parallel runs do not meet.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    void TearDown() override { fs::remove_all(folder_); }

    fs::path folder_;
};

// What is in the folder before the file is written, how it is written, and what must
// be there after: the target's text and mode, and no other name than those given.
struct Case {
    // Shown with a failure, and also read by the loop below: a name containing "symlink" turns on
    // the check that the link is still a link.
    const char* name;
    std::function<void(const fs::path& folder)> before;
    FileAccess access;
    const char* written;  // the name written, inside the folder
    bool fails;           // the commit (or a write) throws
    const char* expectedText;
    mode_t expectedMode;  // 0: not checked
    std::set<std::string> expectedNames;
};

TEST_F(WholeFileTest, TargetsAndWhatTheyKeep) {
    // Read once, for the two cases that make a new file. With a umask of 022 they expect 0666 &
    // ~022 = 0644 and 0600 & ~022 = 0600; a file that existed before is expected to keep its bits
    // whatever the umask is.
    const mode_t mask = currentUmask();
    const Case cases[] = {
        {"new file, usual permissions less the umask",
         [](const fs::path&) {},
         FileAccess::Usual,
         "out.txt",
         false,
         "new",
         static_cast<mode_t>(0666 & ~mask),
         {"out.txt"}},
        {"new file of calls, owner only",
         [](const fs::path&) {},
         FileAccess::OwnerOnly,
         "out.txt",
         false,
         "new",
         static_cast<mode_t>(0600 & ~mask),
         {"out.txt"}},
        {"old 0600 file keeps its mode",
         [](const fs::path& f) { writePlain(f / "out.txt", "old", 0600); },
         FileAccess::Usual,
         "out.txt",
         false,
         "new",
         0600,
         {"out.txt"}},
        {"old 0644 file keeps the mode the user gave it",
         [](const fs::path& f) { writePlain(f / "out.txt", "old", 0644); },
         FileAccess::OwnerOnly,
         "out.txt",
         false,
         "new",
         0644,
         {"out.txt"}},
        {"old 0640 file keeps it even past the umask",
         [](const fs::path& f) { writePlain(f / "out.txt", "old", 0640); },
         FileAccess::Usual,
         "out.txt",
         false,
         "new",
         0640,
         {"out.txt"}},
        {"symlink: the file it names is replaced, the link stays",
         [](const fs::path& f) {
             fs::create_directory(f / "real");
             writePlain(f / "real" / "target.txt", "old", 0640);
             // The link text is relative, so it is resolved from the folder of the link and not
             // from the working directory of the test.
             fs::create_symlink("real/target.txt", f / "out.txt");
         },
         FileAccess::Usual,
         "out.txt",
         false,
         "new",
         0640,
         {"out.txt", "real"}},
        {"dangling symlink: the file is made where it points",
         [](const fs::path& f) { fs::create_symlink("made.txt", f / "out.txt"); },
         FileAccess::Usual,
         "out.txt",
         false,
         "new",
         0,
         {"out.txt", "made.txt"}},
    };
    for (const Case& c : cases) {
        fs::path folder = folder_ / "case";
        fs::create_directory(folder);
        c.before(folder);
        fs::path target = folder / c.written;
        // The WholeFile dies at the end of this block, before the folder is looked at, so whatever
        // its destructor cleans up or leaves behind is part of the check.
        try {
            WholeFile file(target, c.access);
            file.write("new");
            file.commit();
            EXPECT_FALSE(c.fails) << c.name;
        } catch (const FileWriteError& error) {
            EXPECT_TRUE(c.fails) << c.name << ": " << error.what();
        }
        EXPECT_EQ(readAll(target), c.expectedText) << c.name;
        if (c.expectedMode != 0) {
            EXPECT_EQ(modeOf(target), c.expectedMode) << c.name;
        }
        EXPECT_EQ(namesIn(folder), c.expectedNames) << c.name;
        if (std::string(c.name).find("symlink") != std::string::npos) {
            EXPECT_TRUE(fs::is_symlink(target)) << c.name;
        }
        // The next case starts from an empty folder of the same name; leftovers would show up in
        // its set of names.
        fs::remove_all(folder);
    }
}

TEST_F(WholeFileTest, AFileNotCommittedLeavesThePreviousOneAndNoTemporary) {
    writePlain(folder_ / "report.txt", "previous report", 0600);
    {
        WholeFile file(folder_ / "report.txt");
        file.write("half of a new rep");
        // Until the commit the bytes go to another path, so a reader of report.txt never sees the
        // half-written text.
        EXPECT_NE(file.writingPath(), folder_ / "report.txt");
        EXPECT_TRUE(fs::exists(file.writingPath()));
    }
    EXPECT_EQ(readAll(folder_ / "report.txt"), "previous report");
    EXPECT_EQ(namesIn(folder_), std::set<std::string>{"report.txt"});
}

// A run killed while it wrote leaves its temporary; the next write of the same file
// removes it, but never one whose process still runs or one of another machine.
TEST_F(WholeFileTest, ATemporaryOfAKilledRunGoesAtTheNextWrite) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // _exit ends the child at once, without running the rest of the test or the fixture's
    // clean-up. The waitpid below then reaps it; until that, its id would still exist as a zombie.
    if (child == 0) ::_exit(0);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    // One byte is held back from gethostname, so the zeroed buffer stays terminated even for a
    // name that fills it.
    char host[256] = {};
    ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
    const std::string here = std::string("-") + host;
    // The four names differ from this one in a single part each. With child 4242 on host box this
    // is ".cdr.txt.tevra-4242-0-box", which must go. Process 1 is running, "elsewhere" is another
    // host where 4242 may be alive, and ".dump.txt" belongs to another target, so those three must
    // stay.
    const std::string dead = ".cdr.txt.tevra-" + std::to_string(child) + "-0" + here;
    const std::string running = ".cdr.txt.tevra-1-0" + here;
    const std::string otherHost = ".cdr.txt.tevra-" + std::to_string(child) + "-0-elsewhere";
    const std::string otherFile = ".dump.txt.tevra-" + std::to_string(child) + "-0" + here;
    for (const std::string& name : {dead, running, otherHost, otherFile}) writePlain(folder_ / name, "cut", 0600);

    writeWholeFile(folder_ / "cdr.txt", "whole");

    EXPECT_EQ(namesIn(folder_), (std::set<std::string>{"cdr.txt", running, otherHost, otherFile}));
}

TEST_F(WholeFileTest, ACommitAfterADiscardFails) {
    WholeFile file(folder_ / "report.txt");
    file.write("text");
    file.discard();
    EXPECT_THROW(file.commit(), FileWriteError);
    EXPECT_TRUE(fs::is_empty(folder_));
}

// Files put in place together: all of them when each is whole, none of them when one
// is not (each is finished before any takes its name).
TEST_F(WholeFileTest, FilesCommittedTogetherTakeTheirNamesAllOrNone) {
    fs::create_directories(folder_ / "b");
    for (const char* name : {"a1.tsv", "a2.tsv", "b/b1.tsv"}) writePlain(folder_ / name, "old", 0600);
    // The round with a discarded file has to come first: the second round replaces the "old" texts
    // that the first one must find unchanged.
    for (bool oneDiscarded : {true, false}) {
        std::vector<std::unique_ptr<WholeFile>> files;
        for (const char* name : {"a1.tsv", "a2.tsv", "b/b1.tsv"}) {
            files.push_back(std::make_unique<WholeFile>(folder_ / name));
            files.back()->write(std::string("new ") + name);
            files.back()->startSync();
        }
        // The last file of the set is the one spoiled. A commit that renamed the files one by one
        // as it checked them would already have replaced a1.tsv by the time it got here.
        if (oneDiscarded) files[2]->discard();
        std::vector<WholeFile*> together;
        for (const auto& file : files) together.push_back(file.get());
        if (oneDiscarded) {
            EXPECT_THROW(commitTogether(together), FileWriteError);
        } else {
            EXPECT_NO_THROW(commitTogether(together));
        }
        // Destroys the writers before the folders are listed, so temporaries they still own count
        // as removed only if the destructors remove them.
        files.clear();
        EXPECT_EQ(readAll(folder_ / "a1.tsv"), oneDiscarded ? "old" : "new a1.tsv");
        EXPECT_EQ(readAll(folder_ / "b/b1.tsv"), oneDiscarded ? "old" : "new b/b1.tsv");
        EXPECT_EQ(namesIn(folder_), (std::set<std::string>{"a1.tsv", "a2.tsv", "b"}));
        EXPECT_EQ(namesIn(folder_ / "b"), std::set<std::string>{"b1.tsv"});
    }
}

// A disk that fills up half-way: the file size limit makes the writes fail as a full
// disk does. It runs in a child process so that the limit stays there.
TEST_F(WholeFileTest, AWriteThatFailsHalfWayKeepsTheOldFileAndLeavesNoTemporary) {
    writePlain(folder_ / "morvil.txt", "last month's output", 0644);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default SIGXFSZ kills the process that goes past the limit. Ignored, it lets the
        // write fail with EFBIG instead, whose text is "File too large".
        std::signal(SIGXFSZ, SIG_IGN);
        // 16384 bytes hold four of the ten 4096-byte blocks written below, so the failure comes
        // after part of the file is already on disk.
        rlimit limit{16384, 16384};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        try {
            WholeFile file(folder_ / "morvil.txt", FileAccess::OwnerOnly);
            std::string block(4096, 'x');
            for (int i = 0; i < 10; ++i) file.write(block);
            file.commit();
        } catch (const FileWriteError& error) {
            std::string text = error.what();
            // The exit code carries the result to the parent: 3 for an error naming file and
            // reason, 4 for an error that lacks either, 0 for no error. _exit also keeps the child
            // out of TearDown, which would delete the folder the parent is about to check.
            bool named = text.find((folder_ / "morvil.txt").string()) != std::string::npos &&
                         text.find("File too large") != std::string::npos;
            ::_exit(named ? 3 : 4);
        }
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3) << "3: the write failed naming file and reason";
    EXPECT_EQ(readAll(folder_ / "morvil.txt"), "last month's output");
    EXPECT_EQ(namesIn(folder_), std::set<std::string>{"morvil.txt"});
}

TEST_F(WholeFileTest, DevicesAreWrittenDirectly) {
    {
        WholeFile file("/dev/null");
        EXPECT_TRUE(file.direct());
        file.write("gone");
        file.commit();
    }
    // Had the commit renamed a temporary over the device, this would now be a plain file.
    struct stat st {};
    ASSERT_EQ(::stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));

    // /dev/full refuses every write with ENOSPC. Whether that surfaces in write or only in commit
    // depends on buffering, so both stand inside the try.
    try {
        WholeFile file("/dev/full");
        file.write("no room");
        file.commit();
        ADD_FAILURE() << "/dev/full took the bytes";
    } catch (const FileWriteError& error) {
        EXPECT_EQ(error.path(), "/dev/full");
        EXPECT_EQ(error.reason(), "No space left on device");
        EXPECT_NE(std::string(error.what()).find("/dev/full"), std::string::npos);
    }
}

TEST_F(WholeFileTest, APipeIsWrittenAndStaysAPipe) {
    fs::path fifo = folder_ / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string received;
    // Opening a pipe blocks until its other end is opened, so the reader needs a thread of its
    // own. It reads to the end of input, which comes when the WholeFile closes; that is why the
    // writer's scope ends before the join. The received text is looked at only after the join and
    // needs no lock.
    std::thread reader([&] { received = readAll(fifo); });
    {
        WholeFile file(fifo);
        EXPECT_TRUE(file.direct());
        file.write("line 1\r\nline 2\r\n");
        file.commit();
    }
    reader.join();
    EXPECT_EQ(received, "line 1\r\nline 2\r\n");
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(namesIn(folder_), std::set<std::string>{"pipe"});
}

// /dev/fd/N goes through the process's own descriptor: it keeps its position, so a
// shell's ">>" (or a file written before) is appended to, not overwritten.
TEST_F(WholeFileTest, AStreamFileIsWrittenThroughItsDescriptor) {
    fs::path path = folder_ / "stream.txt";
    std::FILE* stream = std::fopen(path.c_str(), "w");
    ASSERT_NE(stream, nullptr);
    std::fputs("before ", stream);
    // Without the flush, "before " would wait in the stdio buffer and reach the file at fclose,
    // after "after". Flushed, it leaves the descriptor at position 7, where the next bytes must
    // go.
    std::fflush(stream);
    {
        WholeFile file("/dev/fd/" + std::to_string(::fileno(stream)));
        EXPECT_TRUE(file.direct());
        file.write("after");
        file.commit();
    }
    std::fclose(stream);
    EXPECT_EQ(readAll(path), "before after");
}

TEST_F(WholeFileTest, AFolderThatDoesNotExistIsNamed) {
    fs::path path = folder_ / "missing" / "cdr.txt";
    // The constructor itself must throw: the folder is not created on the way, and the failure
    // does not wait for the first write.
    try {
        WholeFile file(path);
        ADD_FAILURE() << "opened in a missing folder";
    } catch (const FileWriteError& error) {
        EXPECT_EQ(std::string(error.what()), "Cannot create " + path.string() + ": No such file or directory");
    }
}

}  // namespace
}  // namespace tevra
