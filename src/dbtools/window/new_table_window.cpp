#include "dbtools/window/new_table_window.h"

#include "dbtools/database_objects.h"
#include "dbtools/window/empty_drop.h"
#include "session/session.h"
#include "ui/message_box.h"
#include "ui/window_state.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

namespace tevra::ui {

mdiNewTb::mdiNewTb(WindowHost& host, QWidget* parent)
    : ToolWindow(QStringLiteral("mdiNewTb"), QStringLiteral("New Table"), parent), host_(host) {
    setWindowTitle(QStringLiteral("Create New Table"));
    Combo1_ = new QComboBox(this);
    Combo1_->setObjectName(QStringLiteral("Combo1"));
    Text1_ = new QLineEdit(this);
    Text1_->setObjectName(QStringLiteral("Text1"));
    optStandard_ = new QRadioButton(QStringLiteral("Standard"), this);
    optStandard_->setObjectName(QStringLiteral("optStruct0"));
    optCustom_ = new QRadioButton(QStringLiteral("Custom"), this);
    optCustom_->setObjectName(QStringLiteral("optStruct1"));
    auto* optStruct = new QButtonGroup(this);
    optStruct->addButton(optStandard_, 0);
    optStruct->addButton(optCustom_, 1);
    // Checking the button from code emits no idClicked, so StructureChanged does not run for this
    // first choice. Text2 is therefore disabled by hand below to match it.
    optStandard_->setChecked(true);
    Text2_ = new QPlainTextEdit(this);
    Text2_->setObjectName(QStringLiteral("Text2"));
    Text2_->setEnabled(false);
    Text2_->setMinimumSize(320, 90);

    auto* options = new QHBoxLayout;
    options->addWidget(optStandard_);
    options->addWidget(optCustom_);
    options->addStretch(1);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Database "), Combo1_);
    form->addRow(QStringLiteral("Table Name"), Text1_);
    form->addRow(QStringLiteral("Structure"), options);
    body()->addLayout(form);
    body()->addWidget(Text2_, 1);
    Command1_ = new QPushButton(QStringLiteral("Create"), this);
    Command1_->setObjectName(QStringLiteral("Command1"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Command1_);
    body()->addLayout(buttons);

    connect(optStruct, &QButtonGroup::idClicked, this, &mdiNewTb::StructureChanged);
    connect(Command1_, &QPushButton::clicked, this, &mdiNewTb::Create);
    InitMe();
}

void mdiNewTb::InitMe() {
    Combo1_->clear();
    try {
        for (const std::string& name : serverDatabases(session().connection(), true))
            Combo1_->addItem(QString::fromStdString(name));
    } catch (const std::exception&) {
        // An empty list: the create statement then says what is wrong.
    }
    const int current =
        Combo1_->findText(QString::fromStdString(sharedWindowState().currentDatabase), Qt::MatchExactly);
    if (current >= 0) Combo1_->setCurrentIndex(current);
}

void mdiNewTb::StructureChanged() { Text2_->setEnabled(optCustom_->isChecked()); }

void mdiNewTb::Create() {
    NewTable table{Combo1_->currentText().toStdString(), Text1_->text().toStdString()};
    if (optCustom_->isChecked()) table.structure = Text2_->toPlainText().toStdString();
    try {
        createTable(session().connection(), table);
    } catch (const std::exception& failure) {
        messageBox(this, MessageIcon::Critical, QString(), QString::fromStdString(failure.what()));
        return;
    }
    sharedWindowState().currentDatabase = table.database;
    sharedWindowState().currentTable = table.table;
    UpdateEmptyDropCommands(host_);
    messageBox(this, MessageIcon::Information, QString(), QString::fromStdString(createdTableMessage(table)));
}

}  // namespace tevra::ui
