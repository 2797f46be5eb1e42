/*
 * Presents packed rows to Qt views and decodes a cell only when it is asked for. setColumns must
 * come before appendRows, because it fixes the column count that the appended rows have to match.
 * When the grid numbers its rows, captions_ is one longer than the fields, while rows_ and binary_
 * stay indexed by field. Changes are bracketed by the model's begin and end calls, so attached
 * views never keep stale indexes.
 */
#include "dbtools/result_table_model.h"

namespace tevra {

ResultTableModel::ResultTableModel(Captions captions, QObject* parent)
    : QAbstractTableModel(parent), captionStyle_(captions) {}

void ResultTableModel::setColumns(const std::vector<std::string>& fieldNames, const std::vector<bool>& binaryFields) {
    beginResetModel();
    binary_ = binaryFields;
    captions_.clear();
    if (numbersRows() && !fieldNames.empty()) captions_ << QStringLiteral("Sl.No");
    for (const std::string& name : fieldNames) {
        QString caption = QString::fromStdString(name);
        captions_ << (numbersRows() ? caption.toUpper() : caption);
    }
    rows_ = ResultRows(fieldNames.size());
    endResetModel();
}

void ResultTableModel::appendRows(const ResultRows& rows) {
    // An empty insertion would give Qt a last row before the first.
    if (rows.empty()) return;
    const int first = rowCount();
    // Qt wants the last row inclusive: 50 rows after 100 held are rows 100 to 149.
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(rows.rowCount()) - 1);
    rows_.append(rows);
    endInsertRows();
}

ResultTableModel::Contents ResultTableModel::takeContents() {
    beginResetModel();
    Contents taken{std::move(captions_), std::move(rows_), std::move(binary_)};
    // Moved-from members hold no promised content, and a moved ResultRows keeps its column count,
    // so each is set to empty explicitly.
    captions_.clear();
    rows_ = ResultRows();
    binary_.clear();
    endResetModel();
    return taken;
}

void ResultTableModel::restoreContents(Contents contents) {
    beginResetModel();
    captions_ = std::move(contents.captions);
    rows_ = std::move(contents.rows);
    binary_ = std::move(contents.binary);
    endResetModel();
}

void ResultTableModel::clear() {
    beginResetModel();
    captions_.clear();
    rows_ = ResultRows();
    binary_.clear();
    endResetModel();
}

QString ResultTableModel::cellText(int row, int column) const {
    if (numbersRows()) {
        // The serial number is computed from the row and stored nowhere; grid column 3 is
        // therefore field 2 in the packed rows.
        if (column == 0) return QString::number(row + 1);
        --column;
    }
    auto text = rows_.cell(static_cast<std::size_t>(row), static_cast<std::size_t>(column));
    return text ? QString::fromUtf8(text->data(), static_cast<qsizetype>(text->size())) : QString();
}

int ResultTableModel::rowCount(const QModelIndex& parent) const {
    // A table has no child rows: Qt expects 0 under a valid parent.
    return parent.isValid() ? 0 : static_cast<int>(rows_.rowCount());
}

int ResultTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(captions_.size());
}

QVariant ResultTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole)) return {};
    return cellText(index.row(), index.column());
}

QVariant ResultTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Row headers and other roles fall to the base class, which numbers the sections from 1.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= captions_.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    return captions_.at(section);
}

}  // namespace tevra
