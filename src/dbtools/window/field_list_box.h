#pragma once
// The field lists of "Import Text File" and "Export Data": the chosen table's columns
// with a check box each, in a frame beside two small arrow buttons that move the
// selected field up (Command3) and down (Command2).

#include "dbtools/field_list.h"

#include <QAbstractListModel>
#include <QGroupBox>

class QListView;
class QToolButton;

namespace tevra::ui {

class FieldListModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit FieldListModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}

    const FieldList& fields() const { return fields_; }
    void load(const std::vector<std::string>& columns);
    void clear();
    // Moves the field at `row` and returns its new row.
    int moveUp(int row);
    int moveDown(int row);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    FieldList fields_;
};

class FieldListBox : public QGroupBox {
    Q_OBJECT
public:
    // `caption` is the frame's: "Fileds To Import", "Fileds To Export".
    FieldListBox(const QString& caption, QWidget* parent = nullptr);

    FieldListModel& model() { return *model_; }
    // The names of the ticked fields in display order.
    std::vector<std::string> tickedNames() const { return model_->fields().tickedNames(); }
    void MoveUp();
    void MoveDown();

private:
    // The selected row, -1 for none.
    int selectedRow() const;
    void selectRow(int row);

    FieldListModel* model_;
    QListView* ListView1_;
    QToolButton* Command3_;
    QToolButton* Command2_;
};

}  // namespace tevra::ui
