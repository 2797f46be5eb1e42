#include "app/window/centre_rule.h"

#include <algorithm>

namespace tevra::ui {

QPoint centrePosition(QSize mainWindow, QSize window) {
    const int left = std::max(0, (mainWindow.width() - window.width()) / 2);
    if (window.height() >= mainWindow.height())
        return {left, 0};
    const int top = (mainWindow.height() - window.height() - pixelsFromTwips(2000)) / 2;
    return {left, std::max(0, top)};
}

}  // namespace tevra::ui
