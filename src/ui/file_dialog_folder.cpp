#include "ui/file_dialog_folder.h"

#include "platform/settings.h"
#include "platform/work_folder.h"

#include <QDir>
#include <QFileInfo>

namespace tevra::ui {

QString fileDialogFolder() {
    QString last = QString::fromStdString(lastFileFolderSetting());
    if (!last.isEmpty() && QFileInfo(last).isDir()) return last;
    return QString::fromStdString(workFolder().string());
}

void rememberFileDialogFolder(const QString& path) {
    if (path.isEmpty()) return;
    // A folder that could not be kept only costs the next dialog its start there: it
    // then opens in the work folder.
    (void)setLastFileFolderSetting(QFileInfo(path).absolutePath().toStdString());
}

}  // namespace tevra::ui
