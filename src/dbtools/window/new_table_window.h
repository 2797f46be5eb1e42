#pragma once
// mdiNewTb "Create New Table": a database of the server, a table name and the
// structure, the standard one of raw.raw or column definitions typed in. The new
// table becomes the current table; the window stays open for more.

#include "ui/tool_window.h"

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace tevra::ui {

class WindowHost;

class mdiNewTb : public ToolWindow {
    Q_OBJECT
public:
    explicit mdiNewTb(WindowHost& host, QWidget* parent = nullptr);

    // The server's databases (its own included), the current one chosen.
    void InitMe();
    // Text2 takes column definitions only while "Custom" is chosen.
    void StructureChanged();
    // Creates the table; on success it becomes the current table.
    void Create();

private:
    WindowHost& host_;
    QComboBox* Combo1_;
    QLineEdit* Text1_;
    QRadioButton* optStandard_;
    QRadioButton* optCustom_;
    QPlainTextEdit* Text2_;
    QPushButton* Command1_;
};

}  // namespace tevra::ui
