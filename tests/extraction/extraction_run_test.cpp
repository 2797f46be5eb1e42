/*
 * Runs extractions over small input files made in a temporary folder and checks what each run
 * leaves behind: output lines, log lines, calls on the view, the outcome, and the files in the
 * folder. Plain cases go through runFiles and compare the RunResult it hands back. Cases that must
 * act in the middle of a run, or that expect a refusal, build an ExtractionRun over a
 * RecordingView and use the view's pumpEvents, which the decoders call as they work, as the moment
 * to stop, start another run or cut a file. Log expectations are built as whole lists, so an
 * extra, missing or reordered line fails the test. Some tests change state of the whole process
 * (umask, file size limit, signal handler) and put it back before they end.
 */
#include "extraction_fixture.h"

#include "extraction/extraction_ledger.h"

#include "sample/sample_writers.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <optional>
#include <thread>

#include <sys/resource.h>
#include <sys/stat.h>

namespace tevra::test {
namespace {

// The messages that open the log of a run that got as far as starting; withRunLines puts them
// before the lines a test expects.
const std::vector<std::string> kRunStart = {"Starting Oven", "Automatic Mode Set For Extraction"};

// Builds the complete log of a run that reached its normal end: opening lines, the test's own
// lines, then the total and the closing line. A run that fails on a write has no "Completing
// Extraction" line, so its test checks the tail of the log instead.
std::vector<std::string> withRunLines(std::vector<std::string> middle, int total) {
    std::vector<std::string> log = kRunStart;
    log.insert(log.end(), middle.begin(), middle.end());
    log.push_back("Completing Extraction with " + std::to_string(total) + " Records");
    log.push_back("Oven Stopped");
    return log;
}

TEST(ExtractionRun, EmptyListWritesNothingAtAll) {
    CdrFolder folder;
    RecordingView view;
    DecoderMemory memory;
    ExtractionRun run(optionsIn(folder), view, memory);
    // An empty list counts as success, not as a refusal, yet neither file is created and the view
    // hears nothing, not even a closing report.
    EXPECT_TRUE(notFailed(run.run({})));
    EXPECT_FALSE(std::filesystem::exists(folder.path("morvil.txt")));
    EXPECT_FALSE(std::filesystem::exists(folder.path("morvil.log")));
    EXPECT_TRUE(view.messages.empty());
    EXPECT_TRUE(view.statuses.empty());
}

// With only unknown types there is nothing to decode, but the run still starts: it creates an
// empty output, logs each file and shows a report of 0 records. That sets it apart from the empty
// list above.
TEST(ExtractionRun, OnlyUnknownFilesAreLoggedAsSkipped) {
    CdrFolder folder;
    std::string a = folder.writeFile("a.bin", bytes({1, 2, 3}));
    std::string b = folder.writeFile("b.bin", bytes({4}));
    DecoderMemory memory;
    RunResult result = runFiles({{a, "Unknown"}, {b, "Unknown"}}, optionsIn(folder), memory);
    ASSERT_TRUE(result.started);
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.log,
              withRunLines(
                  {"File " + a + " Skipped  -  File Type Unknown", "File " + b + " Skipped  -  File Type Unknown"}, 0));
    ASSERT_EQ(result.messages.size(), 1u);
    EXPECT_EQ(result.messages[0].title, "Morvil Report");
    EXPECT_EQ(result.messages[0].text, "0 Records Written");
    EXPECT_EQ(result.messages[0].icon, MessageIcon::Information);
    // Each file is announced even when it is skipped. The run then clears the status text and
    // selects row -1, so that no file stays marked once it is over.
    EXPECT_EQ(result.view.statuses, (std::vector<std::string>{"Processing File  " + a, "Processing File  " + b, ""}));
    EXPECT_EQ(result.view.rows, (std::vector<int>{0, 1, -1}));
}

// The code prefix and the years go into the records' fields: a value that is not digits
// (a comma or a line end would split every record) is refused before anything is opened.
TEST(ExtractionRun, OptionsOfOtherThanDigitsAreRefusedBeforeTheRun) {
    // One set of the three digit options and the message it must bring; the same text is expected
    // from optionsProblem and from the run itself.
    struct OptionCase {
        const char* name;
        std::string prefix;
        std::string e10bYear;
        std::string cdotYear;
        std::string shown;  // empty when the options are accepted
    };
    // The limits on both sides: four digits pass and five do not; the prefix may be empty while a
    // year may not. Control characters are shown escaped in the message, so the line end in
    // "4\r\n" cannot break the message itself into lines.
    const OptionCase cases[] = {
        {"prefix with a line end", "4\r\n", "2009", "2009",
         "The Code Prefix for CDOT is at most 4 digits, not '4\\r\\n'."},
        {"prefix with a comma", "45,", "2009", "2009", "The Code Prefix for CDOT is at most 4 digits, not '45,'."},
        {"prefix with a letter", "45a", "2009", "2009", "The Code Prefix for CDOT is at most 4 digits, not '45a'."},
        {"prefix of five digits", "45291", "2009", "2009",
         "The Code Prefix for CDOT is at most 4 digits, not '45291'."},
        {"E10B year with a comma", "452", "20,9", "2009", "The E10B Data Year is a year in digits, not '20,9'."},
        {"empty C-DOT year", "452", "2009", "", "The CDOT Data Year is a year in digits, not ''."},
        {"four-digit prefix", "4529", "2009", "2009", ""},
        {"no prefix at all", "", "2009", "2009", ""},
    };
    for (const OptionCase& c : cases) {
        SCOPED_TRACE(c.name);
        CdrFolder folder;
        // The type given below is Unknown, so the content does not matter. An accepted run decodes
        // nothing but still creates its output and log, which makes the two files the sign of
        // whether the run began.
        std::string a = folder.writeFile("a.bin", bytes({1, 2, 3}));
        ExtractionOptions options = optionsIn(folder);
        options.cdotPrefix = c.prefix;
        options.e10bYear = c.e10bYear;
        options.cdotYear = c.cdotYear;
        EXPECT_EQ(optionsProblem(options), c.shown);
        RecordingView view;
        DecoderMemory memory;
        ExtractionRun run(options, view, memory);
        // Success, output and log go together: all three are there when no problem is expected,
        // and none when one is. A refusal that came after opening the files would show here as an
        // output or log left behind.
        EXPECT_EQ(notFailed(run.run({{a, "Unknown"}})), c.shown.empty());
        EXPECT_EQ(std::filesystem::exists(folder.path("morvil.txt")), c.shown.empty());
        EXPECT_EQ(std::filesystem::exists(folder.path("morvil.log")), c.shown.empty());
        if (!c.shown.empty()) {
            ASSERT_EQ(view.messages.size(), 1u);
            EXPECT_EQ(view.messages[0].icon, MessageIcon::Critical);
            EXPECT_EQ(view.messages[0].text, c.shown);
        }
    }
}

// An E10B file of one record per block, of January 1 at 00:00: the decoder pumps events
// once per block.
Bytes e10bFile(int blocks) {
    // Blocks are 2048 bytes, zero but for two bytes. Byte 1 numbers the blocks from 1; as a single
    // byte it wraps to 0 at the 256th block, far above the 3 used here. Since the decoder pumps
    // once per block, the number of blocks is also the number of points at which a test can stop
    // the file.
    Bytes data;
    for (int n = 0; n < blocks; ++n) {
        Bytes block(2048, 0);
        block[1] = static_cast<unsigned char>(n + 1);
        block[9] = 0x01;
        data += block;
    }
    return data;
}

// The two log lines of an E10B file from which one block was decoded. The callers pass 1, which
// gives 78 - 1 = 77 null records skipped and 1 written. The total of 78 is fixed, so the helper
// does not fit a file of which several blocks were decoded.
std::vector<std::string> e10bLines(const std::string& path, int written) {
    return {std::to_string(78 - written) + " Null Records Skipped from E10B File " + path,
            std::to_string(written) + " Records Written from E10B File " + path};
}

// Appends the parts in the order given, so a test can put the lines of several files and a single
// closing line such as "Oven Stopped by User" into one expected list.
std::vector<std::string> joined(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

TEST(ExtractionRun, StopDuringFileKEndsItAndSelectsTheNextRowWithoutDecodingIt) {
    CdrFolder folder;
    std::string a = folder.writeFile("a.dat", e10bFile(1));
    std::string b = folder.writeFile("b.dat", e10bFile(3));
    std::string c = folder.writeFile("c.dat", e10bFile(1));
    DecoderMemory memory;
    // The stop comes at the second pump: the one block of a is pump 1 and the first block of b is
    // pump 2. So b gives 1 of its 3 records, the total is 2, and c is never decoded.
    RunResult result = runFiles({{a, "E10B"}, {b, "E10B"}, {c, "E10B"}}, optionsIn(folder), memory, 2);
    EXPECT_EQ(result.log, withRunLines(joined({e10bLines(a, 1), e10bLines(b, 1), {"Oven Stopped by User"}}), 2));
    // The third file is announced and its row selected, though the log has no line for it: the
    // stop takes effect after the selection and before the decoding.
    EXPECT_EQ(result.view.statuses, (std::vector<std::string>{"Processing File  " + a, "Processing File  " + b,
                                                              "Processing File  " + c, ""}));
    EXPECT_EQ(result.view.rows, (std::vector<int>{0, 1, 2, -1}));
    EXPECT_EQ(result.messages.back().text, "2 Records Written");
}

TEST(ExtractionRun, StopDuringTheLastFileIsLoggedOnceAfterItsLines) {
    CdrFolder folder;
    std::string a = folder.writeFile("a.dat", e10bFile(1));
    std::string b = folder.writeFile("b.dat", e10bFile(3));
    DecoderMemory memory;
    // The same stop as in the test above, but with no file after b. The stop must still be logged,
    // and only once, although there is no next file at which the run could notice it.
    RunResult result = runFiles({{a, "E10B"}, {b, "E10B"}}, optionsIn(folder), memory, 2);
    EXPECT_EQ(result.log, withRunLines(joined({e10bLines(a, 1), e10bLines(b, 1), {"Oven Stopped by User"}}), 2));
    // The progress goes back to 0 even though the last file was left unfinished.
    EXPECT_EQ(result.view.progress.back(), 0);
}

// A run ends in one outcome: Completed or, after a Stop, Cancelled, each with the
// closing report as its text; Failed with the failure it showed. The count is beside it.
TEST(ExtractionRun, EndsInOneOutcomeWithTheCountBesideIt) {
    // One run of two files, of one and three records, with what may go wrong in it and the outcome
    // it must end in.
    struct Case {
        const char* name;
        // 0 asks for no stop; otherwise the view stops the run at this pump.
        int stopAfterPumps;
        std::string prefix;  // the code prefix: one of other than digits is refused
        bool outputMissing;  // the output goes into a folder that is not there
        RunOutcome::Kind kind;
        std::string text;  // "FOLDER" stands for the test's folder
        int32_t written;
    };
    // Without a stop the files give 1 + 3 = 4 records. Stopped at pump 2, the run has the record
    // of the first file and one of the second, and a cancelled run still reports those 2. The
    // refused options and the missing folder end the run before any decoding, so their count is 0.
    const Case cases[] = {
        {"completed", 0, "452", false, RunOutcome::Completed, "4 Records Written", 4},
        {"stopped during the second file", 2, "452", false, RunOutcome::Cancelled, "2 Records Written", 2},
        {"options refused", 0, "4,", false, RunOutcome::Failed,
         "The Code Prefix for CDOT is at most 4 digits, not '4,'.", 0},
        {"output not created", 0, "452", true, RunOutcome::Failed,
         "Cannot create the file FOLDER/none/morvil.txt: No such file or directory. The extraction was not started.",
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CdrFolder folder;
        std::string a = folder.writeFile("a.dat", e10bFile(1));
        std::string b = folder.writeFile("b.dat", e10bFile(3));
        ExtractionOptions options = optionsIn(folder);
        options.cdotPrefix = c.prefix;
        if (c.outputMissing) options.outputPath = folder.path("none/morvil.txt");
        RecordingView view;
        DecoderMemory memory;
        ExtractionRun run(options, view, memory);
        // The view stops the run through this pointer, so it has to be set before run() is called.
        view.run = &run;
        view.stopAfterPumps = c.stopAfterPumps;
        const ExtractionResult result = run.run({{a, "E10B"}, {b, "E10B"}});
        std::string text = c.text;
        // The expected text cannot hold the folder's path in the table, because each case gets a
        // new folder; the placeholder is replaced once the folder exists.
        if (auto at = text.find("FOLDER"); at != std::string::npos) text.replace(at, 6, folder.root().string());
        EXPECT_EQ(result.outcome.kind(), c.kind);
        EXPECT_EQ(result.outcome.text(), text);
        EXPECT_EQ(result.recordsWritten, c.written);
        ASSERT_FALSE(view.messages.empty());
        // The outcome repeats what the user was last shown, so a caller that reads only the result
        // and a user who sees only the messages learn the same thing.
        EXPECT_EQ(view.messages.back().text, text) << "shown as well";
        // The closing report is marked as a report for completed and cancelled runs alike; a
        // failure is not.
        EXPECT_EQ(view.messages.back().report, c.kind != RunOutcome::Failed);
    }
    // The empty list again, now for its outcome: Completed with no text, as there was no report to
    // repeat.
    RecordingView view;
    DecoderMemory memory;
    CdrFolder folder;
    const ExtractionResult empty = ExtractionRun(optionsIn(folder), view, memory).run({});
    EXPECT_EQ(empty.outcome.kind(), RunOutcome::Completed);
    EXPECT_EQ(empty.outcome.text(), "");
}

// A face whose Stop does not reach the decoders (stopRequested of the view) stops the
// run between two files, as Stop does there.
TEST(ExtractionRun, AStopAskedOfTheViewEndsTheRunBeforeTheNextFile) {
    CdrFolder folder;
    std::string a = folder.writeFile("a.dat", e10bFile(1));
    std::string b = folder.writeFile("b.dat", e10bFile(1));
    // Answers yes once two rows have been selected. After the first file rows holds {0}, so the
    // run goes on; selecting the second makes it {0, 1}, and the answer stops the run before b is
    // decoded. This holds only while the run asks after selecting a row and before decoding its
    // file.
    class StoppingView : public RecordingView {
    public:
        bool stopRequested() const override { return rows.size() >= 2; }
    } view;
    DecoderMemory memory;
    ExtractionRun run(optionsIn(folder), view, memory);
    const ExtractionResult result = run.run({{a, "E10B"}, {b, "E10B"}});
    EXPECT_EQ(result.outcome.kind(), RunOutcome::Cancelled);
    EXPECT_EQ(result.outcome.text(), "1 Records Written");
    // The log is that of a stop made through the run itself: the lines of a, then the stop, and
    // nothing about b.
    EXPECT_EQ(logMessages(readText(folder.path("morvil.log"))),
              withRunLines(joined({e10bLines(a, 1), {"Oven Stopped by User"}}), 1));
}

TEST(ExtractionRun, TheSamePathListedTwiceIsDecodedTwice) {
    CdrFolder folder;
    std::string a = folder.writeFile("a.dat", e10bFile(1));
    DecoderMemory memory;
    // The list is taken as it stands: a path given twice is neither merged nor refused, and its
    // records count twice. Leaving out files already seen is the work of the ledger, which this
    // run does not have.
    RunResult result = runFiles({{a, "E10B"}, {a, "E10B"}}, optionsIn(folder), memory);
    EXPECT_EQ(result.lines.size(), 2u);
    EXPECT_EQ(result.log, withRunLines(joined({e10bLines(a, 1), e10bLines(a, 1)}), 2));
}

// Also a regular file under /dev (a RAM disk at /dev/shm) is a file like any other.
TEST(ExtractionRun, EachRunEmptiesTheOutputAndTheLog) {
    CdrFolder folder;
    std::string a = folder.writeFile("a.dat", e10bFile(1));
    std::string ramDisk = "/dev/shm/tevra-run-XXXXXX";
    std::vector<std::filesystem::path> outputFolders = {folder.root()};
    // mkdtemp fills in the X's in place, so ramDisk holds the real name afterwards. Where the
    // folder cannot be made, the test goes on with the ordinary folder alone.
    if (::mkdtemp(ramDisk.data()) != nullptr) outputFolders.push_back(ramDisk);
    for (const std::filesystem::path& outputFolder : outputFolders) {
        SCOPED_TRACE(outputFolder.string());
        ExtractionOptions options;
        options.outputPath = (outputFolder / "morvil.txt").string();
        options.logPath = (outputFolder / "morvil.log").string();
        DecoderMemory memory;
        // The first run writes two lines and the second only one, so anything kept from the first
        // would show as a surplus line in the output or the log.
        runFiles({{a, "E10B"}, {a, "E10B"}}, options, memory);
        RunResult second = runFiles({{a, "E10B"}}, options, memory);
        EXPECT_EQ(second.lines.size(), 1u);
        EXPECT_EQ(second.log, withRunLines(e10bLines(a, 1), 1));
    }
    // The last entry is the RAM disk folder only if it was added; without the test on the size,
    // the CdrFolder's own root would be removed here.
    if (outputFolders.size() > 1) std::filesystem::remove_all(outputFolders.back());
}

// Says which of the two files is sent to a folder that does not exist; the other one can be
// created and must come through unchanged.
struct UncreatableCase {
    const char* name;
    bool outputMissing;
};

TEST(ExtractionRun, AFileThatCannotBeCreatedStopsTheRunBeforeAnythingStarts) {
    for (UncreatableCase c : {UncreatableCase{"output", true}, UncreatableCase{"log", false}}) {
        SCOPED_TRACE(c.name);
        CdrFolder folder;
        std::string a = folder.writeFile("a.dat", e10bFile(1));
        ExtractionOptions options = optionsIn(folder);
        std::string missing = folder.path("no-such-folder/file.txt");
        (c.outputMissing ? options.outputPath : options.logPath) = missing;
        // The file that could have been opened gets old content first. If the run emptied it
        // before finding that the other cannot be created, the "old" checked at the end would be
        // gone.
        std::string kept = c.outputMissing ? options.logPath : options.outputPath;
        folder.writeFile(std::filesystem::path(kept).filename().string(), bytes({'o', 'l', 'd'}));
        RecordingView view;
        DecoderMemory memory;
        ExtractionRun run(options, view, memory);
        EXPECT_FALSE(notFailed(run.run({{a, "E10B"}})));
        ASSERT_EQ(view.messages.size(), 1u);
        EXPECT_EQ(view.messages[0].icon, MessageIcon::Critical);
        EXPECT_NE(view.messages[0].text.find(missing), std::string::npos);
        // No file was announced and the run does not count as in progress, so the failure came
        // before the list was touched.
        EXPECT_TRUE(view.statuses.empty());
        EXPECT_FALSE(run.inProgress());
        EXPECT_EQ(readText(kept), "old");
    }
}

TEST(ExtractionRun, AFileADecoderCannotOpenIsShownAndTheRunGoesOn) {
    CdrFolder folder;
    // Nobody writes to this pipe. A plain blocking open for reading would wait for a writer and
    // hang the test, so the decoder has to turn down what is not a regular file without waiting on
    // it.
    std::string pipe = folder.path("pipe.dat");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    for (const std::string& unreadable : {folder.path("gone.dat"), pipe}) {
        SCOPED_TRACE(unreadable);
        std::string a = folder.writeFile("a.dat", e10bFile(1));
        DecoderMemory memory;
        RunResult result = runFiles({{unreadable, "EWSD"}, {a, "E10B"}}, optionsIn(folder), memory);
        // One message for the file that could not be opened and one for the closing report. The
        // failure is shown only; the log compared below has just the lines of the file that was
        // decoded.
        ASSERT_EQ(result.messages.size(), 2u);
        EXPECT_EQ(result.messages[0].icon, MessageIcon::Critical);
        EXPECT_NE(result.messages[0].text.find(unreadable), std::string::npos);
        EXPECT_EQ(result.log, withRunLines(e10bLines(a, 1), 1));
    }
}

TEST(ExtractionRun, OutputOrLogThatIsAListedFileOrTheOtherOneIsRefused) {
    CdrFolder folder;
    std::string a = folder.writeFile("a.dat", e10bFile(1));
    struct Clash {
        const char* name;
        std::string output;
        std::string log;
    };
    // The second case reaches the listed file through "./", so comparing the paths as text would
    // not find the clash. The third has no input involved: output and log would write over each
    // other.
    const Clash clashes[] = {
        {"output is a listed file", a, folder.path("morvil.log")},
        {"log is a listed file under another spelling", folder.path("morvil.txt"), folder.path("./a.dat")},
        {"output and log are one file", folder.path("same.txt"), folder.path("same.txt")},
    };
    for (const Clash& c : clashes) {
        SCOPED_TRACE(c.name);
        ExtractionOptions options;
        options.outputPath = c.output;
        options.logPath = c.log;
        RecordingView view;
        DecoderMemory memory;
        ExtractionRun run(options, view, memory);
        EXPECT_FALSE(notFailed(run.run({{a, "E10B"}})));
        ASSERT_EQ(view.messages.size(), 1u);
        EXPECT_EQ(view.messages[0].icon, MessageIcon::Critical);
        // The input still has its one block of 2048 bytes; a run that opened its output or log
        // before this check would have emptied it.
        EXPECT_EQ(readText(a).size(), 2048u);
    }
}

// Every zero record of a C-DOT file is a call: `records` lines of output.
Bytes cdotRecords(int records) { return Bytes(34 * static_cast<std::size_t>(records), 0); }

std::vector<std::string> folderEntries(const CdrFolder& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.root()))
        names.push_back(entry.path().filename().string());
    // A directory iterator gives names in no fixed order, so they are sorted before being compared
    // with a list.
    std::sort(names.begin(), names.end());
    return names;
}

// A limit on the size of the files this process writes, as a full disk gives: writes
// past it fail with "File too large" instead of raising SIGXFSZ.
class FileSizeLimit {
public:
    // Holds for the whole process while the object lives, so it should enclose the run and little
    // else. The signal is ignored before the limit is lowered, so no write can meet the limit
    // while the signal would still end the process.
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        // Only the soft limit is lowered. The hard limit stays as it was, which lets an
        // unprivileged process raise the soft one again in the destructor.
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Undoes the steps in reverse: the limit goes first, while the signal is still ignored, and
    // then the earlier handler comes back.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previousHandler_);
    }

private:
    rlimit saved_{};
    void (*previousHandler_)(int) = nullptr;
};

