/*
 * Creates a database under the typed name and then opens the explorer. The button and the Enter
 * key both lead to Create, which works directly on the session's connection in the UI thread, so
 * the window waits for the server. A failure is shown and leaves the window open with its text.
 */
#include "dbtools/window/new_database_window.h"

#include "dbtools/database_objects.h"
#include "session/session.h"
#include "ui/message_box.h"
#include "ui/window_host.h"

#include <QAction>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

namespace tevra::ui {

mdiNewDB::mdiNewDB(WindowHost& host, QWidget* parent)
    : ToolWindow(QStringLiteral("mdiNewDB"), QStringLiteral("New Database"), parent), host_(host) {
    setWindowTitle(QStringLiteral("Create New Database"));
    Text1_ = new QLineEdit(this);
    Text1_->setObjectName(QStringLiteral("Text1"));
    Text1_->setMinimumWidth(240);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Database Name"), Text1_);
    body()->addLayout(form);
    Command1_ = new QPushButton(QStringLiteral("Create"), this);
    Command1_->setObjectName(QStringLiteral("Command1"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Command1_);
    body()->addLayout(buttons);
    connect(Command1_, &QPushButton::clicked, this, &mdiNewDB::Create);
    connect(Text1_, &QLineEdit::returnPressed, this, &mdiNewDB::Create);
}

void mdiNewDB::Create() {
    // Taken once, so the message at the end names exactly what was created. The name is not
    // checked here; a refusal arrives as an exception from createDatabase.
    const std::string name = Text1_->text().toStdString();
    try {
        createDatabase(session().connection(), name);
    } catch (const std::exception& failure) {
        messageBox(this, MessageIcon::Critical, QString(), QString::fromStdString(failure.what()));
        return;
    }
    // Reached only when createDatabase has not thrown. The explorer is triggered after the message
    // is answered, and is left out if the host returns no such command.
    hideWindow();
    messageBox(this, MessageIcon::Information, QString(), QString::fromStdString(createdDatabaseMessage(name)));
    // The explorer opens as the Data menu's own command opens it; this window goes.
    if (QAction* explorer = host_.menuCommand(QStringLiteral("menExp"))) explorer->trigger();
}

}  // namespace tevra::ui
