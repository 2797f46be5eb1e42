#include "dbtools/window/import_window.h"

#include "dbtools/import_text.h"
#include "dbtools/window/field_list_box.h"
#include "dbtools/window/table_chooser.h"
#include "schema/raw_imports.h"
#include "session/session.h"
#include "ui/file_dialog_folder.h"
#include "ui/icons.h"
#include "ui/message_box.h"
#include "ui/run_progress.h"
#include "ui/stop_cancel.h"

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
    // The server gives no count while it loads: a busy bar.
    progress_ = new RunProgress(this);
    body()->addWidget(progress_);
    body()->addLayout(buttons);

    chooseFile_ = [this] { return QFileDialog::getOpenFileName(this, QString(), fileDialogFolder()); };
    connect(Command1_, &QPushButton::clicked, this, &mdiITF::Browse);
    connect(Command4_, &QPushButton::clicked, this, &mdiITF::Import);
    connect(&run_, &WorkerRun::finished, this, &mdiITF::importFinished);
    connect(progress_, &RunProgress::stopClicked, &run_, &WorkerRun::requestStop);
    resize(480, 460);
    InitITF();
}

void mdiITF::InitITF() { chooser_->Initialise(); }

void mdiITF::Browse() {
    const QString chosen = chooseFile_();
    if (!chosen.isEmpty()) {
        lastChosen_ = chosen;
        rememberFileDialogFolder(chosen);
    }
    Text1_->setText(lastChosen_);
}

void mdiITF::Import() {
    // The button is disabled during a run, but this method is public and can be called without it.
    if (run_.running()) return;
    if (Text1_->text().isEmpty()) {
        messageBox(this, MessageIcon::Critical, QString(), QStringLiteral("Please Select Input Text File"));
        return;
    }
    // The ticked names are read once here, so the check below and the worker see the same columns.
    TextImport import{Text1_->text().toStdString(), chooser_->database(), chooser_->table(), fields_->tickedNames()};
    if (import.columns.empty()) {
        messageBox(this, MessageIcon::Critical, QString(), QStringLiteral("Please Select the Fields to Import"));
        return;
    }
    startImport(import);
}

void mdiITF::startImport(const TextImport& import) {
    import_ = import;
    result_ = {};
    setCursor(Qt::WaitCursor);
    Command4_->setEnabled(false);
    progress_->start(false);
    // Stop cancels the load, and into raw.raw only before the rows move over from the
    // stage: the move itself runs to its end, so raw.raw never holds half a file.
    auto guard = std::make_shared<MoveGuard>();
    TextImport guarded = import;
    guarded.mayMove = [guard] {
        std::lock_guard lock(guard->mutex);
        guard->moving = !guard->stopped;
        return guard->moving;
    };
    const SignIn signIn = session().signIn();
    auto connection = std::make_shared<DbConnection>();
    run_.startOnConnection<std::exception>(
        signIn, [this, guarded](DbConnection& connection) { result_ = importTextFile(connection, guarded); },
        [this](const std::exception& failure) {
            result_.outcome = {RunOutcome::Failed, failure.what()};
        },
        [this, guard, signIn, connection] {
            std::lock_guard lock(guard->mutex);
            if (guard->moving) return;
            guard->stopped = true;
            cancelRunConnection(this, signIn, connection, [] {});
        },
        connection);
}

// What raw.raw holds already and what each answer does: Yes doubles those calls.
QString mdiITF::importAgainQuestion(const ImportedFile& earlier) const {
    const QString calls = QLocale(QLocale::English).toString(earlier.records) +
                          (earlier.records == 1 ? QStringLiteral(" call") : QStringLiteral(" calls"));
    return QStringLiteral(
               "raw.raw already holds the %1 of this file, imported from %2 on %3 by %4.\n\n"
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
    // A load ended by Stop's cancel fails with the server's words; it was stopped.
    if (result_.outcome == RunOutcome::Failed && run_.stopRequested() && !result_.earlier)
        result_.outcome = {RunOutcome::Cancelled, "Import Stopped. " + result_.outcome.text()};
    progress_->finish(result_.outcome.kind());
    if (result_.outcome == RunOutcome::Completed) {
        QString text =
            QString::fromStdString(importedMessage(result_.records) + "\n" + lineEndMessage(result_.lineEnd));
        if (!result_.warnings.empty()) text += QLatin1Char('\n') + QString::fromStdString(result_.warnings);
        messageBox(this, MessageIcon::Information, QString(), text);
    } else if (result_.earlier) {
        // The same content twice doubles every call of it: only on the user's word.
        if (messageBox(this, MessageIcon::Question, QString(), importAgainQuestion(*result_.earlier), true) ==
            QMessageBox::Yes) {
            TextImport again = import_;
            again.again = true;
            startImport(again);
            return;
        }
    } else {
        messageBox(this, MessageIcon::Critical, QString(), QString::fromStdString(result_.outcome.text()));
    }
    emit runFinished();
}

}  // namespace tevra::ui