TEST(ExtractionRun, AnOutputOrLogThatCannotBeWrittenFailsTheRunAndKeepsThePreviousFile) {
    struct Case {
        const char* name;
        bool limitFileSize;        // the output outgrows the limit; the log stays below it
        const char* outputDevice;  // written directly instead of the output file
        const char* logDevice;
        const char* failedFile;  // the path the failure names
        const char* consequence;
        bool logRecordsFailure;
    };
    // An ordinary output is replaced only when the run succeeds, so the message can say the old
    // file is left as it was. A device is written directly, so what went out before the error is
    // already there and the message says incomplete. A failing log cannot record its own failure,
    // hence the false in the last case.
    const Case cases[] = {
        {"output on a full disk", true, nullptr, nullptr, "morvil.txt", "the file is left as it was.", true},
        {"output to a full device", false, "/dev/full", nullptr, "/dev/full", "the file is incomplete.", true},
        {"log to a full device", false, nullptr, "/dev/full", "/dev/full", "the file is incomplete.", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CdrFolder folder;
        std::string input = folder.writeFile("cdot.dat", cdotRecords(1000));
        ExtractionOptions options = optionsIn(folder);
        if (c.outputDevice) options.outputPath = c.outputDevice;
        if (c.logDevice) options.logPath = c.logDevice;
        // Both files are there in each case, also where a device takes the place of one. The file
        // standing in the folder must then keep its content, as the run was told to write
        // elsewhere.
        folder.writeFile("morvil.txt", bytes({'o', 'l', 'd'}));
        folder.writeFile("morvil.log", bytes({'o', 'l', 'd'}));
        RecordingView view;
        DecoderMemory memory;
        bool succeeded = true;
        {
            // The block ends the limit before the checks read and report. The limit is declared
            // before the run and so destroyed after it, which keeps it in force for whatever the
            // run still writes while it is torn down.
            std::optional<FileSizeLimit> limit;
            // 16 KiB is 16384 bytes: 1000 output lines pass that once they average more than 16
            // characters, while the few lines of the log stay well under it.
            if (c.limitFileSize) limit.emplace(16 * 1024);
            ExtractionRun run(options, view, memory);
            succeeded = notFailed(run.run({{input, "CDOT"}}));
        }
        EXPECT_FALSE(succeeded);
        std::string failed = c.failedFile[0] == '/' ? c.failedFile : folder.path(c.failedFile);
        // The failure takes the place of the closing report, so no "Records Written" message
        // follows it.
        ASSERT_EQ(view.messages.size(), 1u);
        EXPECT_EQ(view.messages[0].icon, MessageIcon::Critical);
        EXPECT_EQ(view.messages[0].text.rfind("Cannot write the file " + failed + ": ", 0), 0u)
            << view.messages[0].text;
        EXPECT_NE(view.messages[0].text.find(std::string("The extraction failed and ") + c.consequence),
                  std::string::npos)
            << view.messages[0].text;
        EXPECT_EQ(readText(folder.path("morvil.txt")), "old") << "a failed run replaces no output";
        if (c.logRecordsFailure) {
            std::vector<std::string> log = logMessages(readText(options.logPath));
            ASSERT_GE(log.size(), 2u);
            // The log ends with the failure as it was shown and then the closing line. The total
            // is left out, because it would count records that are in no finished output.
            EXPECT_EQ(log[log.size() - 2], view.messages[0].text);
            EXPECT_EQ(log.back(), "Oven Stopped");
            for (const std::string& line : log) EXPECT_EQ(line.find("Completing Extraction"), std::string::npos);
        } else {
            EXPECT_EQ(readText(folder.path("morvil.log")), "old");
        }
        // An output that is prepared under another name must also be cleared away when the run
        // fails.
        EXPECT_EQ(folderEntries(folder), (std::vector<std::string>{"cdot.dat", "morvil.log", "morvil.txt"}))
            << "no temporary file is left behind";
    }
}

// The output goes to the file a MiB at a time: once that fails, the rest of the list is
// not decoded for nothing, and the end is no stop by the user.
TEST(ExtractionRun, AFailedWriteEndsTheRunAtTheNextStopTest) {
    CdrFolder folder;
    // 40000 records give 40000 lines, so 27 characters a line are enough to pass one MiB (1048576
    // bytes) and bring on the first failing write while this file is still being decoded.
    std::string big = folder.writeFile("big.dat", cdotRecords(40000));
    std::string next = folder.writeFile("next.dat", cdotRecords(3));
    ExtractionOptions options = optionsIn(folder);
    options.outputPath = "/dev/full";
    RecordingView view;
    DecoderMemory memory;
    ExtractionRun run(options, view, memory);
    EXPECT_FALSE(notFailed(run.run({{big, "CDOT"}, {next, "CDOT"}})));
    std::vector<std::string> log = logMessages(readText(options.logPath));
    ASSERT_GE(log.size(), 3u);
    // The file under way still gets its count line, then come the failure and the closing line,
    // which puts the count third from the end.
    EXPECT_NE(log[log.size() - 3].find(" Records Written from CDOT File " + big), std::string::npos)
        << log[log.size() - 3];
    EXPECT_EQ(log[log.size() - 2].rfind("Cannot write the file /dev/full", 0), 0u);
    for (const std::string& line : log) {
        EXPECT_EQ(line.find(next), std::string::npos) << line;
        EXPECT_NE(line, "Oven Stopped by User");
    }
}

TEST(ExtractionRun, StreamsAndDevicesAreWrittenWithoutReplacingThem) {
    CdrFolder folder;
    std::string input = folder.writeFile("cdot.dat", cdotRecords(3));
    std::string fifo = folder.path("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string received;
    // Opening a pipe for writing waits until someone opens it for reading, so the reader needs its
    // own thread. It ends when the run closes the pipe. Had the run put a new file in the pipe's
    // place, the reader would go on waiting at the old one.
    std::thread reader([&] { received = readText(fifo); });
    ExtractionOptions options = optionsIn(folder);
    options.outputPath = fifo;
    RecordingView view;
    DecoderMemory memory;
    ExtractionRun run(options, view, memory);
    EXPECT_TRUE(notFailed(run.run({{input, "CDOT"}})));
    // The join comes before received is read: until then the other thread may still be writing to
    // it.
    reader.join();
    EXPECT_EQ(outputLines(received).size(), 3u);
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0].text, "3 Records Written");

    options.outputPath = "/dev/null";
    // The view is used again and still holds the first report, so the check below looks at the
    // last message. The count stays 3 although the device keeps nothing: it counts lines written,
    // not lines found in a file.
    ExtractionRun toNull(options, view, memory);
    EXPECT_TRUE(notFailed(toNull.run({{input, "CDOT"}})));
    EXPECT_EQ(view.messages.back().text, "3 Records Written");
}

