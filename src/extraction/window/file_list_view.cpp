/*
 * Turns file drops and Delete key releases on a flat, table-like tree view into signals, and
 * leaves changing the list to whoever listens. A drag has to pass the same test, whether it
 * carries URLs, on entering, on moving and on being dropped.
 */
#include "extraction/window/file_list_view.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QUrl>

namespace tevra::ui {

FileListView::FileListView(QWidget* parent) : QTreeView(parent) {
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DropOnly);
    header()->setStretchLastSection(false);
}

// The model must not be null. Its columns are counted only here, so a column added later gets no
// resize mode from this loop.
void FileListView::setModel(QAbstractItemModel* model) {
    QTreeView::setModel(model);
    header()->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int column = 1; column < model->columnCount(); ++column)
        header()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
}

void FileListView::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

void FileListView::dragMoveEvent(QDragMoveEvent* event) {
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

void FileListView::dropEvent(QDropEvent* event) {
    if (!event->mimeData()->hasUrls()) {
        event->ignore();
        return;
    }
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls()) paths << (url.isLocalFile() ? url.toLocalFile() : QString());
    event->acceptProposedAction();
    emit filesDropped(paths);
}

void FileListView::keyReleaseEvent(QKeyEvent* event) {
    // Other modifier bits are masked out, so Delete on the keypad counts as plain Delete.
    // Ctrl+Delete emits nothing but is still accepted.
    const auto modifiers = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    // A held key sends repeated releases; skipping those makes one long press emit once.
    if (event->key() == Qt::Key_Delete && !event->isAutoRepeat()) {
        if (modifiers == Qt::NoModifier)
            emit deleteReleased();
        else if (modifiers == Qt::ShiftModifier)
            emit shiftDeleteReleased();
        event->accept();
        return;
    }
    QTreeView::keyReleaseEvent(event);
}

}  // namespace tevra::ui
