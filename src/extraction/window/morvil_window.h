#pragma once
// The "Morvil Oven" window: the list of CDR files to extract, the run options, and
// "Extract Data"/"Stop". The run itself is the extraction run of the `tevra extract`
// command, carried out on a worker thread so that the window keeps painting and sees
// "Stop"; the run waits for the window while it asks whether to stop. What the run says
// while it decodes the files waits for the run's end and is shown then, in one box after
// the report, so that no box holds up the files.

#include "extraction/extraction_run.h"
#include "ui/run_window.h"

#include <QStringList>

#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStatusBar;

namespace tevra::ui {

class ElapsedLabel;
class FileListModel;
class FileListView;

class mdiMorvil : public RunWindow {
    Q_OBJECT
public:
    explicit mdiMorvil(QWidget* parent = nullptr);
    ~mdiMorvil() override;

    // The drop handling, also used by "Add Files...": adds each path not yet listed.
    void addFiles(const QStringList& paths);

private:
    class RunView;

    void buildControls();
    QWidget* buildFileList();
    QWidget* buildOptions();
    QWidget* buildButtons();
    void fillYearLists();

    void removeSelected();
    void clearList();
    void chooseFiles();
    void onCommand1();
    void startRun(bool transitFilter);
    void confirmStop();
    void viewLog();
    void onRunFinished();
    void showIdleState();
    // The bar of the file under way; it stands still once Stop was answered Yes.
    void showFileProgress(int value);
    void holdRunMessage(tevra::MessageIcon icon, const QString& title, const QString& text);
    void showRunReport(const QString& text);
    void showHeldMessages();

    FileListModel* files_;
    FileListView* ListView1;
    QProgressBar* pbr;
    QGroupBox* Frame1;
    QLabel* Label1;
    QLineEdit* Text1;
    QLabel* Label2;
    QLineEdit* Text2;
    QCheckBox* chkLAC;
    QGroupBox* Frame2;
    QLabel* Label3;
    QComboBox* Combo1;
    QLabel* Label4;
    QComboBox* Combo2;
    QCheckBox* chkTransitFilter;
    QCheckBox* chkSkipExtracted;  // skip files the extraction ledger knows
    QPushButton* cmdAdd;
    QPushButton* Command1;
    QPushButton* Command3;
    QStatusBar* StatusBar1;
    QLabel* statusPanel1;
    QLabel* statusPanel2;

    std::unique_ptr<RunView> view_;
    std::unique_ptr<tevra::ExtractionRun> run_;
    // Where a stopped run stopped: the row of the file under way, of how many.
    ElapsedLabel* runTime_;
    bool stopAsked_ = false;
    int currentRow_ = -1;
    int fileCount_ = 0;
    // Last: it goes first, waiting for a run that still uses the members above.
    WorkerRun worker_{this};
};

}  // namespace tevra::ui
