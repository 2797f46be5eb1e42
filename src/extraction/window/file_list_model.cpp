/*
 * Keeps the listed files in one vector, whose order is that of the table's rows and of the run,
 * and presents it to Qt views as a flat table. Changes to the vector stand between the begin and
 * end calls of the Qt model, which keep attached views in step with it. File numbers are not
 * stored but derived from the row, and extractionFiles() copies the list into the form a run
 * takes.
 */
#include "extraction/window/file_list_model.h"

#include "extraction/window/file_type_icons.h"

#include <QFile>

#include <algorithm>
#include <functional>

namespace tevra::ui {

QString sizeText(qint64 bytes) {
    qint64 kb = bytes / 1024;
    const qint64 rest = bytes % 1024;
    // 1536 bytes are one and a half KB and go up to 2; 2560 are two and a half and stay at 2.
    if (rest > 512 || (rest == 512 && kb % 2 == 1)) ++kb;
    return QString::number(kb) + " KB";
}

bool FileListModel::contains(const QString& path) const {
    return std::any_of(files_.begin(), files_.end(), [&](const ListedFile& file) { return file.path == path; });
}

void FileListModel::append(const ListedFile& file) {
    const int row = count();
    beginInsertRows(QModelIndex(), row, row);
    files_.push_back(file);
    endInsertRows();
}

void FileListModel::removeFiles(std::vector<int> rows) {
    // Goes from the highest row down, so that erasing one does not shift those still to be
    // removed; sorting also brings duplicates together for unique(). Rows 1, 3, 3 are removed as
    // 3, then 1.
    std::sort(rows.begin(), rows.end(), std::greater<>());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (int row : rows) {
        if (row < 0 || row >= count()) continue;
        beginRemoveRows(QModelIndex(), row, row);
        files_.erase(files_.begin() + row);
        endRemoveRows();
    }
    // Rows below a removed one now have other numbers, so the view is told to fetch that column
    // again. An empty list has no last row to name.
    if (!files_.empty()) emit dataChanged(index(0, NumberColumn), index(count() - 1, NumberColumn));
}

void FileListModel::clear() {
    beginResetModel();
    files_.clear();
    endResetModel();
}

std::vector<ExtractionFile> FileListModel::extractionFiles() const {
    std::vector<ExtractionFile> files;
    for (const ListedFile& file : files_) {
        ExtractionFile& listed = files.emplace_back(QFile::encodeName(file.path).toStdString(), file.family);
        listed.archive = file.archive;
        listed.member = file.member;
    }
    return files;
}

// Cells have no children, so a valid parent has no rows.
int FileListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count(); }

int FileListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant FileListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= count()) return {};
    const ListedFile& file = files_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case NameColumn:
            return file.path;
        case NumberColumn:
            return QString::number(index.row() + 1);
        case TypeColumn:
            // The length is passed along because a string_view need not end in a null character.
            return QString::fromLatin1(familyName(file.family).data(), int(familyName(file.family).size()));
        case SizeColumn:
            return sizeText(file.size);
        }
        return {};
    case Qt::DecorationRole:
        return index.column() == NameColumn ? QVariant(fileTypeIcon(file.family)) : QVariant();
    case Qt::TextAlignmentRole:
        if (index.column() == NumberColumn || index.column() == SizeColumn)
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    }
    return {};
}

QVariant FileListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    // Indexed by Column, so the headings must keep the order of that enum.
    static const char* const kHeadings[] = {"Binary File Name", "File Number", "File Type", "Size"};
    return section >= 0 && section < ColumnCount ? QString::fromLatin1(kHeadings[section]) : QVariant();
}

}  // namespace tevra::ui
