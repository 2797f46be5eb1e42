#pragma once
// The "Filter Update" window: the filter file, the filter type ("General" or
// "Special"), the progress lines and "Update". The update runs on a worker thread with
// a connection of its own, so the progress lines show while it runs.

#include "refdata/filter_update.h"
#include "ui/tool_window.h"
#include "ui/worker_run.h"

#include <memory>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace tevra::ui {

class mdiUpFil : public ToolWindow {
    Q_OBJECT
public:
    explicit mdiUpFil(QWidget* parent = nullptr);
    ~mdiUpFil() override;

    bool unloadWindow() override { return run_.unloadWhenDone(); }
    bool takeBack() override { return run_.keepWhenDone(); }
    bool running() const { return run_.running(); }

signals:
    void runFinished();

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
