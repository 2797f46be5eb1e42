/*
 * Writes screenshots into a temporary folder and judges them by the return value, the error text
 * and the picture read back from the file.
 */
#include "screenshot/screenshot.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tevra::ui {
namespace {

TEST(Screenshot, DrawsEveryKindOfWindowAndRefusesUnknownNames) {
    QTemporaryDir folder;
    for (const char* window : {"mainwindow", "login", "install", "mdiAbout", "mdiQ"}) {
        const QString file = folder.filePath(QString::fromLatin1(window) + QStringLiteral(".png"));
        QString error;
        // Stops at the first window that fails, since there is no picture to measure then.
        ASSERT_TRUE(writeScreenshot(QString::fromLatin1(window), file, error)) << window << ": " << error.toStdString();
        const QImage picture(file);
        // An unreadable file gives a null image of width 0, so this bound also shows that the file
        // holds a picture.
        EXPECT_GT(picture.width(), 200) << window;
        EXPECT_GT(picture.height(), 80) << window;
    }
    QString error;
    EXPECT_FALSE(writeScreenshot(QStringLiteral("mdiNothing"), folder.filePath(QStringLiteral("x.png")), error));
    EXPECT_TRUE(error.contains(QStringLiteral("mdiNothing")));
    // A known window name still fails when the target folder does not exist, and the error has to
    // name the file.
    EXPECT_FALSE(
        writeScreenshot(QStringLiteral("login"), folder.filePath(QStringLiteral("no/such/folder.png")), error));
    EXPECT_TRUE(error.contains(QStringLiteral("folder.png")));
}

TEST(Screenshot, TheOvenShowsTheCdrFilesItIsGiven) {
    QTemporaryDir folder;
    const QString cdr = folder.filePath(QStringLiteral("EWSD0001.dat"));
    QFile file(cdr);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The length is given because the second byte is 0 and would otherwise end the string.
    file.write(QByteArray("\x84\x00", 2));
    file.close();
    QString error;
    const QString empty = folder.filePath(QStringLiteral("empty.png"));
    const QString listed = folder.filePath(QStringLiteral("listed.png"));
    ASSERT_TRUE(writeScreenshot(QStringLiteral("mdiMorvil"), empty, error)) << error.toStdString();
    ASSERT_TRUE(writeScreenshot(QStringLiteral("mdiMorvil"), listed, error, {cdr})) << error.toStdString();
    // Two null images compare equal, so this also fails when neither file can be read.
    EXPECT_NE(QImage(empty), QImage(listed));
}

}  // namespace
}  // namespace tevra::ui