// The output lists every call: a new one is for its owner only, while the log, which
// names only files and counts, gets the usual permissions. A rerun keeps the mode the
// user gave each file.
TEST(ExtractionRun, TheOutputIsForItsOwnerOnlyAndARerunKeepsTheUsersMode) {
    CdrFolder folder;
    std::string input = folder.writeFile("cdot.dat", cdotRecords(3));
    ExtractionOptions options = optionsIn(folder);
    // The mask drops the file type bits and keeps the permissions with the set-id and sticky bits.
    // If stat fails, st stays zero and the mode 0 matches none of the expected values.
    auto modeOf = [](const std::string& path) {
        struct stat st {};
        ::stat(path.c_str(), &st);
        return st.st_mode & 07777;
    };
    // A fixed umask makes the log's mode the same wherever the test runs: 0666 without 022 is
    // 0644. The output's 0600 is tighter than this mask would make it, so it must come from the
    // run. The checks before the mask is put back do not leave the test when they fail, so it is
    // put back in either case.
    mode_t mask = ::umask(022);
    DecoderMemory memory;
    RecordingView view;
    EXPECT_TRUE(notFailed(ExtractionRun(options, view, memory).run({{input, "CDOT"}})));
    EXPECT_EQ(modeOf(options.outputPath), 0600u);
    EXPECT_EQ(modeOf(options.logPath), 0644u);

    ::chmod(options.outputPath.c_str(), 0640);
    ::chmod(options.logPath.c_str(), 0600);
    // Each file now has a mode that a new one would not get, 0640 for the output and 0600 for the
    // log, so a rerun that fell back to its defaults would show in both.
    EXPECT_TRUE(notFailed(ExtractionRun(options, view, memory).run({{input, "CDOT"}})));
    ::umask(mask);
    EXPECT_EQ(modeOf(options.outputPath), 0640u);
    EXPECT_EQ(modeOf(options.logPath), 0600u);
    EXPECT_EQ(outputLines(readText(options.outputPath)).size(), 3u);
}

