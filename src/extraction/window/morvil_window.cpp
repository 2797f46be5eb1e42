#include "extraction/window/morvil_window.h"

#include "extraction/compressed_file.h"
#include "extraction/window/file_list_model.h"
#include "extraction/window/file_list_view.h"
#include "platform/work_folder.h"
#include "ui/file_dialog_folder.h"
#include "ui/message_box.h"
#include "ui/path_box.h"
#include "ui/run_progress.h"
#include "ui/show_file.h"
#include "ui/status_panels.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>

#include <atomic>
#include <exception>
#include <filesystem>

namespace tevra::ui {

namespace {

// The oldest and newest data years the lists offer; the current year is added when it
// lies outside, so that the window always opens on it.
constexpr int kFirstDataYear = 2000;
constexpr int kLastDataYear = 2010;

// The EWSD working fields and the OCB layout live as long as the program, and only
// one extraction may use them at a time, whichever window started it.
DecoderMemory& programDecoderMemory() {
    // Built on first use, then handed to each later run as the same object.
    static DecoderMemory memory;
    return memory;
}
std::atomic<bool> extractionRunning{false};

std::string localPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

QString workFile(const char* name) { return QString::fromStdString(workPath(name).string()); }

}  // namespace

// The run's face on the worker thread: everything it shows is carried over to the
// window's thread, where it may arrive after the run (and this view) are gone, so the
// carried calls hold only the window's controls. Progress is sent only when its value
// changes, since decoders set it after every block or record.
class mdiMorvil::RunView : public ExtractionView {
public:
    RunView(mdiMorvil& window, UiThreadBridge& bridge) : window_(window), bridge_(bridge) {}

    void setProgress(int value) override {
        if (lastProgress_.exchange(value) == value) return;
        bridge_.post([window = &window_, value] { window->showFileProgress(value); });
    }
    void setStatus(const std::string& text) override {
        bridge_.post([window = &window_, text = QString::fromStdString(text)] { window->statusPanel2->setText(text); });
    }
    void selectRow(int row) override {
        bridge_.post([window = &window_, list = window_.ListView1, row] {
            if (row >= 0) window->currentRow_ = row;
            list->clearSelection();
            const QModelIndex index = list->model()->index(row, 0);
            if (index.isValid()) {
                list->selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
                list->scrollTo(index);
            }
        });
    }
    // The files are closed: the window is idle again for the messages of the run's end.
    void setRunning(bool running) override {
        decoding_ = running;
        if (!running) bridge_.post([window = &window_] { window->showIdleState(); });
    }
    // No box holds up the files: what the run says while it decodes them waits in the
    // window for the run's end. The run waits only until the window has taken it in
    // (no one answers anything), so the window's rows and status keep step with it.
    void showMessage(MessageIcon icon, const std::string& title, const std::string& text) override {
        const QString caption = QString::fromStdString(title);
        const QString shown = QString::fromStdString(text);
        if (decoding_) {
            bridge_.call([&] { window_.holdRunMessage(icon, caption, shown); });
            return;
        }
        // Else the run was refused before it started, or has ended.
        bridge_.call([&] {
            window_.showIdleState();
            const ElapsedLabel::Paused waiting(window_.runTime_);
            messageBox(&window_, icon, caption, shown);
        });
    }
    void showReport(const std::string& text) override {
        bridge_.call([&] { window_.showRunReport(QString::fromStdString(text)); });
    }
    // The window handles its input on its own thread; the run only waits here while
    // the window asks whether to stop.
    void pumpEvents() override { bridge_.waitWhileHeld(); }

private:
    mdiMorvil& window_;
    UiThreadBridge& bridge_;
    std::atomic<int> lastProgress_{-1};
    bool decoding_ = false;  // the run's thread only
};

// The controls must be built before the year lists are filled, since filling writes into both
// combo boxes.
mdiMorvil::mdiMorvil(QWidget* parent) : RunWindow("mdiMorvil", "Morvil Oven", parent) {
    holdRun(worker_);
    QFont titleFont = titleLabel()->font();
    titleFont.setFamily("MS Sans Serif");
    titleFont.setPointSize(18);
    titleLabel()->setFont(titleFont);
    buildControls();
    fillYearLists();
    resize(720, 600);
    connect(&worker_, &WorkerRun::finished, this, &mdiMorvil::onRunFinished);
}

// Defined here and not in the header because destroying view_ needs the complete RunView type.
mdiMorvil::~mdiMorvil() = default;

void mdiMorvil::buildControls() {
    body()->addWidget(buildFileList(), 1);
    pbr = new QProgressBar(this);
    pbr->setObjectName("pbr");
    pbr->setRange(0, 100);
    pbr->setValue(0);
    pbr->setTextVisible(false);
    body()->addWidget(pbr);
    body()->addWidget(buildOptions());
    body()->addWidget(buildButtons());

    const StatusPanels status = makeStatusPanels(this, "StatusBar1", 60);
    StatusBar1 = status.bar;
    statusPanel1 = status.panel1;
    statusPanel2 = status.panel2;
    runTime_ = new ElapsedLabel(this);
    StatusBar1->addPermanentWidget(runTime_);
    layout()->addWidget(StatusBar1);
}

QWidget* mdiMorvil::buildFileList() {
    files_ = new FileListModel(this);
    ListView1 = new FileListView(this);
    ListView1->setObjectName("ListView1");
    // The model has to exist by now: the view counts its columns at this call to set their resize
    // modes.
    ListView1->setModel(files_);
    ListView1->setIconSize(QSize(16, 16));
    ListView1->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* addAction = new QAction("Add Files...", ListView1);
    addAction->setObjectName("PopAddFiles");
    ListView1->addAction(addAction);
    connect(addAction, &QAction::triggered, this, &mdiMorvil::chooseFiles);
    connect(ListView1, &FileListView::filesDropped, this, &mdiMorvil::addFiles);
    connect(ListView1, &FileListView::deleteReleased, this, &mdiMorvil::removeSelected);
    connect(ListView1, &FileListView::shiftDeleteReleased, this, &mdiMorvil::clearList);
    return ListView1;
}

QWidget* mdiMorvil::buildOptions() {
    auto* row = new QWidget(this);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);

