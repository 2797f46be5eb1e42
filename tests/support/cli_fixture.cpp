/*
 * Gives each command-line test its own home folder and the environment that points the program
 * there. SetUp must run before home and environment are used, and TearDown gives the folder up.
 */
#include "support/cli_fixture.h"

#include <fstream>
#include <sstream>

namespace tevra::test {

namespace fs = std::filesystem;

void CliFixture::SetUp() {
    folder_.emplace(prefix_ + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "-");
    home = folder_->path();
    fs::create_directories(home / "work");
    environment = {{"HOME", home.string()},
                   {"XDG_CONFIG_HOME", (home / "config").string()},
                   {"TEVRA_HOME", (home / "work").string()},
                   {"TEVRA_PASSWORD", server.password}};
}

void CliFixture::TearDown() { folder_.reset(); }

std::vector<std::string> CliFixture::withServer(std::vector<std::string> args) const {
    // args must hold the command first: {"load", "x"} becomes load, the server options, then x. An
    // empty list has no valid place to insert.
    args.insert(args.begin() + 1, {"--host", server.host, "--port", std::to_string(server.port), "--user", server.user,
                                   "--dump-dir", server.dumpDir});
    return args;
}

std::string CliFixture::readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace tevra::test
