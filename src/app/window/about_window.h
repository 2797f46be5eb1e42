#pragma once
// mdiAbout: the program, its version and licence, and the versions of the libraries
// it runs on.

#include "ui/tool_window.h"

namespace tevra::ui {

class AboutWindow : public ToolWindow {
    Q_OBJECT
public:
    explicit AboutWindow(QWidget* parent = nullptr);
};

// "2.8.0": the program's full version.
QString programVersion();
// "Tevra 2.8": the main window's caption, from the major and minor version.
QString programCaption();

}  // namespace tevra::ui