    Frame1 = new QGroupBox(row);
    Frame1->setObjectName("Frame1");
    auto* grid1 = new QGridLayout(Frame1);
    Label1 = new QLabel("Output File Name", Frame1);
    Label1->setObjectName("Label1");
    Text1 = new QLineEdit(workFile("morvil.txt"), Frame1);
    Text1->setObjectName("Text1");
    fitPathBox(Text1);
    Label2 = new QLabel("Code Prefix for CDOT", Frame1);
    Label2->setObjectName("Label2");
    Text2 = new QLineEdit("452", Frame1);
    Text2->setObjectName("Text2");
    Text2->setMaxLength(4);
    Text2->setMaximumWidth(80);
    chkLAC = new QCheckBox("LAC From Folder Name", Frame1);
    chkLAC->setObjectName("chkLAC");
    chkLAC->setChecked(true);
    // The decoders read the box at the start of each file, also during a run.
    connect(chkLAC, &QCheckBox::toggled, this, [this](bool on) {
        if (run_) run_->setLacFromFolder(on);
    });
    grid1->addWidget(Label1, 0, 0);
    grid1->addWidget(Text1, 0, 1);
    grid1->addWidget(Label2, 1, 0);
    grid1->addWidget(Text2, 1, 1, Qt::AlignLeft);
    grid1->addWidget(chkLAC, 2, 0, 1, 2);

    Frame2 = new QGroupBox(row);
    Frame2->setObjectName("Frame2");
    auto* grid2 = new QGridLayout(Frame2);
    Label3 = new QLabel("E10B Data Year", Frame2);
    Label3->setObjectName("Label3");
    Combo1 = new QComboBox(Frame2);
    Combo1->setObjectName("Combo1");
    Label4 = new QLabel("CDOT Data Year", Frame2);
    Label4->setObjectName("Label4");
    Combo2 = new QComboBox(Frame2);
    Combo2->setObjectName("Combo2");
    chkTransitFilter = new QCheckBox("Filter EWSD Transit Records", Frame2);
    chkTransitFilter->setObjectName("chkTransitFilter");
    chkTransitFilter->setChecked(true);
    grid2->addWidget(Label3, 0, 0);
    grid2->addWidget(Combo1, 0, 1);
    grid2->addWidget(Label4, 1, 0);
    grid2->addWidget(Combo2, 1, 1);
    chkSkipExtracted = new QCheckBox("Skip Files Extracted Before", Frame2);
    chkSkipExtracted->setObjectName("chkSkipExtracted");
    grid2->addWidget(chkTransitFilter, 2, 0, 1, 2);
    grid2->addWidget(chkSkipExtracted, 3, 0, 1, 2);

