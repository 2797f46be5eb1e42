#pragma once
// The "Morvil Oven" file list: a list view in report form over the window's
// FileListModel that takes files dropped from the desktop's file manager and reports
// the Delete key with or without Shift.

#include <QStringList>
#include <QTreeView>

namespace tevra::ui {

class FileListView : public QTreeView {
    Q_OBJECT
public:
    explicit FileListView(QWidget* parent = nullptr);
    void setModel(QAbstractItemModel* model) override;

signals:
    // The local paths of a drop, in the order the drop delivered them. A dropped entry
    // that is not a local file is passed as an empty path.
    void filesDropped(const QStringList& paths);
    void deleteReleased();
    void shiftDeleteReleased();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
};

}  // namespace tevra::ui
