#pragma once
// The files listed in the "Morvil Oven", in list order: the path, the family found
// when the file was added, and its size. The list view shows them from here and the
// run takes its files from here; nothing is read back from the view.

#include "extraction/extraction_run.h"
#include "extraction/file_family.h"

#include <QAbstractTableModel>
#include <QString>

#include <string>
#include <vector>

namespace tevra::ui {

class FileListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { NameColumn, NumberColumn, TypeColumn, SizeColumn, ColumnCount };

    struct ListedFile {
        QString path;
        FileFamily family = FileFamily::Unknown;
        qint64 size = 0;
        // A member of a compressed file: the file, and the member's place in it.
        std::string archive;
        int member = -1;
    };

    explicit FileListModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

    // Paths compare case-sensitively, as the file system does.
    bool contains(const QString& path) const;
    void append(const ListedFile& file);
    // Removes the rows given (in any order); the numbers of the rest follow.
    void removeFiles(std::vector<int> rows);
    void clear();
    int count() const { return static_cast<int>(files_.size()); }
    const ListedFile& file(int row) const { return files_[static_cast<std::size_t>(row)]; }
    // The run's list, with each path in the file system's encoding.
    std::vector<ExtractionFile> extractionFiles() const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::vector<ListedFile> files_;
};

// Whole kilobytes, a half going to the even neighbour, as the list shows them.
QString sizeText(qint64 bytes);

}  // namespace tevra::ui
