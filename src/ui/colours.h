#pragma once
// The fixed colours of the windows, and how their contrast is judged: a fixed colour
// must stay readable on a dark desktop palette as on a light one.

#include <QColor>
#include <QPalette>

namespace tevra::ui {

// The classic light button face: the text of the title bands, whatever the palette.
inline const QColor kTitleBandText(212, 208, 200);

// Contrast ratio of two colours by their relative luminance, from 1 (none) to 21
// (black on white). Body text wants at least 4.5.
double contrastRatio(const QColor& a, const QColor& b);

// Of two colours for text on `background`, the first when it is readable there (4.5),
// otherwise the one of the two with the higher contrast.
QColor readableOn(const QColor& background, const QColor& preferred, const QColor& alternative);

// A palette as a dark desktop theme gives it: the windows are checked and pictured on
// it as well as on the light one.
QPalette darkPalette();

}  // namespace tevra::ui