// The store of records set aside goes beside the output it belongs to, or where
// --set-aside puts it; a run that sets nothing aside leaves no store, and takes away the
// one an earlier run left beside the output it replaces.
TEST(ExtractionRun, TheStoreOfRecordsSetAsideBelongsToTheOutputBesideIt) {
    // The store takes the output's name with its extension replaced, or added if there is none. An
    // output that is a stream has no folder to put a store in, so the log's folder and name are
    // used: /l/run.log gives /l/run.setaside.tsv.
    EXPECT_EQ(setAsidePathFor("/w/morvil.txt", "/w/morvil.log"), "/w/morvil.setaside.tsv");
    EXPECT_EQ(setAsidePathFor("/w/out", "/w/morvil.log"), "/w/out.setaside.tsv");
    EXPECT_EQ(setAsidePathFor("-", "/w/morvil.log"), "/w/morvil.setaside.tsv");
    EXPECT_EQ(setAsidePathFor("/dev/stdout", "/l/run.log"), "/l/run.setaside.tsv");

    CdrFolder folder;
    Bytes records = cdotRecords(3);
    // Records are 34 bytes, so this is byte 6 of the second. The 25 comes back as 19 in the
    // hexadecimal bytes of the store line below, after six zero bytes.
    records[34 + 6] = 25;  // the second record's hour: no time of day
    std::string faulty = folder.writeFile("faulty.dat", records);
    std::string clean = folder.writeFile("clean.dat", cdotRecords(3));
    ExtractionOptions options = optionsIn(folder);
    DecoderMemory memory;
    RunResult first = runFiles({{faulty, "CDOT"}}, options, memory);
    ASSERT_TRUE(first.started);
    const std::string store = folder.path("morvil.setaside.tsv");
    auto lines = setAsideLines(folder);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], (std::vector<std::string>{faulty, "34", "CDOT", "impossible-date-time",
                                                  "000000000000190000000000000000000000000000000000000000000000000000"
                                                  "00"}));
    EXPECT_EQ(first.messages.back().text, "2 Records Written\n1 Records Set Aside in " + store);

    // The same output, now from a file with nothing to set aside. A store left from the first run
    // would seem to belong to this output, so it has to go.
    RunResult second = runFiles({{clean, "CDOT"}}, options, memory);
    ASSERT_TRUE(second.started);
    EXPECT_FALSE(std::filesystem::exists(store));
    EXPECT_EQ(second.messages.back().text, "3 Records Written");
    EXPECT_EQ(folderEntries(folder), (std::vector<std::string>{"clean.dat", "faulty.dat", "morvil.log", "morvil.txt"}));

    // An explicit path replaces the derived one; the store is looked for under that name.
    options.setAsidePath = folder.path("kept.tsv");
    ASSERT_TRUE(runFiles({{faulty, "CDOT"}}, options, memory).started);
    EXPECT_EQ(setAsideLines(folder, "kept.tsv").size(), 1u);

    // The store is held to the same rule as output and log: two of the run's files may not be one.
    // The message names both roles.
    options.setAsidePath = options.logPath;
    RecordingView view;
    EXPECT_FALSE(notFailed(ExtractionRun(options, view, memory).run({{faulty, "CDOT"}})));
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0].text.rfind("The file of records set aside and the log file are the same file", 0), 0u);
}

