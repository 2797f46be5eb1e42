#include "ui/indicator_style.h"

#include "ui/colours.h"

#include <QApplication>
#include <QCheckBox>
#include <QImage>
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

}  // namespace
}  // namespace tevra::ui
