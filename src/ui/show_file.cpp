/*
 * Tries to open a file in the desktop's viewer and otherwise words a note from its path and
 * whether it exists.
 */
#include "ui/show_file.h"

#include "platform/window/desktop_viewer.h"
#include "ui/message_box.h"

#include <filesystem>

namespace tevra::ui {

QString fileNotShownText(const QString& what, const QString& path) {
    return QStringLiteral("%1 is at %2. No program could be started to open it.").arg(what, path);
}

QString showFileOrNote(const std::string& path, const QString& what) {
    std::error_code error;
    // With an error_code nothing is thrown for a path that cannot be examined; it counts as not
    // existing.
    const bool exists = std::filesystem::exists(path, error);
    if (exists && openInDesktopViewer(path)) return QString();
    // Dot parts are removed by text alone: "logs/../cdr.txt" in /home/clerk becomes
    // "/home/clerk/cdr.txt".
    const QString shown = QString::fromStdString(std::filesystem::absolute(path, error).lexically_normal().string());
    // Before the first run there is nothing to show yet (the log of the oven).
    return exists ? fileNotShownText(what, shown) : QStringLiteral("%1 %2 does not exist yet.").arg(what, shown);
}

void showFileOrSayWhere(QWidget* parent, const std::string& path, const QString& what) {
    const QString note = showFileOrNote(path, what);
    if (!note.isEmpty()) messageBox(parent, MessageIcon::Information, QString(), note);
}

}  // namespace tevra::ui
