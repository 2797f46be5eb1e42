#pragma once
// The surroundings of a command-line test: tevra runs with a home, a settings folder
// and a work folder (HOME/work) of the test's own, and signs in to the suite's server
// with the password in TEVRA_PASSWORD.

#include "support/temp_folder.h"
#include "support/test_server.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tevra::test {

class CliFixture : public ::testing::Test {
protected:
    // `prefix` names the test's home folder in the temporary folder, with the test's name.
    explicit CliFixture(std::string prefix) : prefix_(std::move(prefix)) {}

    // Makes the home and work folders afresh and fills `environment`.
    void SetUp() override;
    void TearDown() override;

    // The command line with the suite server's host, port, user and dump folder after
    // the command's name.
    std::vector<std::string> withServer(std::vector<std::string> args) const;
    static std::string readFile(const std::filesystem::path& path);

    const ServerParams& server = testServer();
    std::filesystem::path home;
    std::map<std::string, std::string> environment;

private:
    std::string prefix_;
    std::optional<TempFolder> folder_;
};

}  // namespace tevra::test
