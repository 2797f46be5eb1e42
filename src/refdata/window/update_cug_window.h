#pragma once
// The "Update CUG Data" window: the CUG server's host, user and password, the CDR
// month, "Keep a Copy of Existing Table", "Allow an Empty Table" and "Update". The update runs on a worker
// thread with a connection of its own, so the window repaints and its progress bar
// moves while the members are copied.

#include "refdata/cug_update.h"
#include "ui/run_window.h"

#include <QDate>

#include <memory>

class QCheckBox;
class QDateEdit;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace tevra::ui {

class TlsOptionsButton;
class RunProgress;

class mdiUpdateCUG : public RunWindow {
    Q_OBJECT
public:
    // `today` is the month the picker opens on.
    explicit mdiUpdateCUG(QWidget* parent = nullptr);
    explicit mdiUpdateCUG(const QDate& today, QWidget* parent = nullptr);
    ~mdiUpdateCUG() override;

private:
    class RunView;

    QWidget* buildLoginFrame();
    void onUpdate();
    CugUpdateRequest request() const;
    // The question before an update: the month it builds and what becomes of the table.
    QString confirmation(const CugUpdateRequest& chosen) const;

    QLineEdit* txtHost;
    QLineEdit* txtUser;
    QLineEdit* txtPwd;
    QDateEdit* dtp1;
    QProgressBar* ProgressBar1;
    // The CUG server's TLS choice, remembered with its host and user.
    TlsOptionsButton* cmdOptions;
    RunProgress* progress_;
    QCheckBox* chkKeep;
    QCheckBox* chkEmpty;
    QPushButton* Command1;
    std::unique_ptr<RunView> view_;
    // How the last update ended; written by the worker, read once it has ended.
    RunOutcome::Kind ended_ = RunOutcome::Failed;
    // Last, so that it goes first: the worker is waited for before the rest goes.
    WorkerRun run_{this};
};

}  // namespace tevra::ui
