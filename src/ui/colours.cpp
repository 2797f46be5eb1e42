/*
 * Weighs pairs of colours by contrast and builds a fixed dark palette. contrastRatio reduces each
 * colour to a luminance, and readableOn compares two such ratios to choose a text colour.
 */
#include "ui/colours.h"

#include <cmath>

namespace tevra::ui {
namespace {

// Undoes the sRGB curve for a channel from 0 to 1: a straight line near black, a power above it.
double linear(double channel) {
    return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& colour) {
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
}

}  // namespace

double contrastRatio(const QColor& a, const QColor& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    // The 0.05 keeps the divisor above zero for black, and larger over smaller makes the argument
    // order irrelevant: white and black give 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor readableOn(const QColor& background, const QColor& preferred, const QColor& alternative) {
    const double first = contrastRatio(preferred, background);
    if (first >= 4.5) return preferred;
    // On a tie the preferred colour stays.
    return contrastRatio(alternative, background) > first ? alternative : preferred;
}

QPalette darkPalette() {
    const QColor text(0xe0, 0xe0, 0xe0);
    const QColor faint(0x80, 0x80, 0x80);
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2b));
    dark.setColor(QPalette::WindowText, text);
    dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    dark.setColor(QPalette::AlternateBase, QColor(0x26, 0x26, 0x26));
    dark.setColor(QPalette::Text, text);
    dark.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
    dark.setColor(QPalette::ButtonText, text);
    dark.setColor(QPalette::ToolTipBase, QColor(0x35, 0x35, 0x35));
    dark.setColor(QPalette::ToolTipText, text);
    dark.setColor(QPalette::PlaceholderText, faint);
    dark.setColor(QPalette::Highlight, QColor(0x2a, 0x5a, 0x8a));
    dark.setColor(QPalette::HighlightedText, Qt::white);
    dark.setColor(QPalette::Link, QColor(0x8a, 0xb4, 0xf8));
    // setColor without a group fills every group, so the disabled greys must come after the
    // general colours.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        dark.setColor(QPalette::Disabled, role, faint);
    return dark;
}

}  // namespace tevra::ui
