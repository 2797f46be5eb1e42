// The live progress line: on a terminal it names what runs and is erased at the end;
// without one not a byte more appears than before.

#include "support/cli_runner.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace tevra {
namespace {

namespace fs = std::filesystem;

constexpr const char* kRedraw = "\r\x1b[K";

// What the terminal shows once every redraw has overwritten the one before it: the
// text after the last carriage return of each line.
std::string finalScreen(const std::string& shown) {
    std::string screen, line;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (shown.compare(i, 3, "\x1b[K") == 0) {
            i += 2;
        } else if (shown[i] == '\r') {
            line.clear();
        } else if (shown[i] == '\n') {
            screen += line + "\n";
            line.clear();
        } else {
            line += shown[i];
        }
    }
    return screen + line;
}

class ProgressLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("tevra_progress_" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        input = (folder / "month.ewsd").string();
        auto made = test::runProgram(TEVRA_SAMPLE, {"bench", "--family", "EWSD", "--bytes", "2000000", "--out", input});
        ASSERT_EQ(made.exitCode, 0) << made.err;
    }
    void TearDown() override { fs::remove_all(folder); }

    // A work folder per run: the extraction ledger of one run would name the file in the next.
    std::vector<std::string> extract(const char* work) const {
        return {"extract", "--work-dir", (folder / work).string(), "-o", (folder / "out.txt").string(), input};
    }

    fs::path folder;
    std::string input;
};

TEST_F(ProgressLineTest, ExtractShowsTheFileAndItsBytesOnATerminalOnly) {
    auto plain = test::runTevra(extract("plain"));
    auto shown = test::runTevraOnTerminal(extract("shown"));

    EXPECT_EQ(plain.exitCode, 0);
    EXPECT_EQ(plain.err, "") << "no terminal, no progress";
    EXPECT_EQ(shown.exitCode, 0);
    EXPECT_EQ(shown.out, plain.out) << "stdout is the same either way";
    EXPECT_NE(shown.err.find(std::string(kRedraw) + input + "  0 B of 2.0 MB"), std::string::npos) << shown.err;
    EXPECT_NE(shown.err.find(" of 2.0 MB"), std::string::npos) << shown.err;
    EXPECT_EQ(finalScreen(shown.err), "") << "the line is gone at the end";
}

}  // namespace
}  // namespace tevra
