/*
 * Shows the columns of a table as a list with check boxes and lets the user reorder them. Order
 * and ticks live in the FieldList inside FieldListModel, which announces each change to the view;
 * the view itself holds only the selection. An arrow click goes from FieldListBox to the model,
 * and the row it returns is selected again, so repeated clicks carry the same field along.
 */
#include "dbtools/window/field_list_box.h"

#include <QHBoxLayout>
#include <QListView>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace tevra::ui {

// A reset, since the number of rows may change; the view drops its selection and reads everything
// anew.
void FieldListModel::load(const std::vector<std::string>& columns) {
    beginResetModel();
    fields_.load(columns);
    endResetModel();
}

void FieldListModel::clear() {
    beginResetModel();
    fields_.clear();
    endResetModel();
}

// The row must not be negative, as the cast would turn -1 into a huge index. An unchanged row
// means that nothing moved and no signal is due.
int FieldListModel::moveUp(int row) {
    const int moved = static_cast<int>(fields_.moveUp(static_cast<std::size_t>(row)));
    // dataChanged wants the smaller row first: a move from 3 to 2 reports rows 2 to 3. The
    // selection does not follow such a change, so the caller selects the returned row.
    if (moved != row) emit dataChanged(index(moved), index(row));
    return moved;
}

int FieldListModel::moveDown(int row) {
    const int moved = static_cast<int>(fields_.moveDown(static_cast<std::size_t>(row)));
    // Here the old row is the smaller one: a move from 1 to 2 reports rows 1 to 2.
    if (moved != row) emit dataChanged(index(row), index(moved));
    return moved;
}

// The list is flat, so an item as parent has no rows below it.
int FieldListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(fields_.size());
}

QVariant FieldListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const FieldItem& item = fields_.items()[static_cast<std::size_t>(index.row())];
    if (role == Qt::DisplayRole) return QString::fromStdString(item.name);
    if (role == Qt::CheckStateRole) return item.ticked ? Qt::Checked : Qt::Unchecked;
    return {};
}

// Only the tick can be changed. The value arrives as a number, and anything but Qt::Checked (2)
// clears the tick.
bool FieldListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::CheckStateRole) return false;
    fields_.setTicked(static_cast<std::size_t>(index.row()), value.toInt() == Qt::Checked);
    emit dataChanged(index, index, {Qt::CheckStateRole});
    return true;
}

// Without this flag the view would draw the box but ignore clicks on it.
Qt::ItemFlags FieldListModel::flags(const QModelIndex& index) const {
    return QAbstractListModel::flags(index) | Qt::ItemIsUserCheckable;
}

namespace {

QToolButton* arrowButton(const char* name, QStyle::StandardPixmap picture, const QString& tip, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setIcon(parent->style()->standardIcon(picture));
    button->setToolTip(tip);
    return button;
}

}  // namespace

FieldListBox::FieldListBox(const QString& caption, QWidget* parent) : QGroupBox(caption, parent) {
    setObjectName(QStringLiteral("Frame2"));
    model_ = new FieldListModel(this);
    ListView1_ = new QListView(this);
    ListView1_->setObjectName(QStringLiteral("ListView1"));
    ListView1_->setModel(model_);
    ListView1_->setSelectionMode(QAbstractItemView::SingleSelection);
    Command3_ = arrowButton("Command3", QStyle::SP_ArrowUp, QStringLiteral("Move Up"), this);
    Command2_ = arrowButton("Command2", QStyle::SP_ArrowDown, QStringLiteral("Move Down"), this);

    auto* arrows = new QVBoxLayout;
    arrows->addWidget(Command3_);
    arrows->addWidget(Command2_);
    arrows->addStretch(1);
    auto* row = new QHBoxLayout(this);
    row->addWidget(ListView1_, 1);
    row->addLayout(arrows);

    connect(Command3_, &QToolButton::clicked, this, &FieldListBox::MoveUp);
    connect(Command2_, &QToolButton::clicked, this, &FieldListBox::MoveDown);
}

// A current row can be deselected, for instance with Ctrl and a click, so being current is not
// enough.
int FieldListBox::selectedRow() const {
    const QModelIndex current = ListView1_->currentIndex();
    return current.isValid() && ListView1_->selectionModel()->isSelected(current) ? current.row() : -1;
}

// In single selection mode this also selects the row, so selectedRow finds it at the next click.
void FieldListBox::selectRow(int row) { ListView1_->setCurrentIndex(model_->index(row)); }

void FieldListBox::MoveUp() {
    const int row = selectedRow();
    if (row >= 0) selectRow(model_->moveUp(row));
}

void FieldListBox::MoveDown() {
    const int row = selectedRow();
    if (row >= 0) selectRow(model_->moveDown(row));
}

}  // namespace tevra::ui
