/*
 * Works out sizes and positions without moving anything. The main window calls fittedSize before
 * it frames a new tool window, then centrePosition, and passes that result through keptInside.
 */
#include "app/window/centre_rule.h"

#include <QWidget>

#include <algorithm>

namespace tevra::ui {

QPoint centrePosition(QSize mainWindow, QSize window) {
    const int left = std::max(0, (mainWindow.width() - window.width()) / 2);
    if (window.height() >= mainWindow.height()) return {left, 0};
    const int top = (mainWindow.height() - window.height() - pixelsFromTwips(2000)) / 2;
    // 2000 twips are 133 pixels: in a main window 720 high, a window of 400 gets 93, while one of
    // 600 would get -6 and stays at 0.
    return {left, std::max(0, top)};
}

QPoint keptInside(QPoint position, QSize window, QSize workspace) {
    const int left = std::max(0, std::min(position.x(), workspace.width() - window.width()));
    const int top = std::max(0, std::min(position.y(), workspace.height() - window.height()));
    return {left, top};
}

QSize fittedSize(const QWidget& window, QSize wanted, QSize workspace) {
    QSize size = wanted.boundedTo(workspace).expandedTo(window.minimumSizeHint()).expandedTo(window.minimumSize());
    if (window.hasHeightForWidth()) size.setHeight(std::max(size.height(), window.heightForWidth(size.width())));
    return size.boundedTo(window.maximumSize());
}

}  // namespace tevra::ui
