/*
 * Checks that the last session and the folder settings survive a write and a read, and that a
 * failed write reports itself. The setters return an empty string on success and a message on
 * failure, so the tests compare return values instead of catching exceptions. SetUp points
 * QSettings at a fresh folder before a test touches a setting, and storedText reads that folder
 * back from disk.
 */
#include "platform/settings.h"

#include "support/temp_folder.h"

#include <gtest/gtest.h>
#include <QSettings>
#include <QString>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

namespace tevra {
namespace {

// Each test keeps its settings in a folder of its own.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        temp.emplace(std::string("tevra_settings_") + ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                     "-");
        folder = temp->path();
        // setPath acts on QSettings objects made afterwards, so it must run before the first read
        // or write; without it the tests would work on the settings of the user running them.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(folder.string()));
    }
    void TearDown() override { temp.reset(); }

    std::string storedText() const {
        std::ostringstream all;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
            if (entry.is_regular_file()) all << std::ifstream(entry.path()).rdbuf();
        }
        return all.str();
    }
    // Optional because the folder's name takes in the name of the running test, which SetUp looks
    // up.
    std::optional<test::TempFolder> temp;
    std::filesystem::path folder;
};

TEST_F(SettingsTest, LastSessionIsEmptyBeforeTheFirstSignIn) {
    LastSession last = readLastSession();
    EXPECT_EQ(last.host, "");
    EXPECT_EQ(last.user, "");
}

TEST_F(SettingsTest, LastSessionIsStoredUnderTevraLastSession) {
    EXPECT_EQ(writeLastSession("db.example:3307", "billing"), "");
    LastSession last = readLastSession();
    EXPECT_EQ(last.host, "db.example:3307");
    EXPECT_EQ(last.user, "billing");

    // Read with plain QSettings, so a changed organisation, group or key name shows here even when
    // writer and reader change together.
    QSettings raw(QStringLiteral("Tevra"), QStringLiteral("Tevra"));
    EXPECT_EQ(raw.value(QStringLiteral("LastSession/Host")).toString(), QStringLiteral("db.example:3307"));
    EXPECT_EQ(raw.value(QStringLiteral("LastSession/User")).toString(), QStringLiteral("billing"));

    EXPECT_EQ(writeLastSession("other", "clerk"), "");
    EXPECT_EQ(readLastSession().host, "other");
    // Found in the bytes on disk, not only in what QSettings holds in memory.
    EXPECT_NE(storedText().find("clerk"), std::string::npos);
}

TEST_F(SettingsTest, WorkFolderSettingRoundTrips) {
    EXPECT_EQ(workFolderSetting(), "");
    EXPECT_EQ(setWorkFolderSetting("/srv/tevra"), "");
    EXPECT_EQ(workFolderSetting(), "/srv/tevra");
    EXPECT_EQ(setWorkFolderSetting(""), "");
    EXPECT_EQ(workFolderSetting(), "");
}

// Unset, the run asks the server for its own folder.
TEST_F(SettingsTest, DumpFolderIsEmptyUntilSet) {
    EXPECT_EQ(dumpFolderSetting(), "");
    EXPECT_EQ(setDumpFolderSetting("/var/lib/tevra/dump"), "");
    EXPECT_EQ(dumpFolderSetting(), "/var/lib/tevra/dump");
    EXPECT_EQ(setDumpFolderSetting(""), "");
    EXPECT_EQ(dumpFolderSetting(), "");
}

// A setting that does not reach the file is named, with the file, instead of being
// lost in silence: here a folder stands where the settings file belongs.
TEST_F(SettingsTest, ASettingThatCannotBeWrittenIsNamedWithTheFile) {
    const std::filesystem::path file = settingsFileName();
    // True only when the folder is newly made, so this also proves that no settings file was there
    // before.
    ASSERT_TRUE(std::filesystem::create_directories(file));
    struct Case {
        const char* setting;
        std::string failure;
    };
    // The four writes run here, while the array is filled; the loop only looks at the messages, so
    // one bad message does not hide the others.
    const Case cases[] = {
        {"last session", writeLastSession("db.example", "billing")},
        {"work folder", setWorkFolderSetting("/srv/tevra")},
        {"dump folder", setDumpFolderSetting("/var/lib/tevra/dump")},
        {"update page", setUpdatePageSetting("https://updates.billing.example/tevra")},
    };
    for (const Case& c : cases) {
        EXPECT_NE(c.failure.find(file.string()), std::string::npos) << c.setting << ": " << c.failure;
        EXPECT_NE(c.failure.find("cannot be written"), std::string::npos) << c.setting << ": " << c.failure;
    }
}

}  // namespace
}  // namespace tevra