    rowLayout->addWidget(Frame1, 3);
    rowLayout->addWidget(Frame2, 2);
    return row;
}

QWidget* mdiMorvil::buildButtons() {
    auto* row = new QWidget(this);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    cmdAdd = new QPushButton("Add Files...", row);
    cmdAdd->setObjectName("cmdAdd");
    Command3 = new QPushButton("View Log File", row);
    Command3->setObjectName("Command3");
    Command1 = new QPushButton("Extract Data", row);
    Command1->setObjectName("Command1");
    Command1->setDefault(true);
    Command1->setMinimumWidth(120);
    rowLayout->addWidget(cmdAdd);
    rowLayout->addStretch(1);
    rowLayout->addWidget(Command3);
    rowLayout->addWidget(Command1);
    connect(cmdAdd, &QPushButton::clicked, this, &mdiMorvil::chooseFiles);
    connect(Command1, &QPushButton::clicked, this, &mdiMorvil::onCommand1);
    connect(Command3, &QPushButton::clicked, this, &mdiMorvil::viewLog);
    return row;
}

// The range is widened to take in the current year: 2015 gives 2000 to 2015, 2005 gives 2000 to
// 2010, and 1999 gives 1999 to 2010. Both lists must hold the current year, or setCurrentText
// would find no entry to select.
void mdiMorvil::fillYearLists() {
    const int current = QDate::currentDate().year();
    const int first = qMin(kFirstDataYear, current);
    const int last = qMax(kLastDataYear, current);
    for (QComboBox* list : {Combo1, Combo2}) {
        for (int year = first; year <= last; ++year) list->addItem(QString::number(year));
        list->setCurrentText(QString::number(current));
    }
}

void mdiMorvil::addFiles(const QStringList& paths) {
    if (running()) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QStringList duplicates;
    for (const QString& path : paths) {
        if (files_->contains(path)) {
            duplicates << path;
            continue;
        }
        // A folder or a file that cannot be read ends the drop here: the rows added
        // so far stay and nothing is said.
        std::vector<ExtractionFile> listed;
        try {
            listed = listCdrFiles(localPath(path));
        } catch (const std::exception&) {
            QApplication::restoreOverrideCursor();
            return;
        }
        // A compressed file gives a row for each of its members ("ARCHIVE:MEMBER").
        for (const ExtractionFile& file : listed) {
            const QString name = file.archive.empty() ? path : QFile::decodeName(QByteArray::fromStdString(file.path));
            if (!file.archive.empty() && files_->contains(name)) {
                duplicates << name;
                continue;
            }
            files_->append({name, file.family, QFileInfo(path).size(), file.archive, file.member});
        }
    }
    QApplication::restoreOverrideCursor();
    if (duplicates.isEmpty()) return;
    QString text = "The Following files Already Exists \r\n";
    for (const QString& path : duplicates) text += "\r\n" + path;
    messageBox(this, MessageIcon::Information, QString(), text);
}

void mdiMorvil::removeSelected() {
    if (running()) return;
    std::vector<int> rows;
    // Plain row numbers are collected first, because model indexes do not stay valid while rows
    // are removed. They come in selection order, not sorted.
    for (const QModelIndex& index : ListView1->selectionModel()->selectedRows()) rows.push_back(index.row());
    files_->removeFiles(std::move(rows));
}

void mdiMorvil::clearList() {
    if (!running()) files_->clear();
}

void mdiMorvil::chooseFiles() {
    if (running()) return;
    const QStringList paths = QFileDialog::getOpenFileNames(this, "Add Files", fileDialogFolder());
    if (paths.isEmpty()) return;
    rememberFileDialogFolder(paths.front());
    addFiles(paths);
}

// Serves as "Extract Data" and "Stop". Between the end of the run loop and the worker's finished
// signal, while the closing report is up, a click does nothing: the run is over but its objects
// still exist.
void mdiMorvil::onCommand1() {
    const bool transitFilter = chkTransitFilter->isChecked();
    if (running()) {
        if (run_->inProgress()) {
            // The filter box has no toggle handler, so a change made during a run reaches it only
            // here, before the question and whatever the answer.
            run_->setTransitFilter(transitFilter);
            confirmStop();
        }
        return;
    }
    if (files_->count() == 0) return;
    startRun(transitFilter);
}

