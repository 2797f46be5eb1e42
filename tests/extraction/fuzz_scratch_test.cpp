// The fuzz harnesses' scratch folder in /dev/shm goes away with the harness.

#include "../../fuzz/fuzz_input.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace tevra::fuzz {
namespace {

// Runs one EWSD input the way a harness does, in a child process that then exits.
// Returns the child's process id.
pid_t runHarnessOnce(const char* scratch) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (scratch != nullptr)
            ::setenv("TEVRA_FUZZ_SCRATCH", scratch, 1);
        else
            ::unsetenv("TEVRA_FUZZ_SCRATCH");
        const uint8_t input[] = {0x84, 0x00, 0x40, 0x00, 0x01, 0x02, 0x03};
        runDecoderOn("EWSD", input, sizeof input);
        std::exit(std::filesystem::exists(scratchFolder() / "4221") ? 0 : 3);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the harness ran in its scratch folder";
    return child;
}

TEST(FuzzScratch, TheHarnessRemovesItsOwnFolderWhenItExits) {
    const pid_t child = runHarnessOnce(nullptr);
    const std::filesystem::path base =
        std::filesystem::exists("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
    EXPECT_FALSE(std::filesystem::exists(base / ("tevra-fuzz-" + std::to_string(child))));
}

// A folder named by the caller is the caller's to remove: the run script removes it
// also after a crash.
TEST(FuzzScratch, AFolderNamedByTheCallerIsLeftToTheCaller) {
    const std::filesystem::path named = std::filesystem::path(::testing::TempDir()) / "fuzz-scratch-named";
    std::filesystem::remove_all(named);
    runHarnessOnce(named.c_str());
    EXPECT_TRUE(std::filesystem::exists(named / "morvil.txt"));
    std::filesystem::remove_all(named);
}

}  // namespace
}  // namespace tevra::fuzz
