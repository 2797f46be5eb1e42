/*
 * Opens the about window on its own and compares its labels with fixed texts and with what the
 * libraries report.
 */
#include "app/window/about_window.h"

#include <QLabel>

#include <gtest/gtest.h>

#include <mysql.h>

namespace tevra::ui {
namespace {

TEST(AboutWindow, NamesVersionLicenceAndLibraries) {
    AboutWindow about;
    struct Case {
        const char* label;
        QString text;
    };
    // The Qt and connector versions are asked of the libraries at run time, so only the program's
    // own version is tied to this test.
    const Case cases[] = {
        {"lblVersion", QStringLiteral("2.8.0")},
        {"lblQt", QString::fromLatin1(qVersion())},
        {"lblConnector", QString::fromLatin1(mysql_get_client_info())},
    };
    for (const Case& c : cases)
        EXPECT_EQ(about.findChild<QLabel*>(QString::fromLatin1(c.label))->text(), c.text) << c.label;
    // Only the start is compared, so the rest of the licence text may change.
    EXPECT_TRUE(
        about.findChild<QLabel*>(QStringLiteral("lblLicence"))->text().startsWith(QStringLiteral("Proprietary")));
    EXPECT_EQ(programCaption(), QStringLiteral("Tevra 2.8"));
}

}  // namespace
}  // namespace tevra::ui
