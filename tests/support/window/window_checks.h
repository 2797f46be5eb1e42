#pragma once
// Checks every window test can run on its window: texts that do not show whole at a
// given interface font, and windows that do not fit a small screen's workspace.
//
//   test::InterfaceFont font(12);           // before the window is made
//   auto window = std::make_unique<mdiSomething>();
//   test::showAndSettle(*window);
//   EXPECT_EQ(test::clippedTexts(*window), std::vector<std::string>()) << "at 12 point";

#include <QSize>

#include <string>
#include <vector>

class QWidget;

namespace tevra::test {

// Sets the application's font to `pointSize` for as long as it lives, and restores the
// font it found. Widgets made while it lives take that size.
class InterfaceFont {
public:
    explicit InterfaceFont(int pointSize);
    ~InterfaceFont();
    InterfaceFont(const InterfaceFont&) = delete;
    InterfaceFont& operator=(const InterfaceFont&) = delete;

private:
    struct Saved;
    Saved* saved_;
};

// Shows the window at the size it gives itself and lets its layouts settle.
void showAndSettle(QWidget& window);

// Every shown text of `window` that does not show whole: of a QLabel, QCheckBox,
// QRadioButton or QPushButton whose widget is narrower or lower than the text needs
// at the widget's font, or is cut off by a widget it sits in (a scroll area's viewport
// excepted: its contents are scrolled into view); the item a QComboBox shows; a
// column caption of a list's header wider than its column; an item of a list of fixed
// items (a QTreeWidget) that its cell shows cut short; the title of a top-level window
// that its title bar cannot show whole beside the icon and the buttons. One line per
// text, naming
// the widget, the text and what it lacks; empty when every text is whole.
std::vector<std::string> clippedTexts(const QWidget& window);

// The size of `window`'s workspace frame when it sits in a QMdiArea, else its own size.
QSize outerSize(const QWidget& window);

}  // namespace tevra::test
