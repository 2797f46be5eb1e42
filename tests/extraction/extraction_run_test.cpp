#include "extraction_fixture.h"

#include <filesystem>

#include <sys/stat.h>

namespace tevra::test {
namespace {

const std::vector<std::string> kRunStart = {"Starting Oven", "Automatic Mode Set For Extraction"};

std::vector<std::string> withRunLines(std::vector<std::string> middle, int total) {
    std::vector<std::string> log = kRunStart;
    log.insert(log.end(), middle.begin(), middle.end());
    log.push_back("Completing Extraction with " + std::to_string(total) + " Records");
    log.push_back("Oven Stopped");
    return log;
}

TEST(ExtractionRun, EmptyListWritesNothingAtAll) {
    TempFolder folder;
    RecordingView view;
    DecoderMemory memory;
    ExtractionRun run(optionsIn(folder), view, memory);
    EXPECT_TRUE(run.run({}));
    EXPECT_FALSE(std::filesystem::exists(folder.path("morvil.txt")));
    EXPECT_FALSE(std::filesystem::exists(folder.path("morvil.log")));
    EXPECT_TRUE(view.messages.empty());
    EXPECT_TRUE(view.statuses.empty());
}

TEST(ExtractionRun, OnlyUnknownFilesAreLoggedAsSkipped) {
    TempFolder folder;
    std::string a = folder.writeFile("a.bin", bytes({1, 2, 3}));
    std::string b = folder.writeFile("b.bin", bytes({4}));
    DecoderMemory memory;
    RunResult result = runFiles({{a, "Unknown"}, {b, "Unknown"}}, optionsIn(folder), memory);
    ASSERT_TRUE(result.started);
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.log, withRunLines({"File " + a + " Skipped  -  File Type Unknown",
                                        "File " + b + " Skipped  -  File Type Unknown"},
                                       0));
    ASSERT_EQ(result.messages.size(), 1u);
    EXPECT_EQ(result.messages[0].title, "Morvil Report");
    EXPECT_EQ(result.messages[0].text, "0 Records Written");
    EXPECT_EQ(result.messages[0].icon, ExtractionIcon::Information);
    EXPECT_EQ(result.view.statuses, (std::vector<std::string>{"Processing File  " + a, "Processing File  " + b, ""}));
    EXPECT_EQ(result.view.rows, (std::vector<int>{0, 1, -1}));
}


// A one-block E10B file with one record: the decoder pumps events once per block.
Bytes e10bFile(int blocks) {
    Bytes data;
    for (int n = 0; n < blocks; ++n) {
        Bytes block(2048, 0);
        block[1] = static_cast<unsigned char>(n + 1);
        data += block;
    }
    return data;
}

std::vector<std::string> e10bLines(const std::string& path, int written) {
    return {std::to_string(78 - written) + " Null Records Skipped from E10B File " + path,
            std::to_string(written) + " Records Written from E10B File " + path};
}

std::vector<std::string> joined(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (const auto& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

TEST(ExtractionRun, StopDuringFileKEndsItAndSelectsTheNextRowWithoutDecodingIt) {
    TempFolder folder;
    std::string a = folder.writeFile("a.dat", e10bFile(1));
    std::string b = folder.writeFile("b.dat", e10bFile(3));
    std::string c = folder.writeFile("c.dat", e10bFile(1));
    DecoderMemory memory;
    RunResult result = runFiles({{a, "E10B"}, {b, "E10B"}, {c, "E10B"}}, optionsIn(folder), memory, 2);
    EXPECT_EQ(result.log, withRunLines(joined({e10bLines(a, 1), e10bLines(b, 1), {"Oven Stopped by User"}}), 2));
    EXPECT_EQ(result.view.statuses,
              (std::vector<std::string>{"Processing File  " + a, "Processing File  " + b, "Processing File  " + c, ""}));
    EXPECT_EQ(result.view.rows, (std::vector<int>{0, 1, 2, -1}));
    EXPECT_EQ(result.messages.back().text, "2 Records Written");
}

TEST(ExtractionRun, StopDuringTheLastFileIsLoggedOnceAfterItsLines) {
    TempFolder folder;
    std::string a = folder.writeFile("a.dat", e10bFile(1));
    std::string b = folder.writeFile("b.dat", e10bFile(3));
    DecoderMemory memory;
    RunResult result = runFiles({{a, "E10B"}, {b, "E10B"}}, optionsIn(folder), memory, 2);
    EXPECT_EQ(result.log, withRunLines(joined({e10bLines(a, 1), e10bLines(b, 1), {"Oven Stopped by User"}}), 2));
    EXPECT_EQ(result.view.progress.back(), 0);
}

TEST(ExtractionRun, TheSamePathListedTwiceIsDecodedTwice) {
    TempFolder folder;
    std::string a = folder.writeFile("a.dat", e10bFile(1));
    DecoderMemory memory;
    RunResult result = runFiles({{a, "E10B"}, {a, "E10B"}}, optionsIn(folder), memory);
    EXPECT_EQ(result.lines.size(), 2u);
    EXPECT_EQ(result.log, withRunLines(joined({e10bLines(a, 1), e10bLines(a, 1)}), 2));
}

TEST(ExtractionRun, EachRunEmptiesTheOutputAndTheLog) {
    TempFolder folder;
    std::string a = folder.writeFile("a.dat", e10bFile(1));
    DecoderMemory memory;
    runFiles({{a, "E10B"}, {a, "E10B"}}, optionsIn(folder), memory);
    RunResult second = runFiles({{a, "E10B"}}, optionsIn(folder), memory);
    EXPECT_EQ(second.lines.size(), 1u);
    EXPECT_EQ(second.log, withRunLines(e10bLines(a, 1), 1));
}

struct UncreatableCase {
    const char* name;
    bool outputMissing;
};

TEST(ExtractionRun, AFileThatCannotBeCreatedStopsTheRunBeforeAnythingStarts) {
    for (UncreatableCase c : {UncreatableCase{"output", true}, UncreatableCase{"log", false}}) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        std::string a = folder.writeFile("a.dat", e10bFile(1));
        ExtractionOptions options = optionsIn(folder);
        std::string missing = folder.path("no-such-folder/file.txt");
        (c.outputMissing ? options.outputPath : options.logPath) = missing;
        std::string kept = c.outputMissing ? options.logPath : options.outputPath;
        folder.writeFile(std::filesystem::path(kept).filename().string(), bytes({'o', 'l', 'd'}));
        RecordingView view;
        DecoderMemory memory;
        ExtractionRun run(options, view, memory);
        EXPECT_FALSE(run.run({{a, "E10B"}}));
        ASSERT_EQ(view.messages.size(), 1u);
        EXPECT_EQ(view.messages[0].icon, ExtractionIcon::Critical);
        EXPECT_NE(view.messages[0].text.find(missing), std::string::npos);
        EXPECT_TRUE(view.statuses.empty());
        EXPECT_FALSE(run.inProgress());
        EXPECT_EQ(readText(kept), "old");
    }
}

TEST(ExtractionRun, AFileADecoderCannotOpenIsShownAndTheRunGoesOn) {
    TempFolder folder;
    std::string pipe = folder.path("pipe.dat");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    for (const std::string& unreadable : {folder.path("gone.dat"), pipe}) {
        SCOPED_TRACE(unreadable);
        std::string a = folder.writeFile("a.dat", e10bFile(1));
        DecoderMemory memory;
        RunResult result = runFiles({{unreadable, "EWSD"}, {a, "E10B"}}, optionsIn(folder), memory);
        ASSERT_EQ(result.messages.size(), 2u);
        EXPECT_EQ(result.messages[0].icon, ExtractionIcon::Critical);
        EXPECT_NE(result.messages[0].text.find(unreadable), std::string::npos);
        EXPECT_EQ(result.log, withRunLines(e10bLines(a, 1), 1));
    }
}

TEST(ExtractionRun, OutputOrLogThatIsAListedFileOrTheOtherOneIsRefused) {
    TempFolder folder;
    std::string a = folder.writeFile("a.dat", e10bFile(1));
    struct Clash {
        const char* name;
        std::string output;
        std::string log;
    };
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
        EXPECT_FALSE(run.run({{a, "E10B"}}));
        ASSERT_EQ(view.messages.size(), 1u);
        EXPECT_EQ(view.messages[0].icon, ExtractionIcon::Critical);
        EXPECT_EQ(readText(a).size(), 2048u);
    }
}

}  // namespace
}  // namespace tevra::test
