#include "refdata/window/chkdb_window.h"

#include "session/session.h"
#include "ui/colours.h"
#include "ui/message_box.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>

namespace tevra::ui {

namespace {

enum Column { NumberColumn, DatabaseColumn, TableColumn, FieldColumn, MessageColumn, ColumnCount };

}  // namespace

class mdiChkDB::CheckView : public SystemCheckView {
public:
    explicit CheckView(mdiChkDB& window) : window_(window) {}
    void clearRows() override { window_.lvChk->clear(); }
    void addRow(const CheckRow& row) override { window_.addRow(row); }
    void setRepairEnabled(bool enabled) override { window_.Command1->setEnabled(enabled); }
    void showMessage(std::optional<MessageIcon> icon, const std::string& text) override {
        Icon boxIcon = !icon                                ? Icon::None
                       : *icon == MessageIcon::Critical    ? Icon::Critical
                       : *icon == MessageIcon::Information ? Icon::Information
                                                           : Icon::Question;
        messageBox(&window_, boxIcon, QString(), QString::fromStdString(text));
    }

private:
    mdiChkDB& window_;
};

mdiChkDB::mdiChkDB(QWidget* parent) : ToolWindow(QStringLiteral("mdiChkDB"), QStringLiteral("System DB Check"), parent) {
    lvChk = new QTreeWidget(this);
    lvChk->setObjectName("lvChk");
    lvChk->setColumnCount(ColumnCount);
    lvChk->setHeaderLabels({"Sl.No", "Database", "Table", "Field", "Message"});
    lvChk->setRootIsDecorated(false);
    lvChk->setUniformRowHeights(true);
    lvChk->header()->setStretchLastSection(true);
    lvChk->header()->setSectionResizeMode(QHeaderView::ResizeToContents);

    auto* buttons = new QHBoxLayout;
    Command2 = new QPushButton("Check", this);
    Command2->setObjectName("Command2");
    Command2->setDefault(true);
    Command1 = new QPushButton("Repair", this);
    Command1->setObjectName("Command1");
    Command1->setEnabled(false);
    for (QPushButton* button : {Command2, Command1})
        button->setMinimumWidth(110);
    buttons->addStretch(1);
    buttons->addWidget(Command2);
    buttons->addWidget(Command1);
    body()->addWidget(lvChk, 1);
    body()->addLayout(buttons);

    view_ = std::make_unique<CheckView>(*this);
    check_ = std::make_unique<SystemTablesCheck>(session(), *view_);
    connect(Command2, &QPushButton::clicked, this, [this] {
        setCursor(Qt::BusyCursor);
        check_->check();
        unsetCursor();
    });
    connect(Command1, &QPushButton::clicked, this, [this] {
        setCursor(Qt::BusyCursor);
        check_->repair();
        unsetCursor();
    });
    resize(760, 480);
}

mdiChkDB::~mdiChkDB() = default;

// A failed check is drawn in red, all five cells; the database in bold.
void mdiChkDB::addRow(const CheckRow& row) {
    auto* item = new QTreeWidgetItem(lvChk);
    item->setText(NumberColumn, QString::number(row.number));
    item->setText(DatabaseColumn, QString::fromStdString(row.database));
    item->setText(TableColumn, QString::fromStdString(row.table));
    item->setText(FieldColumn, QString::fromStdString(row.field));
    item->setText(MessageColumn, QString::fromStdString(row.message));
    QFont bold = item->font(DatabaseColumn);
    bold.setBold(true);
    item->setFont(DatabaseColumn, bold);
    if (row.failed) {
        const QColor background = lvChk->palette().color(QPalette::Base);
        const QColor red = readableOn(background, QColor(Qt::red), QColor(255, 110, 110));
        for (int column = 0; column < ColumnCount; ++column)
            item->setForeground(column, red);
    }
    lvChk->scrollToItem(item);
}

}  // namespace tevra::ui
