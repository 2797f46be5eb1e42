#include "ui/indicator_style.h"

#include "ui/colours.h"

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QStyleOptionButton>

#include <gtest/gtest.h>

namespace tevra::ui {
namespace {

// The strongest contrast between the box of an unticked check box and the window
// around it, as drawn on `palette`.
double boxContrast(const QPalette& palette) {
    QCheckBox box(QStringLiteral("Skip Files Extracted Before"));
    box.setPalette(palette);
    box.resize(box.sizeHint());
    const QImage picture = box.grab().toImage();
    QStyleOptionButton option;
    option.initFrom(&box);
    const QRect indicator = box.style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, &box);
    const QColor window = palette.color(QPalette::Window);
    double strongest = 1.0;
    for (int y = indicator.top(); y <= indicator.bottom(); ++y)
        for (int x = indicator.left(); x <= indicator.right(); ++x)
            if (picture.valid(x, y)) strongest = qMax(strongest, contrastRatio(picture.pixelColor(x, y), window));
    return strongest;
}

// Unticked, the box stands out on the dark palette as on the light one.
TEST(IndicatorStyle, AnUntickedBoxIsOutlinedOnADarkPalette) {
    const QString before = QApplication::style()->name();
    useIndicatorStyle();
    EXPECT_GE(boxContrast(darkPalette()), 3.0) << "dark";
    EXPECT_GE(boxContrast(QApplication::style()->standardPalette()), 1.5) << "light, as the style draws it";
    QApplication::setStyle(before);
}

// A push button as the style draws it, the default one of its window, with or
// without the keyboard's focus.
QImage defaultButton(const QPalette& palette, bool focused) {
    QPushButton button(QStringLiteral("Update"));
    button.setPalette(palette);
    button.resize(button.sizeHint() + QSize(20, 8));
    QStyleOptionButton option;
    option.initFrom(&button);
    option.text = button.text();
    option.features |= QStyleOptionButton::DefaultButton;
    option.state &= ~(QStyle::State_HasFocus | QStyle::State_KeyboardFocusChange);
    if (focused) option.state |= QStyle::State_HasFocus | QStyle::State_KeyboardFocusChange;
    QImage picture(button.size(), QImage::Format_ARGB32);
    picture.fill(palette.color(QPalette::Window));
    QPainter painter(&picture);
    button.style()->drawControl(QStyle::CE_PushButton, &option, &painter, &button);
    return picture;
}

// The default button (the one Enter presses) is outlined as a focused one is; Tab onto
// it must still show that the focus is there, on either palette.
TEST(IndicatorStyle, TheFocusShowsOnTheDefaultButton) {
    const QString before = QApplication::style()->name();
    useIndicatorStyle();
    struct Case {
        const char* palette;
        QPalette colours;
    };
    const Case cases[] = {{"light", QApplication::style()->standardPalette()}, {"dark", darkPalette()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.palette);
        EXPECT_NE(defaultButton(c.colours, true), defaultButton(c.colours, false));
    }
    QApplication::setStyle(before);
}

}  // namespace
}  // namespace tevra::ui
