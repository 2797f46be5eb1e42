#include "extraction_fixture.h"

#include "extraction/extraction_ledger.h"
#include "sample/sample_month.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <set>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace tevra::test {
namespace {

namespace fs = std::filesystem;

// A sample month in `folder`/cdr, and run options with a ledger in `folder`/ledger.
struct LedgerRun {
    // Must stay declared before `written`: members are initialised in declaration order, and the
    // initialiser of `written` calls folder.path.
    CdrFolder folder;
    std::vector<sample::WrittenFile> written = sample::writeSampleMonth({folder.path("cdr"), 60, 2009, 1});
    DecoderMemory memory;

    ExtractionOptions options(bool skipExtracted = false) const {
        ExtractionOptions options = optionsIn(folder);
        options.ledgerFolder = folder.path("ledger");
        options.skipExtracted = skipExtracted;
        // The year given to writeSampleMonth above. A run is refused while either year is empty,
        // so both are set.
        options.e10bYear = options.cdotYear = "2009";
        return options;
    }
    // The index is not checked, so n must be below written.size().
    ExtractionFile file(std::size_t n) const { return {written[n].path, written[n].type}; }
    // A copy of file n under another name.
    ExtractionFile copy(std::size_t n, const std::string& name) const {
        // copy_file throws when the target exists, so a name can be used only once per fixture.
        // The bytes stay the same, and only the path differs from file n.
        fs::copy_file(written[n].path, folder.path(name));
        return {folder.path(name), written[n].type};
    }
    RunResult run(const std::vector<ExtractionFile>& files, bool skipExtracted = false) {
        // Runs of one fixture share `memory` as well as the ledger folder.
        return runFiles(files, options(skipExtracted), memory);
    }
};

// Returns the first message that begins with `start`, or null. The pointer leads into
// result.messages, so the result must outlive it. rfind with position 0 tries the start of the
// text only, so a match further on does not count.
const RecordedMessage* messageWith(const RunResult& result, const std::string& start) {
    for (const RecordedMessage& message : result.messages)
        if (message.text.rfind(start, 0) == 0) return &message;
    return nullptr;
}

Bytes file3(const Bytes& a, const Bytes& b, const Bytes& c) { return a + b + c; }

bool logHas(const RunResult& result, const std::string& start) {
    for (const std::string& line : result.log)
        if (line.rfind(start, 0) == 0) return true;
    return false;
}

TEST(ExtractionLedger, AFileExtractedBeforeUnderAnotherNameIsNamedOnceAndStillDecoded) {
    LedgerRun ledger;
    RunResult first = ledger.run({ledger.file(0), ledger.file(1)});
    ASSERT_TRUE(first.started);
    // The ledger was empty before this run, so there is nothing to name.
    EXPECT_EQ(messageWith(first, "The following files were extracted before"), nullptr);

    ExtractionFile renamed = ledger.copy(0, "renamed.dat");
    RunResult second = ledger.run({renamed, ledger.file(2)});
    ASSERT_TRUE(second.started);
    const RecordedMessage* list = messageWith(second, "The following files were extracted before");
    ASSERT_NE(list, nullptr);
    // The text is matched up to " on " because the time that follows differs from run to run.
    EXPECT_NE(list->text.find(renamed.path + "  (as " + ledger.file(0).path + " on "), std::string::npos);
    EXPECT_TRUE(logHas(second, "File " + renamed.path + " Extracted Before as " + ledger.file(0).path + " on "));
    // The output is what a run without the ledger writes.
    DecoderMemory fresh;
    // An output path and a DecoderMemory of its own keep this run apart from the two above, so
    // equal output shows that the ledger did not influence decoding.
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
    // The order matters: file 1 has to come before its twin, which is skipped only because the
    // same content was met earlier in this list. Of the three files, only file 1 is decoded.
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
    // A new ledger object on the same folder, so the entry comes from disk and not from the run's
    // memory.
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
    // Cuts the line before its second comma, which leaves the first two fields: "a,b,c" gives
    // "a,b". The smallest and largest of these as text are the expected call span.
    for (const std::string& line : result.lines) calls.push_back(line.substr(0, line.find(',', line.find(',') + 1)));
    EXPECT_EQ(entry.firstCall, *std::min_element(calls.begin(), calls.end()));
    EXPECT_EQ(entry.lastCall, *std::max_element(calls.begin(), calls.end()));
    // The length of a time written like "2009-02-01 10:00:00".
    EXPECT_EQ(entry.runTime.size(), 19u);
}

TEST(ExtractionLedger, ARunWhoseOutputIsNotWrittenRecordsNothing) {
    LedgerRun ledger;
    ExtractionOptions options = ledger.options();
    options.logPath = ledger.folder.path("no-such-folder/morvil.log");
    RecordingView view;
    ExtractionRun run(options, view, ledger.memory);
    EXPECT_FALSE(notFailed(run.run({ledger.file(0)})));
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
         [](const std::string& t) { return "tevra extraction ledger 3\n" + t.substr(t.find('\n') + 1); },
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
    // Entered as partial at most, never as extracted.
    for (const LedgerEntry& entry : ExtractionLedger(ledger.folder.path("ledger")).readAll())
        EXPECT_NE(entry.status, LedgerStatus::Whole);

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
    // Shard lines contain tabs themselves, so this path comes back unchanged only if its own tab
    // is kept apart from them.
    entry.path = "/cdr/file\twith a tab " + std::to_string(n);
    entry.runTime = "2009-02-01 10:00:00";
    return entry;
}

// A version 1 shard reads as files decoded whole with nothing set aside; an entry's
// status, count found, reasons and output fingerprint come back as they were added.
TEST(ExtractionLedger, VersionOneLinesReadAsWholeAndVersionTwoFieldsComeBack) {
    CdrFolder folder;
    ExtractionLedger ledger(folder.path("ledger"));
    const std::string oldFingerprint(32, 'a');
    std::string body = oldFingerprint +
                       "\t120\tEWSD\t7\t2009-01-01,00:00:01\t2009-01-02,10:00:00\t/w/morvil.txt\t"
                       "2009-02-01 10:00:00\t/cdr/a";
    uint32_t hash = 2166136261u;
    for (unsigned char c : body) hash = (hash ^ c) * 16777619u;
    char checksum[9];
    std::snprintf(checksum, sizeof checksum, "%08x", hash);
    fs::create_directories(folder.path("ledger"));
    std::ofstream(ledger.shardPath(oldFingerprint), std::ios::binary) << "tevra extraction ledger 1\n"
                                                                      << body << '\t' << checksum << '\n';

    LedgerEntry cut = entryNumbered(1, 1);
    cut.records = 5;
    cut.status = LedgerStatus::Partial;
    cut.found = 9;
    cut.setAside = {{"impossible-date", 3}, {"unknown-package-138", 1}};
    cut.outputFingerprint = std::string(32, 'c');
    // An entry of an earlier build named its output by the output's SHA-256.
    LedgerEntry earlier = entryNumbered(1, 2);
    earlier.outputFingerprint = std::string(64, 'd');
    ledger.add({cut, earlier});

    std::vector<LedgerEntry> all = ExtractionLedger(folder.path("ledger")).readAll();
    ASSERT_EQ(all.size(), 3u);
    auto entryOf = [&all](const std::string& fingerprint) -> const LedgerEntry& {
        return *std::find_if(all.begin(), all.end(),
                             [&](const LedgerEntry& e) { return e.fingerprint == fingerprint; });
    };
    const LedgerEntry& old = entryOf(oldFingerprint);
    const LedgerEntry& added = entryOf(cut.fingerprint);
    EXPECT_EQ(entryOf(earlier.fingerprint).outputFingerprint, earlier.outputFingerprint);
    EXPECT_EQ(old.status, LedgerStatus::Whole);
    EXPECT_EQ(old.found, 7);
    EXPECT_TRUE(old.setAside.empty());
    EXPECT_EQ(old.path, "/cdr/a");
    EXPECT_EQ(added.status, LedgerStatus::Partial);
    EXPECT_EQ(added.found, 9);
    EXPECT_EQ(added.setAside, cut.setAside);
    EXPECT_EQ(added.outputFingerprint, cut.outputFingerprint);
    EXPECT_EQ(added.path, cut.path);
}

// A file that a stop cut short, or that was given up at damage, is entered as partial
// or damaged with what it gave; a run that skips files extracted before decodes it
// again, whole this time.
TEST(ExtractionLedger, AFileCutShortOrGivenUpIsNotTakenForExtracted) {
    struct Case {
        const char* name;
        std::string type;
        Bytes file;
        int stopAfterPumps;
        LedgerStatus status;
        int64_t records;
    };
    // C-DOT records of zeros are calls at 00:00:00; the decoder pumps after each one.
    Bytes cdot(std::size_t{34} * 40, 0);
    // An EWSD record, then a filler block of length 0: damage that gives the file up.
    Bytes ewsd = bytes({0x84, 20, 0, 0x80, 0, 0, 0, 0, 100, 9, 1, 31, 10, 20, 30, 0, 1, 0, 0, 0}) +
                 bytes({0x81, 0, 0}) + Bytes(40, 0x84);
    const Case cases[] = {
        {"a stop cuts the file short", "CDOT", cdot, 5, LedgerStatus::Partial, 5},
        {"damage gives the file up", "EWSD", ewsd, 0, LedgerStatus::Damaged, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool skipExtracted : {false, true}) {
            SCOPED_TRACE(skipExtracted ? "fingerprint before" : "fingerprint from the reads");
            CdrFolder folder;
            std::string path = folder.writeFile("ABCD050109.cdr", c.file);
            ExtractionOptions options = optionsIn(folder);
            options.ledgerFolder = folder.path("ledger");
            options.skipExtracted = skipExtracted;
            options.transitFilter = false;
            DecoderMemory memory;
            RunResult cut = runFiles({{path, c.type}}, options, memory, c.stopAfterPumps);
            ASSERT_TRUE(cut.started);
            std::vector<LedgerEntry> entries = ExtractionLedger(options.ledgerFolder).readAll();
            ASSERT_EQ(entries.size(), 1u);
            EXPECT_EQ(entries[0].status, c.status);
            EXPECT_EQ(entries[0].records, c.records);
            EXPECT_EQ(entries[0].found, c.records);
            EXPECT_EQ(entries[0].fingerprint, fileFingerprint(path));

            options.skipExtracted = true;
            RunResult again = runFiles({{path, c.type}}, options, memory);
            EXPECT_EQ(logHas(again, "File " + path + " Skipped"), false);
            if (c.status == LedgerStatus::Partial) {
                EXPECT_EQ(again.recordsWritten, 40);
            }
        }
    }
}

// Each entry counts what became of the file's records: written, and set aside by
// reason; and names the output it went into by the output's fingerprint, taken as the
// run wrote it.
TEST(ExtractionLedger, AnEntryCountsTheRecordsFoundSetAsideByReasonAndTheOutputsFingerprint) {
    CdrFolder folder;
    auto record = [](int day, int transit) {
        return bytes({0x84, 27, 0, 0x80, 0,       0,    0,    0, 100, 9, 1, day, 10, 20, 30, 0, 1, 0, 0,  //
                      142,  7,  0, 0,    transit, 0x45, 0x21, 0});
    };
    std::string path = folder.writeFile("EWSD0001.dat", file3(record(31, 40), record(32, 40), record(31, 5)));
    ExtractionOptions options = optionsIn(folder);
    options.ledgerFolder = folder.path("ledger");
    DecoderMemory memory;
    RunResult result = runFiles({{path, "EWSD"}}, options, memory);
    ASSERT_TRUE(result.started);
    EXPECT_EQ(result.lines.size(), 1u);
    std::vector<LedgerEntry> entries = ExtractionLedger(options.ledgerFolder).readAll();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].status, LedgerStatus::Whole);
    EXPECT_EQ(entries[0].records, 1);
    EXPECT_EQ(entries[0].found, 3);
    EXPECT_EQ(entries[0].setAside, (std::map<std::string, int64_t>{{"impossible-date-time", 1}, {"transit", 1}}));
    EXPECT_EQ(entries[0].outputFingerprint, fileFingerprint(options.outputPath));
    EXPECT_EQ(setAsideLines(folder).size(), 2u);
    EXPECT_NE(result.messages.back().text.find("2 Records Set Aside in " + folder.path("morvil.setaside.tsv")),
              std::string::npos);
}

