/*
 * Checks how workPath maps drive-style and relative paths into the work folder, and which source
 * workFolder takes first. SetUp sets a folder explicitly and hides stored settings; TearDown
 * clears it again, since it outlives the fixture.
 */
#include "platform/work_folder.h"

#include "support/temp_folder.h"

#include <gtest/gtest.h>
#include <QSettings>
#include <QString>

#include <cstdlib>

namespace tevra {
namespace {

class WorkFolderTest : public ::testing::Test {
protected:
    // No stored work folder: the settings live in an empty folder of their own.
    void SetUp() override {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString(settingsFolder.path().string()));
        setWorkFolder("/work/root");
    }
    void TearDown() override { setWorkFolder({}); }

    test::TempFolder settingsFolder{"tevra_no_settings-"};
};

TEST_F(WorkFolderTest, DrivePathsLeadIntoTheWorkFolder) {
    struct Case {
        const char* path;
        const char* expected;
    };
    // Drive letters are dropped, even in "c:morvil.txt" with no separator, and backslashes become
    // slashes. A path starting with "/" passes through unchanged, backslash included.
    const Case cases[] = {
        {R"(c:\morvil.txt)", "/work/root/morvil.txt"},
        {R"(C:\morvil.log)", "/work/root/morvil.log"},
        {R"(d:\reports\cug.xlsx)", "/work/root/reports/cug.xlsx"},
        {"c:/reports/cug.xlsx", "/work/root/reports/cug.xlsx"},
        {"c:morvil.txt", "/work/root/morvil.txt"},
        {"tevra.log", "/work/root/tevra.log"},
        {R"(out\day1.txt)", "/work/root/out/day1.txt"},
        {"/tmp/elsewhere.txt", "/tmp/elsewhere.txt"},
        {R"(/tmp/month\jan.txt)", R"(/tmp/month\jan.txt)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(workPath(c.path), std::filesystem::path(c.expected)) << c.path;
    }
}

TEST_F(WorkFolderTest, CommandLineFolderComesFirstThenTevraHome) {
    EXPECT_EQ(workFolder(), std::filesystem::path("/work/root"));
    // An empty path withdraws the explicit folder, so the environment gets its turn.
    setWorkFolder({});
    const char* home = std::getenv("TEVRA_HOME");
    // Copied, because setenv may invalidate the pointer getenv returned.
    std::string saved = home ? home : "";
    setenv("TEVRA_HOME", "/from/env", 1);
    EXPECT_EQ(workFolder(), std::filesystem::path("/from/env"));
    unsetenv("TEVRA_HOME");
    // With no source left, the default folder ends in "Tevra".
    EXPECT_EQ(workFolder().filename(), "Tevra");
    if (home) setenv("TEVRA_HOME", saved.c_str(), 1);
}

}  // namespace
}  // namespace tevra
