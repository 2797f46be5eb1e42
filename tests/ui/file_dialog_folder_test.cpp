#include "ui/file_dialog_folder.h"

#include "platform/settings.h"
#include "platform/work_folder.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tevra::ui {
namespace {

// The dialogs open in the work folder, not the program's current folder, until a file
// is chosen; then in that file's folder, also after a new start (the setting), and in
// the work folder again once that folder has gone.
TEST(FileDialogFolder, TheWorkFolderFirstThenTheFolderOfTheLastFileChosen) {
    QTemporaryDir work;
    QTemporaryDir other;
    ASSERT_TRUE(work.isValid() && other.isValid());
    setWorkFolder(work.path().toStdString());
    ASSERT_TRUE(setLastFileFolderSetting("").empty());
    EXPECT_EQ(QDir(fileDialogFolder()), QDir(work.path()));

    rememberFileDialogFolder(other.filePath("morvil.txt"));
    EXPECT_EQ(QDir(fileDialogFolder()), QDir(other.path()));
    EXPECT_EQ(QDir(QString::fromStdString(lastFileFolderSetting())), QDir(other.path())) << "kept for the next start";

    other.remove();
    EXPECT_EQ(QDir(fileDialogFolder()), QDir(work.path()));
    ASSERT_TRUE(setLastFileFolderSetting("").empty());
    setWorkFolder({});
}

}  // namespace
}  // namespace tevra::ui
