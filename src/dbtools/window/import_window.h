#pragma once
// mdiITF "Import Text File": a comma-separated text file of the workstation into the
// ticked columns of a table, in the order of the field list, with one LOAD DATA LOCAL
// INFILE statement. The import runs on a worker thread with a connection of its own.

#include "dbtools/import_text.h"
#include "schema/raw_imports.h"
#include "ui/run_window.h"
#include "ui/worker_run.h"

#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class QLineEdit;
class QPushButton;

namespace tevra::ui {

class FieldListBox;
class RunProgress;
class TableChooser;

class mdiITF : public RunWindow {
    Q_OBJECT
public:
    explicit mdiITF(QWidget* parent = nullptr);

    void InitITF();
    // ">>": the file-open dialog; after a cancel the box gets the last file chosen here.
    void Browse();
    // Starts the import; refuses an empty path or no ticked field.
    void Import();

    // The dialog behind ">>"; it returns the empty text on cancel. Kept for the tests: a
    // file dialog of the desktop cannot be answered from a test.
    void setFileChooser(std::function<QString()> chooser) { chooseFile_ = std::move(chooser); }

private:
    void importFinished();
    void startImport(const TextImport& import);
    QString importAgainQuestion(const ImportedFile& earlier) const;

    FieldListBox* fields_;
    TableChooser* chooser_;
    QLineEdit* Text1_;
    QPushButton* Command1_;
    QPushButton* Command4_;
    std::function<QString()> chooseFile_;
    QString lastChosen_;
    // What the worker leaves for the window; read after the run has ended.
    ImportResult result_;
    // Between Stop and the move of the rows into raw.raw.
    struct MoveGuard {
        std::mutex mutex;
        bool stopped = false;
        bool moving = false;
    };
    RunProgress* progress_;
    TextImport import_;
    WorkerRun run_{this};
};

}  // namespace tevra::ui
