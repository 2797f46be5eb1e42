#pragma once
// Pictures of the program's windows without a display, for the documentation and for
// checking the look: tevra-gui --screenshot WINDOW FILE.

#include <QString>
#include <QStringList>

namespace tevra::ui {

// "mainwindow", "login", "install", "about", or any tool window name ("mdiMorvil").
QStringList screenshotNames();

// Renders the window into a PNG file; CDR files given for "mdiMorvil" are listed in
// it first. False with `error` set for an unknown window or a file that cannot be
// written.
bool writeScreenshot(const QString& window, const QString& file, QString& error,
                     const QStringList& cdrFiles = {});

}  // namespace tevra::ui
