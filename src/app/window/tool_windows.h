#pragma once
// Every tool window of the workspace, made by its name: the one place ShowForm and the
// screenshot command learn which windows exist.

#include <QString>
#include <QStringList>

namespace tevra::ui {

class ToolWindow;
class WindowHost;

// A fresh window `name` ("mdiLogin", "mdiMorvil", ...) with no parent, or nullptr for
// a name no window carries. Tools that are not part of this version open as a
// stand-in window with the tool's name and caption.
ToolWindow* createToolWindow(const QString& name, WindowHost& host);

// Every name createToolWindow knows.
QStringList toolWindowNames();

}  // namespace tevra::ui
