#pragma once
// mdiNewDB "Create New Database": a name, "Create", and then the explorer, which lists
// the new database.

#include "ui/tool_window.h"

class QLineEdit;
class QPushButton;

namespace tevra::ui {

class WindowHost;

class mdiNewDB : public ToolWindow {
    Q_OBJECT
public:
    explicit mdiNewDB(WindowHost& host, QWidget* parent = nullptr);

    // Creates the database named in Text1 (a quoted identifier); on success hides the
    // window, says so and opens the explorer. A failure is shown and the window stays.
    void Create();

private:
    WindowHost& host_;
    QLineEdit* Text1_;
    QPushButton* Command1_;
};

}  // namespace tevra::ui
