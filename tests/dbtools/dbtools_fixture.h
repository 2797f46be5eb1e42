#pragma once
// The database tools' tests: databases of the test's own (dropped afterwards, hostile
// names included), a work folder of its own, and readers for what a run left.

#include "session/db.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace tevra::test {

// Names that break a statement unless they are quoted identifiers: a back quote, a
// quote, a blank and a semicolon, and one that naive quoting turns into two names.
inline const std::vector<std::string> kHostileNames{"a`b", "it's", "with blank", "semi;colon", "x`,`keep"};

class DbToolsTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Creates a database (dropped again after the test) and runs the statements in it.
    void makeDatabase(const std::string& name, const std::vector<std::string>& statements = {});
    // The rows of a query, each row's fields joined by "|" (NULL as "NULL").
    std::vector<std::string> rows(const std::string& query);
    std::string readFile(const std::filesystem::path& path) const;
    static std::string name(const std::string& text) { return DbConnection::quoteName(text); }

    std::unique_ptr<DbConnection> connection;
    std::filesystem::path workDir;

private:
    std::vector<std::string> databases_;
};

}  // namespace tevra::test
