#include "ui/indicator_style.h"

#include "ui/colours.h"

#include <QApplication>
#include <QPainter>
#include <QStyleOption>

namespace tevra::ui {

void IndicatorStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                   const QWidget* widget) const {
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    const bool radio = element == PE_IndicatorRadioButton;
    if (element != PE_IndicatorCheckBox && element != PE_IndicatorItemViewItemCheck && !radio) return;
    const QColor box = option->palette.color(QPalette::Base);
    const QColor text = option->palette.color(QPalette::Text);
    // Only where the style's own outline would be lost: a dark box.
    if (contrastRatio(box, Qt::black) > 3.0) return;
    QColor outline = text;
    if (!(option->state & State_Enabled)) outline.setAlpha(110);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setPen(QPen(outline, 1));
    painter->setBrush(Qt::NoBrush);
    const QRect rect = option->rect.adjusted(0, 0, -1, -1);
    const int side = qMin(rect.width(), rect.height());
    const QRect square = QRect(rect.topLeft(), QSize(side, side)).translated(0, (rect.height() - side) / 2);
    if (radio) {
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->drawEllipse(square);
    } else {
        painter->drawRect(square);
    }
    painter->restore();
}

void useIndicatorStyle() { QApplication::setStyle(new IndicatorStyle(QApplication::style()->name())); }

}  // namespace tevra::ui
