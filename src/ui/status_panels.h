#pragma once
// The status bar of a run window: two sunken panels, the first of a fixed least width
// (a level or a count), the second taking the rest (what the run is doing).

#include <QString>

class QLabel;
class QStatusBar;
class QWidget;

namespace tevra::ui {

struct StatusPanels {
    QStatusBar* bar;
    QLabel* panel1;  // objectName "panel1"
    QLabel* panel2;  // objectName "panel2"
};

StatusPanels makeStatusPanels(QWidget* window, const QString& barName, int panel1Width);

}  // namespace tevra::ui
