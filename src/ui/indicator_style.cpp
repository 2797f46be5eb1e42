#include "ui/indicator_style.h"

#include "ui/colours.h"

#include <QApplication>
#include <QPainter>
#include <QStyleOption>

namespace tevra::ui {

namespace {

// Some styles outline the default button (the one Enter presses) exactly as a focused
// one: on it the focus gets a dotted ring inside, in the colour of its caption.
void drawDefaultButtonFocus(const QStyleOption* option, QPainter* painter) {
    const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
    if (button == nullptr || !(button->features & QStyleOptionButton::DefaultButton) ||
        !(option->state & QStyle::State_HasFocus))
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setPen(QPen(option->palette.color(QPalette::ButtonText), 1, Qt::DotLine));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(option->rect.adjusted(3, 3, -4, -4));
    painter->restore();
}

}  // namespace

void IndicatorStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                   const QWidget* widget) const {
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    if (element == PE_PanelButtonCommand) {
        drawDefaultButtonFocus(option, painter);
        return;
    }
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
