#pragma once
// Where the windows' file dialogs open: in the folder a file was last chosen in (kept
// in the settings for the next start), or in the work folder before the first, never
// in whatever folder the program happened to be started from.

#include <QString>

namespace tevra::ui {

QString fileDialogFolder();
// After a dialog chose `path`: its folder is where the next dialog opens.
void rememberFileDialogFolder(const QString& path);

}  // namespace tevra::ui
