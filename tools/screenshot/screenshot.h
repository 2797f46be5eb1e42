#pragma once
// Pictures of the program's windows without a display, for the documentation and for
// checking the look: tevra-gui --screenshot WINDOW FILE.

#include <QString>
#include <QStringList>

namespace tevra::ui {

// "mainwindow", "login", "install", "about", or any tool window name ("mdiMorvil").
QStringList screenshotNames();

// Renders the window into a PNG file. What `arguments` holds depends on the window:
// CDR files listed in "mdiMorvil", the statements "mdiQ" runs one after the other,
// the database and the table "mdiExp" chooses (both signed in as TEVRA_PASSWORD
// allows). False with `error` set for an unknown window, a message the window showed
// while it was filled, or a file that cannot be written.
bool writeScreenshot(const QString& window, const QString& file, QString& error, const QStringList& arguments = {});

// The windows that take arguments after the picture file.
bool screenshotTakesArguments(const QString& window);

}  // namespace tevra::ui
