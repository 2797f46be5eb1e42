/*
 * Gives each database tool test a fresh connection and an empty work folder, and removes both the
 * folder and the test's databases afterwards. Databases made through makeDatabase are remembered
 * by name, and TearDown drops them over the same connection.
 */
#include "dbtools/dbtools_fixture.h"

#include "platform/work_folder.h"
#include "support/test_server.h"

#include <fstream>
#include <sstream>

#include <unistd.h>

namespace tevra::test {

void DbToolsTest::SetUp() {
    connection = connectTestConnection();
    // The process id keeps test runs going on at the same time apart. Leftovers of an earlier
    // process with the same id are removed first.
    workDir = std::filesystem::temp_directory_path() / ("tevra-dbtools-" + std::to_string(::getpid()));
    std::filesystem::remove_all(workDir);
    std::filesystem::create_directories(workDir);
    setWorkFolder(workDir);
}

void DbToolsTest::TearDown() {
    // A test may have dropped a database itself or made it twice, so a missing one must not be an
    // error.
    for (const std::string& database : databases_) connection->execute("drop database if exists " + name(database));
    setWorkFolder({});
    std::filesystem::remove_all(workDir);
}

void DbToolsTest::makeDatabase(const std::string& database, const std::vector<std::string>& statements) {
    connection->execute("drop database if exists " + name(database));
    connection->execute("create database " + name(database));
    // Noted before the statements run, so the database is still dropped if one of them fails.
    databases_.push_back(database);
    connection->execute("use " + name(database));
    for (const std::string& statement : statements) connection->execute(statement);
}

std::vector<std::string> DbToolsTest::rows(const std::string& query) {
    DbRecordset result;
    result.open(query, connection.get());
    std::vector<std::string> lines;
    for (; !result.eof(); result.moveNext()) {
        std::string line;
        for (int k = 0; k < result.fieldCount(); ++k) {
            DbField field = result.field(k);
            line += (k ? "|" : "") + (field.isNull() ? std::string("NULL") : field.text());
        }
        lines.push_back(line);
    }
    return lines;
}

std::string DbToolsTest::readFile(const std::filesystem::path& path) const {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace tevra::test
