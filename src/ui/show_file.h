#pragma once
// A finished file (a listing, a log, a report, a workbook) is shown in the desktop's
// viewer. When nothing shows it (the desktop has no launcher, or the viewer is
// switched off) a message gives the file's full path: a clerk is never left looking
// for where the work went.

#include <QString>

#include <string>

class QWidget;

namespace tevra::ui {

// `what` names the file in the message ("The listing", "The log file").
void showFileOrSayWhere(QWidget* parent, const std::string& path, const QString& what);
// The same without the message: its text, or the empty text when the viewer shows the
// file. For a run, which says it at its end instead of waiting for an OK.
QString showFileOrNote(const std::string& path, const QString& what);

// "The listing is at /home/clerk/Tevra/cdr.txt. No program could be started to open it."
QString fileNotShownText(const QString& what, const QString& path);

}  // namespace tevra::ui
