#include "ui/month_edit.h"

#include <QKeyEvent>

namespace tevra::ui {

MonthEdit::MonthEdit(const QDate& date, QWidget* parent) : QDateEdit(date, parent) {
    setDisplayFormat(QStringLiteral("MMM-yyyy"));
    setCurrentSection(MonthSection);
}

void MonthEdit::focusInEvent(QFocusEvent* event) {
    typed_.clear();
    QDateEdit::focusInEvent(event);
}

void MonthEdit::keyPressEvent(QKeyEvent* event) {
    const QString key = event->text();
    // Shift and Caps Lock only change the letter's case, and a digit of the number pad
    // is a digit: "JAN" typed with Shift is January. Ctrl, Alt and Meta are commands.
    const Qt::KeyboardModifiers commands = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    const bool typing = key.size() == 1 && key.front().isLetterOrNumber() && !(event->modifiers() & commands);
    if (typing && currentSection() == MonthSection && typeMonth(key)) {
        event->accept();
        return;
    }
    typed_.clear();
    QDateEdit::keyPressEvent(event);
}

// "0" and "1" wait for a second digit; a number above 12 starts again at its last digit.
MonthEdit::Reading MonthEdit::readNumber(const QString& typed) const {
    const int value = typed.toInt();
    if (value < 1 || value > 12) return {};
    // "1" gives January but waits, as 10 to 12 may follow; "3" and "03" are whole.
    return {value, typed.size() == 2 || value >= 2};
}

// The first month the name begins with; whole once no other month begins so.
MonthEdit::Reading MonthEdit::readName(const QString& typed) const {
    Reading reading;
    int matches = 0;
    for (int month = 12; month >= 1; --month) {
        // The clerk's English names are taken whatever the desktop's language.
        const bool named = locale().monthName(month, QLocale::ShortFormat).startsWith(typed, Qt::CaseInsensitive) ||
                           QLocale::c().monthName(month, QLocale::ShortFormat).startsWith(typed, Qt::CaseInsensitive);
        if (named) {
            reading.month = month;
            ++matches;
        }
    }
    reading.whole = matches == 1;
    return reading;
}

bool MonthEdit::typeMonth(const QString& key) {
    const bool digit = key.front().isDigit();
    const bool sameKind = !typed_.isEmpty() && typed_.front().isDigit() == digit;
    QString typed = sameKind ? typed_ + key : key;
    Reading reading = digit ? readNumber(typed) : readName(typed);
    // A key that cannot continue the text starts anew: "1" then "5" fails as 15 and becomes May.
    if (reading.month == 0 && typed != key) {
        typed = key;
        reading = digit ? readNumber(typed) : readName(typed);
    }
    // A lone "0" waits for the digit after it.
    if (reading.month == 0 && typed != QLatin1String("0")) {
        typed_.clear();
        return true;
    }
    typed_ = typed;
    if (reading.month != 0) setDate(QDate(date().year(), reading.month, 1));
    if (reading.whole) {
        typed_.clear();
        setSelectedSection(YearSection);
    } else {
        setSelectedSection(MonthSection);
    }
    return true;
}

}  // namespace tevra::ui
