#pragma once
// Where a tool window sits in the workspace when it is not maximised.

#include <QPoint>
#include <QSize>

class QWidget;

namespace tevra::ui {

// The windows' layout units are twips (1/1440 inch), 15 to a pixel on the workstation.
constexpr int pixelsFromTwips(int twips) { return twips / 15; }

// Centre rule, from the outer sizes of the main window (frame, caption, menu bar,
// banner and toolbar included) and of the tool window:
//   left = (main width - window width) / 2, never negative;
//   top  = 0 when the window is at least as tall as the main window, otherwise
//          (main height - window height - 2000 twips) / 2, never negative.
// The upward shift of 2000 twips makes up for the bars above the workspace; a window
// nearly as tall as the main window is kept at the top rather than pushed above it,
// where its title band and "X" could not be reached.
QPoint centrePosition(QSize mainWindow, QSize window);

// The rule's outer sizes count the main window's frame: a window about as large as the
// workspace would stick out by a few pixels and make it scroll. A window that fits is
// moved back inside; one that does not starts at the left or top edge, and the
// workspace scrolls to the rest.
QPoint keptInside(QPoint position, QSize window, QSize workspace);

// The size a tool window opens at: the size it asks for, no larger than the workspace
// where its layout allows, never below its layout's minimum, and tall enough for its
// wrapped texts at that width.
QSize fittedSize(const QWidget& window, QSize wanted, QSize workspace);

}  // namespace tevra::ui
