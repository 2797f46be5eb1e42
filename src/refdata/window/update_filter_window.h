#pragma once
// The "Filter Update" window: the filter file, the filter type ("General" or
// "Special"), the progress lines and "Update". The update runs on a worker thread with
// a connection of its own, so the progress lines show while it runs.

#include "refdata/filter_update.h"
#include "ui/run_window.h"

#include <memory>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace tevra::ui {

class mdiUpFil : public RunWindow {
    Q_OBJECT
public:
    explicit mdiUpFil(QWidget* parent = nullptr);
    ~mdiUpFil() override;

private:
    class RunView;

    void onBrowse();
    void onUpdate();

    QLineEdit* Text1;
    QPushButton* Command1;
    QComboBox* Combo1;
    QPlainTextEdit* txtMsg;
    QPushButton* Command2;
    std::unique_ptr<RunView> view_;
    // Last, so that it goes first: the worker is waited for before the rest goes.
    WorkerRun run_{this};
};

}  // namespace tevra::ui
