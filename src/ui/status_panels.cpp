/*
 * Builds the bar and its two labels and hands back plain pointers; Qt's parent links own all
 * three.
 */
#include "ui/status_panels.h"

#include <QLabel>
#include <QStatusBar>

namespace tevra::ui {
namespace {

QLabel* sunkenPanel(QWidget* window, const char* name) {
    auto* panel = new QLabel(window);
    panel->setObjectName(name);
    panel->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    return panel;
}

}  // namespace

StatusPanels makeStatusPanels(QWidget* window, const QString& barName, int panel1Width) {
    StatusPanels panels{new QStatusBar(window), sunkenPanel(window, "panel1"), sunkenPanel(window, "panel2")};
    panels.bar->setObjectName(barName);
    panels.bar->setSizeGripEnabled(false);
    panels.panel1->setMinimumWidth(panel1Width);
    // addWidget makes the bar the label's parent, so the labels go with the bar.
    panels.bar->addWidget(panels.panel1);
    // Stretch 1 against the first panel's 0 gives this one the spare width.
    panels.bar->addWidget(panels.panel2, 1);
    return panels;
}

}  // namespace tevra::ui
