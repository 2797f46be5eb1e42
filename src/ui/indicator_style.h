#pragma once
// The desktop's style, with the box of an unticked check box (and the circle of an
// option button) always outlined in a colour that stands out from its background: on a
// dark palette some styles draw that outline nearly as dark as the box, and an
// unticked choice then looks like none. The default button shows the focus too.

#include <QProxyStyle>

namespace tevra::ui {

class IndicatorStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
};

// Puts the style over the application's current one (the program and its pictures).
void useIndicatorStyle();

}  // namespace tevra::ui