// One writer per output: a second run into the output a run is writing is refused at
// once, naming the run that holds it; the first run's file is whole and the ledger lists
// only the files of the run whose output was put in place.
TEST(ExtractionRun, ASecondRunIntoAnOutputBeingWrittenIsRefusedNamingTheOther) {
    CdrFolder folder;
    std::string shortInput = folder.writeFile("short.dat", cdotRecords(20));
    std::string longInput = folder.writeFile("long.dat", cdotRecords(200));
    ExtractionOptions options = optionsIn(folder);
    options.ledgerFolder = folder.path("ledger");

    // Starts the second run from inside the first one's event pump, so the two overlap at a known
    // point, without threads or timing.
    class SecondRunView : public RecordingView {
    public:
        void pumpEvents() override {
            // The first run pumps many times in its 20 records; only the first pump starts the
            // other run.
            if (started) return;
            started = true;
            DecoderMemory memory;
            ExtractionRun second(options, secondView, memory);
            secondSucceeded = notFailed(second.run({{longInput, "CDOT"}}));
        }
        ExtractionOptions options;
        std::string longInput;
        bool started = false;
        // Begins as true so that a second run that never took place fails the test as well.
        bool secondSucceeded = true;
        RecordingView secondView;
    } view;
    view.options = options;
    // The second run gets a log of its own, so the refusal is about the output and not about a
    // shared log.
    view.options.logPath = folder.path("second.log");
    view.longInput = longInput;
    DecoderMemory memory;
    ExtractionRun first(options, view, memory);
    EXPECT_TRUE(notFailed(first.run({{shortInput, "CDOT"}})));
    EXPECT_FALSE(view.secondSucceeded);
    ASSERT_EQ(view.secondView.messages.size(), 1u);
    EXPECT_EQ(view.secondView.messages[0].icon, MessageIcon::Critical);
    // Both runs are in this process, so the one named is this process's own id. The lock must
    // therefore keep out a second run of the same process too, which a POSIX record lock taken
    // with fcntl would not do.
    EXPECT_EQ(view.secondView.messages[0].text.rfind("The output file " + options.outputPath +
                                                         " is being written by another extraction (process " +
                                                         std::to_string(::getpid()) + " on ",
                                                     0),
              0u)
        << view.secondView.messages[0].text;
    std::string output = readText(options.outputPath);
    // 20 lines are the first run's; any of the second's 200 records would change the number. The
    // ledger likewise has one entry, for the short file.
    EXPECT_EQ(outputLines(output).size(), 20u);
    std::vector<LedgerEntry> entries = ExtractionLedger(options.ledgerFolder).readAll();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].path, shortInput);
    // The lock goes with the run: the next run into the file starts.
    RecordingView later;
    EXPECT_TRUE(notFailed(ExtractionRun(options, later, memory).run({{longInput, "CDOT"}})));
    EXPECT_EQ(outputLines(readText(options.outputPath)).size(), 200u);
}

