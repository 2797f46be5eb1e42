/*
 * Checks that with the desktop switch off both open functions return false, for an existing file
 * as for an address.
 */
#include "platform/window/desktop_viewer.h"

#include <QTemporaryFile>

#include <gtest/gtest.h>

namespace {

// The suite runs with TEVRA_NO_DESKTOP_OPEN set: nothing may reach the desktop.
TEST(DesktopViewer, TheTestSwitchOpensNothingAndSaysSo) {
    EXPECT_FALSE(tevra::desktopViewerEnabled());
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    EXPECT_FALSE(tevra::openInDesktopViewer(file.fileName().toStdString()));
    EXPECT_FALSE(tevra::openAddressInDesktopViewer("www.example.com"));
    tevra::setDesktopViewerEnabled(true);
    EXPECT_TRUE(tevra::desktopViewerEnabled());
    // Switched off again before the next open, which would otherwise reach the desktop, and for
    // the tests that follow.
    tevra::setDesktopViewerEnabled(false);
    EXPECT_FALSE(tevra::openInDesktopViewer(file.fileName().toStdString()));
}

}  // namespace
