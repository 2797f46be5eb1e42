#include "support/cli_fixture.h"
#include "support/cli_runner.h"
#include "support/test_server.h"

#include "session/db.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

namespace tevra {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// An export killed half-way, as a user's kill -9 or a lost session does it.
class ExportKillCliTest : public test::CliFixture {
protected:
    ExportKillCliTest() : CliFixture("tevra_export_kill_") {}
    void SetUp() override {
        CliFixture::SetUp();
        auto connection = test::connectTestConnection();
        for (const char* statement :
             {"drop database if exists tevra_kill", "create database tevra_kill",
              "create table tevra_kill.calls(n int, called varchar(60))",
              "insert into tevra_kill.calls select seq, repeat('0',60) from tevra_kill.seq_1_to_200000"}) {
            connection->execute(statement);
        }
    }
    void TearDown() override {
        test::connectTestConnection()->execute("drop database if exists tevra_kill");
        CliFixture::TearDown();
    }
    // The hidden file the export writes beside its target, once it holds bytes.
    static bool temporaryHoldsBytes(const fs::path& folder, const std::string& target) {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(folder, error)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("." + target + ".tevra-", 0) == 0 && fs::file_size(entry.path(), error) > 0) return true;
        }
        return false;
    }
    static mode_t modeOf(const fs::path& path) {
        struct stat st {};
        ::stat(path.c_str(), &st);
        return st.st_mode & 07777;
    }
};

TEST_F(ExportKillCliTest, AKilledExportLeavesThePreviousExportAndTheNextOneIsWhole) {
    const fs::path out = home / "calls.csv";
    const std::string previous = "last month's export\r\n";
    std::ofstream(out, std::ios::binary) << previous;
    fs::permissions(out, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const std::vector<std::string> exportCalls =
        withServer({"export", "--table", "tevra_kill.calls", "--csv", "-o", out.string()});

    {
        test::StartedProgram running(TEVRA_CLI, exportCalls, environment);
        auto until = std::chrono::steady_clock::now() + 60s;
        while (!temporaryHoldsBytes(home, "calls.csv") && running.running() &&
               std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(5ms);
        }
        ASSERT_TRUE(temporaryHoldsBytes(home, "calls.csv")) << "the export never began to write";
        running.signal(SIGKILL);
        test::CliResult killed;
        ASSERT_TRUE(running.finish(10s, killed));
        EXPECT_EQ(killed.exitCode, 128 + SIGKILL);
    }
    EXPECT_EQ(readFile(out), previous) << "a killed export must not touch the previous one";

    auto whole = test::runTevra(exportCalls, environment);
    ASSERT_EQ(whole.exitCode, 0) << whole.err;
    EXPECT_EQ(whole.out, "200000 Records Exported\n");
    // The digits of 1 to 200000, then a comma, 60 zeros and CR LF on each line.
    EXPECT_EQ(fs::file_size(out), 1088895u + 200000u * 63u) << "every line whole";
    EXPECT_EQ(modeOf(out), 0640u) << "the mode the user gave the file";
    // Nothing is left beside it: the killed run's temporary went with the next export.
    for (const auto& entry : fs::directory_iterator(home))
        EXPECT_EQ(entry.path().filename().string().find(".calls.csv.tevra-"), std::string::npos) << entry.path();
}

// A new export holds a table's rows, which may be calls: for its owner only.
TEST_F(ExportKillCliTest, ANewExportIsReadableByItsOwnerOnly) {
    const fs::path out = home / "fresh.csv";
    auto result =
        test::runTevra(withServer({"export", "--table", "tevra_kill.calls", "--csv", "-o", out.string()}), environment);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(modeOf(out), 0600u);
}

}  // namespace
}  // namespace tevra