// A file cut short by another program while it is decoded (its first blocks already
// read) is a read error for that file; the run goes on with the next one, keeps its
// count, and fails at its end, naming the file the output holds only part of.
TEST(ExtractionRun, AFileThatShrinksWhileItIsReadIsAReadErrorAndTheRunFailsAfterTheNextFile) {
    // The shrinking is tested for each family listed, because the read error has to come out the
    // same whichever decoder was reading.
    for (const char* family : {"EWSD", "E10B", "OCB", "CDOT", "CDOT38", "AXE", "5ESS"}) {
        SCOPED_TRACE(family);
        CdrFolder folder;
        std::string shrinking = folder.path("shrinking.dat");
        // Asks for about 2 MiB, so that much of the file is still unread at the first pump; a file
        // read whole by then would show no error when it is cut.
        ASSERT_GT(sample::writeBenchFile(family, shrinking, std::uint64_t{2} * 1024 * 1024), 0);
        std::string next = folder.writeFile("next.dat", cdotRecords(3));

        class CuttingView : public RecordingView {
        public:
            void pumpEvents() override {
                // Cuts at the first pump only, when decoding has begun. The count goes on through
                // the next file, whose pumps leave everything alone.
                if (pumps++ == 0) {
                    ASSERT_EQ(::truncate(path.c_str(), 1000), 0);
                }
            }
            std::string path;
        } view;
        view.path = shrinking;
        DecoderMemory memory;
        ExtractionRun run(optionsIn(folder), view, memory);
        EXPECT_FALSE(notFailed(run.run({{shrinking, family}, {next, "CDOT"}})));
        // The order is part of what is checked: the read error when it happens, the closing report
        // after the next file, and the failure of the whole run last.
        ASSERT_EQ(view.messages.size(), 3u);
        EXPECT_EQ(view.messages[0].icon, MessageIcon::Critical);
        EXPECT_EQ(view.messages[0].text, "Cannot read file " + shrinking +
                                             ": the file became shorter while it was read. The rest of the file "
                                             "is not decoded.");
        // Only the 3 records of the second file are counted, though the output may also hold lines
        // of the first from before the cut; the failure text tells the user so.
        EXPECT_EQ(view.messages[1].text, "3 Records Written");
        std::string failure = "The extraction failed: the file " + shrinking +
                              " could not be read whole. The output holds the lines decoded from it before the "
                              "read error; they are not counted in the records written.";
        EXPECT_EQ(view.messages[2].icon, MessageIcon::Critical);
        EXPECT_EQ(view.messages[2].text, failure);
        std::vector<std::string> log = logMessages(readText(folder.path("morvil.log")));
        EXPECT_NE(std::find(log.begin(), log.end(), "3 Records Written from CDOT File " + next), log.end());
        ASSERT_GE(log.size(), 3u);
        // Unlike a failed write, this failure leaves a usable count, so "Completing Extraction" is
        // logged, after the failure. The count below makes sure the failure is not logged a second
        // time.
        EXPECT_EQ(std::vector<std::string>(log.end() - 3, log.end()),
                  (std::vector<std::string>{failure, "Completing Extraction with 3 Records", "Oven Stopped"}));
        EXPECT_EQ(std::count(log.begin(), log.end(), failure), 1);
    }
}

}  // namespace
}  // namespace tevra::test
