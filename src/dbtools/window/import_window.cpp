#include "dbtools/window/import_window.h"

#include "dbtools/import_text.h"
#include "dbtools/window/field_list_box.h"
#include "dbtools/window/table_chooser.h"
#include "schema/raw_imports.h"
#include "session/session.h"
#include "ui/icons.h"
#include "ui/message_box.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>

namespace tevra::ui {

// runFinished: the import's message has been answered and no import again was asked for.
mdiITF::mdiITF(QWidget* parent) : RunWindow(QStringLiteral("mdiITF"), QStringLiteral("Import Text File"), parent) {
    holdRun(run_);
    setWindowIcon(programIcon());
    fields_ = new FieldListBox(QStringLiteral("Fileds To Import"), this);
    chooser_ = new TableChooser(this, *fields_);
    Text1_ = new QLineEdit(this);
    Text1_->setObjectName(QStringLiteral("Text1"));
    Command1_ = new QPushButton(QStringLiteral(">>"), this);
    Command1_->setObjectName(QStringLiteral("Command1"));
    Command1_->setToolTip(QStringLiteral("Choose the text file"));
    auto* file = new QHBoxLayout;
    file->addWidget(Text1_, 1);
    file->addWidget(Command1_);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Database"), chooser_->databaseList());
    form->addRow(QStringLiteral("Table"), chooser_->tableList());
    form->addRow(QStringLiteral("Text File"), file);
    body()->addLayout(form);
    body()->addWidget(fields_, 1);
    Command4_ = new QPushButton(QStringLiteral("Import"), this);
    Command4_->setObjectName(QStringLiteral("Command4"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Command4_);
    body()->addLayout(buttons);

    chooseFile_ = [this] { return QFileDialog::getOpenFileName(this); };
    connect(Command1_, &QPushButton::clicked, this, &mdiITF::Browse);
    connect(Command4_, &QPushButton::clicked, this, &mdiITF::Import);
    connect(&run_, &WorkerRun::finished, this, &mdiITF::importFinished);
    resize(480, 460);
    InitITF();
}

void mdiITF::InitITF() { chooser_->Initialise(); }

void mdiITF::Browse() {
    const QString chosen = chooseFile_();
    if (!chosen.isEmpty()) lastChosen_ = chosen;
    Text1_->setText(lastChosen_);
}

void mdiITF::Import() {
    if (run_.running()) return;
    if (Text1_->text().isEmpty()) {
        messageBox(this, MessageIcon::Critical, QString(), QStringLiteral("Please Select Input Text File"));
        return;
    }
    TextImport import{Text1_->text().toStdString(), chooser_->database(), chooser_->table(), fields_->tickedNames()};
    if (import.columns.empty()) {
        messageBox(this, MessageIcon::Critical, QString(), QStringLiteral("Please Select the Fields to Import"));
        return;
    }
    startImport(import);
}

void mdiITF::startImport(const TextImport& import) {
    import_ = import;
    records_.reset();
    warnings_.clear();
    failure_.clear();
    earlier_.reset();
    setCursor(Qt::WaitCursor);
    Command4_->setEnabled(false);
    run_.startOnConnection<std::exception>(
        session().signIn(),
        [this, import](DbConnection& connection) {
            records_ = importTextFile(connection, import, &warnings_, &lineEnd_);
        },
        [this](const std::exception& failure) {
            failure_ = failure.what();
            if (const auto* before = dynamic_cast<const AlreadyImported*>(&failure)) earlier_ = before->earlier();
        });
}

// What raw.raw holds already and what each answer does: Yes doubles those calls.
QString mdiITF::importAgainQuestion(const ImportedFile& earlier) const {
    const QString calls = QLocale(QLocale::English).toString(earlier.records) +
                          (earlier.records == 1 ? QStringLiteral(" call") : QStringLiteral(" calls"));
    return QStringLiteral("raw.raw already holds the %1 of this file, imported from %2 on %3 by %4.\n\n"
                          "Import them a second time?\n\n"
                          "Yes: imports them again; raw.raw then holds each of these calls twice.\n"
                          "No: imports nothing; raw.raw stays as it is.")
        .arg(calls, QString::fromStdString(earlier.file), QString::fromStdString(earlier.imported),
             QString::fromStdString(earlier.user));
}

// The line end the file was read with and the server's warnings (values cut to fit,
// short lines) follow the count.
void mdiITF::importFinished() {
    unsetCursor();
    Command4_->setEnabled(true);
    if (records_) {
        QString text = QString::fromStdString(importedMessage(*records_) + "\n" + lineEndMessage(lineEnd_));
        if (!warnings_.empty()) text += QLatin1Char('\n') + QString::fromStdString(warnings_);
        messageBox(this, MessageIcon::Information, QString(), text);
    } else if (earlier_) {
        // The same content twice doubles every call of it: only on the user's word.
        if (messageBox(this, MessageIcon::Question, QString(), importAgainQuestion(*earlier_), true) ==
            QMessageBox::Yes) {
            TextImport again = import_;
            again.again = true;
            startImport(again);
            return;
        }
    } else {
        messageBox(this, MessageIcon::Critical, QString(), QString::fromStdString(failure_));
    }
    emit runFinished();
}

}  // namespace tevra::ui
