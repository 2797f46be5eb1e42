#pragma once
// mdiET "Export Data": chosen columns of a table into a text file, in fixed-width
// columns or as CSV. The export runs on a worker thread with a connection of its own;
// the progress bar moves, and "X" during an export asks whether to stop it.

#include "dbtools/data_export.h"
#include "ui/run_window.h"
#include "ui/worker_run.h"

#include <atomic>

class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace tevra::ui {

class RunProgress;

class FieldListBox;
class TableChooser;

class mdiET : public RunWindow {
    Q_OBJECT
public:
    explicit mdiET(QWidget* parent = nullptr);
    ~mdiET() override;

    // The current database and table, their fields all ticked.
    void InitET();
    // Starts the export of the ticked fields; refuses an empty path or no field.
    void Export();

    // During an export "X" asks "Do you want to terminated Export"; Yes stops it after
    // the record being written, and the final message still comes.
    bool canHide() const override;

private:
    void exportFinished();

    FieldListBox* fields_;
    TableChooser* chooser_;
    QLineEdit* Text1_;
    QRadioButton* Option1_;
    QRadioButton* Option2_;
    QRadioButton* Option3_;
    QPushButton* Command4_;
    QProgressBar* ProgressBar1_;
    RunProgress* progress_;
    // What the worker leaves for the window, a failure as Failed with its text; read
    // after the run has ended.
    ExportResult result_;
    // Set when the window goes during an export (the program closes): the export then
    // stops with nobody left to tell that its file is short.
    std::atomic<bool> windowGone_{false};
    WorkerRun run_{this};
};

}  // namespace tevra::ui
