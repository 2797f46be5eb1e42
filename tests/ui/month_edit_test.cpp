/*
 * Sends keystrokes to a month box opened on March 2009 and compares the text, date or current
 * section it ends with. Plain cases go through QTest::keyClicks; where Shift, Caps Lock or the
 * number pad matters, typeKeys builds the key events itself. The cases sit in tables of typed and
 * expected text, and each starts on a new box, so no half-typed month carries over to the next.
 */
#include "ui/month_edit.h"

#include <QApplication>
#include <QKeyEvent>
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
    // For "12" the 1 shows January and the 2 completes December. For "13" the 1 again shows
    // January, but 13 is no month, so the 3 counts as a first digit and gives March. In "052010"
    // the 05 is May and 2010 the year.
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
        MonthEdit box(QDate(2009, 3, 15));
        box.show();
        QTest::keyClicks(&box, QString::fromLatin1(c.typed));
        EXPECT_EQ(box.text().toStdString(), c.shown) << c.rule;
    }
}

// Each key as a keyboard sends it: its text, and Shift where the clerk held it (Caps
// Lock sends capitals without a modifier).
void typeKeys(MonthEdit& box, const QString& keys, Qt::KeyboardModifiers modifiers) {
    for (const QChar key : keys) {
        // Shift stays only on capitals; small letters and digits lose it but keep other modifiers,
        // such as the number pad's. "Dec2008" with Shift sends the D with it and the other six
        // keys without.
        const Qt::KeyboardModifiers held = key.isUpper() ? modifiers : modifiers & ~Qt::ShiftModifier;
        // A capital and a small letter share one key code, so only the text tells them apart. The
        // sum holds just for A to Z and 0 to 9: u gives Key_A + 20, which is Key_U.
        const int code = key.isDigit() ? Qt::Key_0 + key.digitValue() : Qt::Key_A + (key.toUpper().unicode() - 'A');
        QKeyEvent press(QEvent::KeyPress, code, held, QString(key));
        QKeyEvent release(QEvent::KeyRelease, code, held, QString(key));
        // sendEvent returns after the box has handled the key, so events on the stack are enough
        // and the box can be read at once.
        QApplication::sendEvent(&box, &press);
        QApplication::sendEvent(&box, &release);
    }
}

TEST(MonthEdit, ReadsTheMonthWithShiftCapsLockOrTheNumberPad) {
    struct Case {
        const char* rule;
        const char* typed;
        Qt::KeyboardModifiers modifiers;
        const char* shown;
    };
    const Case cases[] = {
        {"Shift on the first letter", "Jan", Qt::ShiftModifier, "Jan-2009"},
        {"Shift on every letter", "JAN", Qt::ShiftModifier, "Jan-2009"},
        {"Caps Lock", "JAN", Qt::NoModifier, "Jan-2009"},
        {"Shift, a name told apart by its third letter", "Jul", Qt::ShiftModifier, "Jul-2009"},
        {"Caps Lock, June", "JUN", Qt::NoModifier, "Jun-2009"},
        {"Shift, one letter enough", "O", Qt::ShiftModifier, "Oct-2009"},
        {"Shift, then the year", "Dec2008", Qt::ShiftModifier, "Dec-2008"},
        {"digits of the number pad", "01", Qt::KeypadModifier, "Jan-2009"},
        {"one digit of the number pad", "1", Qt::KeypadModifier, "Jan-2009"},
    };
    for (const Case& c : cases) {
        MonthEdit box(QDate(2009, 3, 15));
        box.show();
        typeKeys(box, QString::fromLatin1(c.typed), c.modifiers);
        EXPECT_EQ(box.text().toStdString(), c.shown) << c.rule;
    }
}

// "J" could still be June or July: the box shows January and waits for the next letter
// instead of moving on to the year.
TEST(MonthEdit, AnAmbiguousStartWaitsForTheNextLetter) {
    MonthEdit box(QDate(2009, 3, 15));
    box.show();
    typeKeys(box, QStringLiteral("J"), Qt::ShiftModifier);
    EXPECT_EQ(box.currentSection(), QDateTimeEdit::MonthSection);
    typeKeys(box, QStringLiteral("u"), Qt::NoModifier);
    EXPECT_EQ(box.text().toStdString(), "Jun-2009");
    // "Ju" fits June and July: the earlier is shown, and the section stays for a third letter.
    EXPECT_EQ(box.currentSection(), QDateTimeEdit::MonthSection);
    typeKeys(box, QStringLiteral("l"), Qt::NoModifier);
    EXPECT_EQ(box.text().toStdString(), "Jul-2009");
    EXPECT_EQ(box.currentSection(), QDateTimeEdit::YearSection);
}

TEST(MonthEdit, TheArrowKeysStillStepTheMonth) {
    MonthEdit box(QDate(2009, 3, 15));
    box.show();
    QTest::keyClick(&box, Qt::Key_Up);
    EXPECT_EQ(box.date().month(), 4);
    QTest::keyClick(&box, Qt::Key_Down);
    QTest::keyClick(&box, Qt::Key_Down);
    EXPECT_EQ(box.date().month(), 2);
}

}  // namespace
}  // namespace tevra::ui
