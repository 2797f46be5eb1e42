#include "dbtools/window/export_window.h"

#include "dbtools/window/field_list_box.h"
#include "dbtools/window/table_chooser.h"
#include "platform/work_folder.h"
#include "session/session.h"
#include "ui/message_box.h"
#include "ui/path_box.h"
#include "ui/run_progress.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

namespace tevra::ui {
namespace {

// The export's face on the worker: the bar and a message through the bridge, Stop
// from the run.
class WindowExportView : public ExportView {
public:
    WindowExportView(WorkerRun& run, QProgressBar* bar, const std::atomic<bool>& windowGone)
        : run_(run), bar_(bar), windowGone_(windowGone) {}
    // Posted, not waited for: no box holds the export up.
    void showMessage(MessageIcon icon, const std::string& title, const std::string& text) override {
        run_.bridge().post([bar = bar_, icon, title = QString::fromStdString(title),
                            text = QString::fromStdString(text)] { messageBox(bar->window(), icon, title, text); });
    }
    // A stopped export keeps its bar where it stopped: the full bar after the loop is
    // for an export of every row.
    void setProgress(int percent) override {
        if (percent == 100 && run_.stopRequested()) return;
        QProgressBar* bar = bar_;
        run_.bridge().post([bar, percent] { bar->setValue(percent); });
    }
    bool stopRequested() const override { return run_.stopRequested(); }
    // A short file nobody is told about would pass for the whole table.
    bool keepStoppedFile() override { return !windowGone_; }

private:
    WorkerRun& run_;
    QProgressBar* bar_;
    // A reference, so that a flag set by the destructor in mid-run is seen here; it is atomic
    // because two threads use it.
    const std::atomic<bool>& windowGone_;
};

// Exports under way in any Export Data window: one that ShowForm unloaded goes on,
// hidden, until its end, and no second export may start meanwhile.
int exportsRunning = 0;

QString finalMessage(const ExportResult& result) {
    QString text = QString::fromStdString(exportedMessage(result.records));
    for (const std::string& line : cutMessages(result)) text += QLatin1Char('\n') + QString::fromStdString(line);
    if (result.outcome == RunOutcome::Cancelled) text += QStringLiteral("\nExport Stopped");
    return text;
}

}  // namespace

// runFinished: the final message has been shown (or the failure); the window is idle again.
mdiET::mdiET(QWidget* parent) : RunWindow(QStringLiteral("mdiET"), QStringLiteral("Export Data"), parent) {
    holdRun(run_);
    fields_ = new FieldListBox(QStringLiteral("Fileds To Export"), this);
    chooser_ = new TableChooser(this, *fields_);
    Text1_ = new QLineEdit(QString::fromStdString(workPath("dataexport.txt").string()), this);
    Text1_->setObjectName(QStringLiteral("Text1"));
    fitPathBox(Text1_);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Database"), chooser_->databaseList());
    form->addRow(QStringLiteral("Table"), chooser_->tableList());
    form->addRow(QStringLiteral("Text File"), Text1_);
    body()->addLayout(form);
    body()->addWidget(fields_, 1);

    auto* frame3 = new QGroupBox(QStringLiteral("Output Format"), this);
    frame3->setObjectName(QStringLiteral("Frame3"));
    Option1_ = new QRadioButton(QStringLiteral("Fixed Width"), frame3);
    Option1_->setObjectName(QStringLiteral("Option1"));
    Option1_->setChecked(true);
    Option2_ = new QRadioButton(QStringLiteral("CSV"), frame3);
    Option2_->setObjectName(QStringLiteral("Option2"));
    // RFC 4180 quoting, as spreadsheets read a comma-separated file.
    Option3_ = new QRadioButton(QStringLiteral("CSV for Spreadsheets"), frame3);
    Option3_->setObjectName(QStringLiteral("Option3"));
    auto* formats = new QHBoxLayout(frame3);
    formats->addWidget(Option1_);
    formats->addWidget(Option2_);
    formats->addWidget(Option3_);
    formats->addStretch(1);
    Command4_ = new QPushButton(QStringLiteral("Export"), this);
    Command4_->setObjectName(QStringLiteral("Command4"));
    auto* row = new QHBoxLayout;
    row->addWidget(frame3, 1);
    row->addWidget(Command4_, 0, Qt::AlignBottom);
    body()->addLayout(row);
    ProgressBar1_ = new QProgressBar(this);
    ProgressBar1_->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1_->setRange(0, 100);
    ProgressBar1_->setValue(0);
    body()->addWidget(ProgressBar1_);
    progress_ = new RunProgress(this, ProgressBar1_);
    body()->addWidget(progress_);

    connect(Command4_, &QPushButton::clicked, this, &mdiET::Export);
    connect(&run_, &WorkerRun::finished, this, &mdiET::exportFinished);
    connect(progress_, &RunProgress::stopClicked, &run_, &WorkerRun::requestStop);
    resize(480, 520);
    InitET();
}

// The run is stopped and waited for by run_ going; its end is not shown any more.
mdiET::~mdiET() {
    if (!run_.running()) return;
    // Set while the worker may still ask keepStoppedFile. run_ is the last member declared, so it
    // is destroyed first, while windowGone_, outcome_ and failure_, which the worker uses, still
    // exist.
    windowGone_ = true;
    // exportFinished will not run for this export, so its share of the count is given back here.
    --exportsRunning;
}

void mdiET::InitET() { chooser_->Initialise(); }

void mdiET::Export() {
    if (run_.running()) return;
    if (exportsRunning > 0) {
        messageBox(this, MessageIcon::Critical, QString(),
                   QStringLiteral("An Export is Running. Please Wait for its End"));
        return;
    }
    if (Text1_->text().isEmpty()) {
        messageBox(this, MessageIcon::Critical, QString(), QStringLiteral("Please Select Output Text File"));
        return;
    }
    DataExport request;
    request.columns = fields_->tickedNames();
    if (request.columns.empty()) {
        messageBox(this, MessageIcon::Critical, QString(), QStringLiteral("Please Select the Fields to Export"));
        return;
    }
    Text1_->setText(QString::fromStdString(exportPathText(Text1_->text().toStdString())));
    fitPathBox(Text1_);
    request.path = Text1_->text().toStdString();
    request.database = chooser_->database();
    request.table = chooser_->table();
    request.format = Option3_->isChecked()   ? ExportFormat::QuotedCsv
                     : Option2_->isChecked() ? ExportFormat::Csv
                                             : ExportFormat::FixedWidth;

    result_ = ExportResult();
    setCursor(Qt::WaitCursor);
    Command4_->setEnabled(false);
    ProgressBar1_->setValue(0);
    progress_->start(true);
    ++exportsRunning;
    run_.setCancelOnStop(false);
    run_.startOnConnection<std::exception>(
        session().signIn(),
        [this, request](DbConnection& connection) {
            WindowExportView view(run_, ProgressBar1_, windowGone_);
            result_ = exportData(connection, request, view);
        },
        [this](const std::exception& failure) {
            result_.outcome = {RunOutcome::Failed, failure.what()};
        });
}

void mdiET::exportFinished() {
    --exportsRunning;
    unsetCursor();
    Command4_->setEnabled(true);
    const bool stopped = result_.outcome == RunOutcome::Cancelled;
    // Stopped, the bar stays where the export stopped, beside "Stopped".
    if (result_.outcome == RunOutcome::Completed) ProgressBar1_->setValue(100);
    progress_->finish(result_.outcome.kind());
    if (result_.outcome == RunOutcome::Failed)
        messageBox(this, MessageIcon::Critical, QString(), QString::fromStdString(result_.outcome.text()));
    else
        messageBox(this, MessageIcon::Information, QString(), finalMessage(result_));
    if (!stopped) ProgressBar1_->setValue(0);
    emit runFinished();
}

bool mdiET::canHide() const {
    if (!run_.running()) return true;
    auto* self = const_cast<mdiET*>(this);
    if (messageBox(self, MessageIcon::Question, QString(), QStringLiteral("Do you want to terminated Export"), true) ==
        QMessageBox::Yes) {
        self->progress_->stopAsked();
        self->run_.requestStop();
    }
    return false;
}

}  // namespace tevra::ui
