/*
 * Sends keys to a shown MonthEdit and compares what it then displays or holds. The boxes start on
 * March 2009, so a part that the keys leave alone still reads "Mar" or "2009".
 */
#include "ui/month_edit.h"

#include <QTest>

#include <gtest/gtest.h>

namespace tevra::ui {
namespace {

// The month box of "Update CUG Data" opened on March 2009, then typed into.
TEST(MonthEdit, TakesTheMonthsNameOrNumberAsTyped) {
    struct Case {
        const char* rule;
        const char* typed;
        const char* shown;
    };
    const Case cases[] = {
        {"name", "Jan", "Jan-2009"},
        {"name in small letters", "jul", "Jul-2009"},
        {"as much of the name as tells it apart", "O", "Oct-2009"},
        {"a first letter of several months takes the first", "J", "Jan-2009"},
        {"two digits", "01", "Jan-2009"},
        {"one digit", "7", "Jul-2009"},
        {"one, then two", "12", "Dec-2009"},
        {"a number above 12 starts again at its last digit", "13", "Mar-2009"},
        {"a letter no month begins with changes nothing", "x", "Mar-2009"},
        {"the year follows a month typed whole", "Dec2008", "Dec-2008"},
        {"and a month number", "052010", "May-2010"},
    };
    for (const Case& c : cases) {
        // A new box for each case keeps half-typed input of one case out of the next. In "052010"
        // the first two digits give May and the other four the year, all in one run of keys.
        MonthEdit box(QDate(2009, 3, 15));
        box.show();
        QTest::keyClicks(&box, QString::fromLatin1(c.typed));
        EXPECT_EQ(box.text().toStdString(), c.shown) << c.rule;
    }
}

TEST(MonthEdit, TheArrowKeysStillStepTheMonth) {
    MonthEdit box(QDate(2009, 3, 15));
    box.show();
    QTest::keyClick(&box, Qt::Key_Up);
    EXPECT_EQ(box.date().month(), 4);
    // Up went from March to April, so two steps down pass March and end in February.
    QTest::keyClick(&box, Qt::Key_Down);
    QTest::keyClick(&box, Qt::Key_Down);
    EXPECT_EQ(box.date().month(), 2);
}

}  // namespace
}  // namespace tevra::ui