// A run that skips every file leaves the output of the run that extracted them as it
// was, says so, and counts the files it skipped.
TEST(ExtractionLedger, ARunThatSkipsEveryFileLeavesThePreviousOutput) {
    LedgerRun ledger;
    RunResult first = ledger.run({ledger.file(0), ledger.file(1)});
    ASSERT_TRUE(first.started);
    ASSERT_FALSE(first.output.empty());
    RunResult skipped = ledger.run({ledger.file(0), ledger.file(1)}, true);
    ASSERT_TRUE(skipped.started);
    EXPECT_EQ(skipped.output, first.output);
    EXPECT_TRUE(
        logHas(skipped, "No File Decoded: the Output File " + ledger.options().outputPath + " Is Left As It Was"));
    const RecordedMessage* report = messageWith(skipped, "0 Records Written");
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->title, "Morvil Report");
    EXPECT_EQ(report->text,
              "0 Records Written\n2 Files Skipped  -  Extracted Before\nNo file was "
              "decoded: the output file " +
                  ledger.options().outputPath + " is left as it was.");
    EXPECT_EQ(ExtractionLedger(ledger.folder.path("ledger")).readAll().size(), 2u);
}

TEST(ExtractionLedger, TwoWritersAtOnceLoseNoEntry) {
    CdrFolder folder;
    constexpr int kEach = 40;
    auto write = [&](int writer) {
        // Each thread has its own ledger object, so the two meet only in the files of the folder.
        ExtractionLedger ledger(folder.path("ledger"));
        // One add per entry makes many small updates, which gives the writers many chances to
        // overlap.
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

// An addition written beside its shards goes into the ledger only when committed (a run
// commits it once its output is in place); dropped, it leaves the shards as they were,
// no temporary beside them, and the lock free for the next writer.
TEST(ExtractionLedger, AnAdditionGoesInOnlyWhenCommitted) {
    for (bool commit : {false, true}) {
        CdrFolder folder;
        ExtractionLedger ledger(folder.path("ledger"));
        ledger.add({entryNumbered(1, 0)});
        LedgerEntry elsewhere = entryNumbered(1, 2);
        elsewhere.fingerprint.replace(0, 2, "cd");
        {
            LedgerAddition addition = ledger.prepare({entryNumbered(1, 1), elsewhere});
            EXPECT_EQ(ExtractionLedger(folder.path("ledger")).readAll().size(), 1u);
            if (commit) addition.commit();
        }
        ExtractionLedger(folder.path("ledger")).add({entryNumbered(1, 3)});
        std::vector<LedgerEntry> all = ExtractionLedger(folder.path("ledger")).readAll();
        EXPECT_EQ(all.size(), commit ? 4u : 2u) << commit;
        std::set<std::string> names;
        for (const auto& file : fs::directory_iterator(folder.path("ledger"))) names.insert(file.path().filename());
        EXPECT_EQ(names, commit ? (std::set<std::string>{".lock", "ab.tsv", "cd.tsv"})
                                : (std::set<std::string>{".lock", "ab.tsv"}))
            << commit;
    }
}

// A writer killed at any moment leaves a ledger that reads whole.
TEST(ExtractionLedger, AWriterKilledWhileAddingLeavesTheLedgerWhole) {
    CdrFolder folder;
    for (int attempt = 0; attempt < 5; ++attempt) {
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ExtractionLedger ledger(folder.path("ledger"));
            // The loop has no end, so the child does not go on into the rest of the test, and the
            // parent's SIGKILL ends it.
            for (int n = 0;; ++n) ledger.add({entryNumbered(attempt, n)});
        }
        // Waits of 30, 47, 64, 81 and 98 ms make the kill land at different points of an add.
        std::this_thread::sleep_for(std::chrono::milliseconds(30 + 17 * attempt));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        EXPECT_NO_THROW(ExtractionLedger(folder.path("ledger")).readAll());
    }
    // Shows that some entry was written at all. Without it, five children killed too early would
    // pass unnoticed.
    EXPECT_FALSE(ExtractionLedger(folder.path("ledger")).readAll().empty());
}

}  // namespace
}  // namespace tevra::test