void mdiMorvil::startRun(bool transitFilter) {
    if (extractionRunning.exchange(true)) {
        messageBox(this, MessageIcon::Information, QString(),
                   "An Extraction Started Earlier Is Still Running. Please Wait for Its Report.");
        return;
    }
    ExtractionOptions options;
    options.outputPath = workPath(Text1->text().toStdString()).string();
    options.logPath = workPath("morvil.log").string();
    options.e10bYear = Combo1->currentText().toStdString();
    options.cdotYear = Combo2->currentText().toStdString();
    options.cdotPrefix = Text2->text().toStdString();
    options.lacFromFolder = chkLAC->isChecked();
    options.transitFilter = transitFilter;
    options.ledgerFolder = workPath("extraction-ledger").string();
    options.skipExtracted = chkSkipExtracted->isChecked();
    if (std::string problem = optionsProblem(options); !problem.empty()) {
        extractionRunning.store(false);
        messageBox(this, MessageIcon::Critical, QString(), QString::fromStdString(problem));
        return;
    }
    try {
        ensureWorkFolder();
    } catch (const std::exception&) {
        // The run names the file it cannot create.
    }

    view_ = std::make_unique<RunView>(*this, worker_.bridge());
    run_ = std::make_unique<ExtractionRun>(options, *view_, programDecoderMemory());
    stopAsked_ = false;
    currentRow_ = -1;
    fileCount_ = files_->count();
    setCursor(Qt::BusyCursor);
    Command1->setText("Stop");
    runTime_->start();
    worker_.start(
        [run = run_.get(), files = files_->extractionFiles()] {
            run->run(files);
            extractionRunning.store(false);
        },
        [run = run_.get()] { run->requestStop(); });
}

void mdiMorvil::confirmStop() {
    if (run_->stopRequested()) return;
    // The run waits at its next stop point until the question is answered.
    worker_.bridge().hold();
    const ElapsedLabel::Paused waiting(runTime_);
    const auto answer =
        messageBox(this, MessageIcon::Question, QString(), "Do you Want to Terminate the Extraction ", true);
    if (answer == QMessageBox::Yes) {
        stopAsked_ = true;
        statusPanel2->setText(QStringLiteral("Stopping"));
        worker_.requestStop();
    }
    worker_.bridge().release();
}

// Status panel 1 counts the messages held for the run's end; its tooltip is the last.
void mdiMorvil::holdRunMessage(MessageIcon icon, const QString& title, const QString& text) {
    sayAtEnd(icon, title, text);
    const int held = waitingToBeSaid();
    statusPanel1->setText(held == 1 ? QStringLiteral("1 Message") : QStringLiteral("%1 Messages").arg(held));
    statusPanel1->setToolTip(text);
}

// The closing report, then in one box what the run said while it decoded the files.
void mdiMorvil::showRunReport(const QString& text) {
    const ElapsedLabel::Paused waiting(runTime_);
    messageBox(this, MessageIcon::Information, QString::fromLatin1(kOvenReportTitle), text);
    showHeldMessages();
}

void mdiMorvil::showHeldMessages() {
    statusPanel1->clear();
    statusPanel1->setToolTip(QString());
    showWhatTheRunSaidTogether();
}

// A stopped run says where it stopped; its bar stays where the file under way was.
void mdiMorvil::showIdleState() {
    unsetCursor();
    Command1->setText("Extract Data");
    if (stopAsked_)
        statusPanel2->setText(QStringLiteral("Stopped at file %1 of %2").arg(qMax(currentRow_ + 1, 1)).arg(fileCount_));
    else
        statusPanel2->clear();
}

void mdiMorvil::showFileProgress(int value) {
    if (!stopAsked_) pbr->setValue(value);
}

void mdiMorvil::onRunFinished() {
    runTime_->stop();
    run_.reset();
    view_.reset();
    showIdleState();
    // A run that failed has no report to show them after.
    showHeldMessages();
    emit runFinished();
}

void mdiMorvil::viewLog() {
    // The path must match the logPath set in startRun.
    if (!running()) showFileOrSayWhere(this, workPath("morvil.log").string(), QStringLiteral("The log file"));
}

}  // namespace tevra::ui
