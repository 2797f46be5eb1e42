#pragma once
// The grid of a result: a table model over packed rows, so the view asks only for the
// cells it shows. The query window's grid leads with the serial number "Sl.No" and
// shows the field names in capitals; the explorer's grids show the fields as named.

#include "dbtools/result_rows.h"

#include <QAbstractTableModel>
#include <QStringList>

#include <string>
#include <vector>

namespace tevra {

class ResultTableModel : public QAbstractTableModel {
public:
    enum class Captions { AsNamed, SerialAndUpperCase };

    explicit ResultTableModel(Captions captions, QObject* parent = nullptr);

    // An empty grid with these columns (no column at all for an empty list), and per
    // column whether its values are bytes rather than text.
    void setColumns(const std::vector<std::string>& fieldNames, const std::vector<bool>& binaryFields = {});
    // Whether the values of a field (0-based, without "Sl.No") are bytes.
    bool binaryField(std::size_t field) const { return field < binary_.size() && binary_[field]; }
    // Rows of the columns set, shown after those held.
    void appendRows(const ResultRows& rows);
    // No rows and no columns.
    void clear();

    // What the grid holds, taken out whole (the grid is then empty) and put back whole:
    // the query window keeps the last result aside while a statement runs.
    struct Contents {
        QStringList captions;
        ResultRows rows;
        std::vector<bool> binary;
    };
    Contents takeContents();
    void restoreContents(Contents contents);

    const ResultRows& rows() const { return rows_; }
    // The grid's column captions, "Sl.No" first when the grid numbers its rows.
    const QStringList& captions() const { return captions_; }
    bool numbersRows() const { return captionStyle_ == Captions::SerialAndUpperCase; }
    // The text of a grid cell; NULL shows as the empty text.
    QString cellText(int row, int column) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    Captions captionStyle_;
    QStringList captions_;
    ResultRows rows_;
    std::vector<bool> binary_;
};

}  // namespace tevra
