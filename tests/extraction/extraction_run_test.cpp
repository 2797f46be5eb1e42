#include "extraction_fixture.h"

#include <filesystem>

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

}  // namespace
}  // namespace tevra::test
