#pragma once
// What a tool window may ask of the main window that holds it: open another tool
// window, refresh the enabled states of the commands, and reach the commands that the
// database explorer switches on and off.

#include <QString>

class QAction;
class QMenu;

namespace tevra::ui {

class ToolWindow;

class WindowHost {
public:
    virtual ~WindowHost() = default;

    // Unloads the open tool window and opens a fresh `name` ("mdiExp", "mdiLogin", ...).
    // Returns the new window, or nullptr for a name no window carries.
    virtual ToolWindow* ShowForm(const QString& name) = 0;
    // The enabled states of menus and toolbar from the session's connected flag.
    virtual void SetToolBar() = 0;

    // A toolbar button by its tooltip ("Empty Table"), or nullptr.
    virtual QAction* toolbarButton(const QString& tooltip) const = 0;
    // A menu entry by its name ("menEmpty", "PopDTB"), or nullptr.
    virtual QAction* menuCommand(const QString& name) const = 0;
    // The context menu `menPop1` the explorer shows over its table list.
    virtual QMenu* contextMenu() const = 0;
};

}  // namespace tevra::ui
