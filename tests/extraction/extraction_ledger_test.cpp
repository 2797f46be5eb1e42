#include "extraction_fixture.h"

#include "extraction/extraction_ledger.h"
#include "sample/sample_month.h"

#include <csignal>
#include <filesystem>
#include <functional>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace tevra::test {
namespace {

namespace fs = std::filesystem;

// A sample month in `folder`/cdr, and run options with a ledger in `folder`/ledger.
struct LedgerRun {
    CdrFolder folder;
    std::vector<sample::WrittenFile> written = sample::writeSampleMonth({folder.path("cdr"), 60, 2009, 1});
    DecoderMemory memory;

    ExtractionOptions options(bool skipExtracted = false) const {
        ExtractionOptions options = optionsIn(folder);
        options.ledgerFolder = folder.path("ledger");
        options.skipExtracted = skipExtracted;
        options.e10bYear = options.cdotYear = "2009";
        return options;
    }
    ExtractionFile file(std::size_t n) const { return {written[n].path, written[n].type}; }
    // A copy of file n under another name.
    ExtractionFile copy(std::size_t n, const std::string& name) const {
        fs::copy_file(written[n].path, folder.path(name));
        return {folder.path(name), written[n].type};
    }
    RunResult run(const std::vector<ExtractionFile>& files, bool skipExtracted = false) {
        return runFiles(files, options(skipExtracted), memory);
    }
};

const RecordedMessage* messageWith(const RunResult& result, const std::string& start) {
    for (const RecordedMessage& message : result.messages)
        if (message.text.rfind(start, 0) == 0) return &message;
    return nullptr;
}

bool logHas(const RunResult& result, const std::string& start) {
    for (const std::string& line : result.log)
        if (line.rfind(start, 0) == 0) return true;
    return false;
}

TEST(ExtractionLedger, AFileExtractedBeforeUnderAnotherNameIsNamedOnceAndStillDecoded) {
    LedgerRun ledger;
    RunResult first = ledger.run({ledger.file(0), ledger.file(1)});
    ASSERT_TRUE(first.started);
    EXPECT_EQ(messageWith(first, "The following files were extracted before"), nullptr);

    ExtractionFile renamed = ledger.copy(0, "renamed.dat");
    RunResult second = ledger.run({renamed, ledger.file(2)});
    ASSERT_TRUE(second.started);
    const RecordedMessage* list = messageWith(second, "The following files were extracted before");
    ASSERT_NE(list, nullptr);
    EXPECT_NE(list->text.find(renamed.path + "  (as " + ledger.file(0).path + " on "), std::string::npos);
    EXPECT_TRUE(logHas(second, "File " + renamed.path + " Extracted Before as " + ledger.file(0).path + " on "));
    // The output is what a run without the ledger writes.
    DecoderMemory fresh;
    ExtractionOptions plain = optionsIn(ledger.folder);
    plain.e10bYear = plain.cdotYear = "2009";
    plain.outputPath = ledger.folder.path("plain.txt");
    EXPECT_EQ(runFiles({renamed, ledger.file(2)}, plain, fresh).output, second.output);
}

TEST(ExtractionLedger, SkipExtractedLeavesOutFilesSeenInAnEarlierRunOrEarlierInTheSameRun) {
    LedgerRun ledger;
    ASSERT_TRUE(ledger.run({ledger.file(0)}).started);
    ExtractionFile renamed = ledger.copy(0, "again.dat");
    ExtractionFile twin = ledger.copy(1, "twin.dat");
    RunResult result = ledger.run({renamed, ledger.file(1), twin}, true);
    ASSERT_TRUE(result.started);
    EXPECT_TRUE(logHas(result, "File " + renamed.path + " Skipped  -  Extracted Before as " + ledger.file(0).path));
    EXPECT_TRUE(logHas(result, "File " + twin.path + " Skipped  -  Extracted Before as " + ledger.file(1).path));
    EXPECT_EQ(result.recordsWritten, ledger.written[1].records);
    EXPECT_EQ(static_cast<int64_t>(result.lines.size()), ledger.written[1].records);
}

TEST(ExtractionLedger, AnEntryHoldsTheFileSizeFamilyRecordsCallSpanAndRun) {
    LedgerRun ledger;
    RunResult result = ledger.run({ledger.file(0)});
    ASSERT_TRUE(result.started);
    std::vector<LedgerEntry> entries = ExtractionLedger(ledger.folder.path("ledger")).readAll();
    ASSERT_EQ(entries.size(), 1u);
    const LedgerEntry& entry = entries[0];
    EXPECT_EQ(entry.fingerprint, fileFingerprint(ledger.file(0).path));
    EXPECT_EQ(entry.size, fs::file_size(ledger.file(0).path));
    EXPECT_EQ(entry.family, ledger.written[0].type);
    EXPECT_EQ(entry.records, result.recordsWritten);
    EXPECT_EQ(entry.path, ledger.file(0).path);
    EXPECT_EQ(entry.output, ledger.folder.path("morvil.txt"));
    std::vector<std::string> calls;
    for (const std::string& line : result.lines) calls.push_back(line.substr(0, line.find(',', line.find(',') + 1)));
    EXPECT_EQ(entry.firstCall, *std::min_element(calls.begin(), calls.end()));
    EXPECT_EQ(entry.lastCall, *std::max_element(calls.begin(), calls.end()));
    EXPECT_EQ(entry.runTime.size(), 19u);
}

TEST(ExtractionLedger, ARunWhoseOutputIsNotWrittenRecordsNothing) {
    LedgerRun ledger;
    ExtractionOptions options = ledger.options();
    options.logPath = ledger.folder.path("no-such-folder/morvil.log");
    RecordingView view;
    ExtractionRun run(options, view, ledger.memory);
    EXPECT_FALSE(run.run({ledger.file(0)}));
    EXPECT_TRUE(ExtractionLedger(ledger.folder.path("ledger")).readAll().empty());
}

// A shard that cannot be read whole is named, left byte for byte as it was, and the run
// writes its output as it would without a ledger.
TEST(ExtractionLedger, ADamagedOrNewerShardIsNamedAndNeverRewritten) {
    struct Case {
        const char* name;
        std::function<std::string(const std::string&)> spoil;
        const char* message;
    };
    const Case cases[] = {
        {"a line cut short", [](const std::string& t) { return t.substr(0, t.size() - 5); }, "is damaged at line 2"},
        {"a changed byte",
         [](const std::string& t) {
             std::string s = t;
             char& digit = s[s.find('\t') + 1];
             digit = digit == '9' ? '8' : '9';
             return s;
         },
         "is damaged at line 2"},
        {"no heading", [](const std::string& t) { return t.substr(t.find('\n') + 1); }, "is damaged at line 1"},
        {"a newer version",
         [](const std::string& t) { return "tevra extraction ledger 2\n" + t.substr(t.find('\n') + 1); },
         "was written by a newer version of Tevra"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LedgerRun ledger;
        ASSERT_TRUE(ledger.run({ledger.file(0)}).started);
        std::string shard =
            ExtractionLedger(ledger.folder.path("ledger")).shardPath(fileFingerprint(ledger.file(0).path));
        std::string spoilt = c.spoil(readText(shard));
        std::ofstream(shard, std::ios::binary | std::ios::trunc) << spoilt;

        ExtractionFile renamed = ledger.copy(0, "renamed.dat");
        RunResult result = ledger.run({renamed}, true);
        ASSERT_TRUE(result.started);
        const RecordedMessage* problem = messageWith(result, "The extraction ledger file " + shard);
        ASSERT_NE(problem, nullptr);
        EXPECT_EQ(problem->icon, MessageIcon::Critical);
        EXPECT_NE(problem->text.find(c.message), std::string::npos) << problem->text;
        EXPECT_NE(problem->text.find("not recorded in the extraction ledger"), std::string::npos);
        EXPECT_EQ(readText(shard), spoilt);
        EXPECT_EQ(result.recordsWritten, ledger.written[0].records);
    }
}

// A file that Stop cut short is not whole in the output: the ledger must not hold it, so
// that the next run with --skip-extracted decodes it again in full.
TEST(ExtractionLedger, AFileCutShortByStopIsDecodedAgainWhenExtractedFilesAreSkipped) {
    LedgerRun ledger;
    // Three E10B blocks of one record each; the decoder tests Stop once per block.
    Bytes blocks;
    for (int n = 0; n < 3; ++n) {
        Bytes block(2048, 0);
        block[1] = static_cast<unsigned char>(n + 1);
        block[9] = 0x01;
        blocks += block;
    }
    ExtractionFile file{ledger.folder.writeFile("three.dat", blocks), "E10B"};
    RunResult stopped = runFiles({file}, ledger.options(), ledger.memory, 1);
    ASSERT_TRUE(stopped.started);
    ASSERT_EQ(stopped.recordsWritten, 1);
    EXPECT_TRUE(ExtractionLedger(ledger.folder.path("ledger")).readAll().empty());

    RunResult again = ledger.run({file}, true);
    ASSERT_TRUE(again.started);
    EXPECT_EQ(again.recordsWritten, 3);
}

LedgerEntry entryNumbered(int writer, int n) {
    LedgerEntry entry;
    char fingerprint[33];
    // All in shard "ab", so that the writers meet on one file.
    std::snprintf(fingerprint, sizeof fingerprint, "ab%014d%016d", writer, n);
    entry.fingerprint = fingerprint;
    entry.family = "EWSD";
    entry.path = "/cdr/file\twith a tab " + std::to_string(n);
    entry.runTime = "2009-02-01 10:00:00";
    return entry;
}

TEST(ExtractionLedger, TwoWritersAtOnceLoseNoEntry) {
    CdrFolder folder;
    constexpr int kEach = 40;
    auto write = [&](int writer) {
        ExtractionLedger ledger(folder.path("ledger"));
        for (int n = 0; n < kEach; ++n) ledger.add({entryNumbered(writer, n)});
    };
    std::thread a(write, 1), b(write, 2);
    a.join();
    b.join();
    std::vector<LedgerEntry> all = ExtractionLedger(folder.path("ledger")).readAll();
    EXPECT_EQ(all.size(), 2u * kEach);
    ExtractionLedger ledger(folder.path("ledger"));
    ASSERT_NE(ledger.find(entryNumbered(2, kEach - 1).fingerprint), nullptr);
    EXPECT_EQ(ledger.find(entryNumbered(2, kEach - 1).fingerprint)->path, entryNumbered(2, kEach - 1).path);
}

// A writer killed at any moment leaves a ledger that reads whole.
TEST(ExtractionLedger, AWriterKilledWhileAddingLeavesTheLedgerWhole) {
    CdrFolder folder;
    for (int attempt = 0; attempt < 5; ++attempt) {
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ExtractionLedger ledger(folder.path("ledger"));
            for (int n = 0;; ++n) ledger.add({entryNumbered(attempt, n)});
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(30 + 17 * attempt));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        EXPECT_NO_THROW(ExtractionLedger(folder.path("ledger")).readAll());
    }
    EXPECT_FALSE(ExtractionLedger(folder.path("ledger")).readAll().empty());
}

}  // namespace
}  // namespace tevra::test
