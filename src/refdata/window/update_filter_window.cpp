/*
 * Lets the user pick a filter file and a filter type and runs updateFilter on them on a worker
 * thread. onUpdate turns the controls into a FilterUpdateRequest on the window's thread, and the
 * worker gets its own copy, so it reads no widget. What the update reports comes back through
 * RunView: progress lines are posted to txtMsg during the run, messages are held until the
 * finished handler shows them. One run goes at a time, with the "Update" button disabled from its
 * start to its finished signal.
 */
#include "refdata/window/update_filter_window.h"

#include "platform/work_folder.h"
#include "session/session.h"
#include "ui/file_dialog_folder.h"
#include "ui/message_box.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace tevra::ui {

namespace {

// The values are positions in Combo1, so they must follow the order in which the constructor adds
// "General" and "Special"; a changed order there would run the update with the other type.
enum FilterItem { GeneralItem = 0, SpecialItem = 1 };

}  // namespace

// The update's face on the worker thread: each progress line is posted to the box; a
// message waits for the end of the run, and "Update" is usable again while it is read.
class mdiUpFil::RunView : public FilterUpdateView {
public:
    RunView(mdiUpFil& window, UiThreadBridge& bridge) : window_(window), bridge_(bridge) {}
    void clearProgress() override {
        bridge_.post([box = window_.txtMsg] { box->clear(); });
    }
    void addProgressLine(const std::string& line) override {
        // The line is converted before the post, so the posted call owns its text and does not
        // depend on the caller's string still existing when the window's thread gets to it.
        bridge_.post([box = window_.txtMsg, text = QString::fromStdString(line)] { box->appendPlainText(text); });
    }
    void showMessage(MessageIcon icon, const std::string& title, const std::string& text) override {
        window_.sayAtEndFromRun(icon, title, text);
    }

private:
    mdiUpFil& window_;
    UiThreadBridge& bridge_;
};

mdiUpFil::mdiUpFil(QWidget* parent) : RunWindow(QStringLiteral("mdiUpFil"), QStringLiteral("Filter Update"), parent) {
    holdRun(run_);
    auto* form = new QFormLayout;
    auto* fileLine = new QHBoxLayout;
    Text1 = new QLineEdit(this);
    Text1->setObjectName("Text1");
    Command1 = new QPushButton(">>", this);
    Command1->setObjectName("Command1");
    fileLine->addWidget(Text1, 1);
    fileLine->addWidget(Command1);
    form->addRow("Filter File", fileLine);
    Combo1 = new QComboBox(this);
    Combo1->setObjectName("Combo1");
    Combo1->addItems({"General", "Special"});
    Combo1->setCurrentIndex(GeneralItem);
    form->addRow("Filter Type", Combo1);
    body()->addLayout(form);

    body()->addWidget(new QLabel("Progress", this));
    txtMsg = new QPlainTextEdit(this);
    txtMsg->setObjectName("txtMsg");
    txtMsg->setReadOnly(true);
    txtMsg->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QPalette grey = txtMsg->palette();
    grey.setColor(QPalette::Base, grey.color(QPalette::Window));
    txtMsg->setPalette(grey);
    body()->addWidget(txtMsg, 1);

    auto* buttons = new QHBoxLayout;
    Command2 = new QPushButton("Update", this);
    Command2->setObjectName("Command2");
    Command2->setDefault(true);
    Command2->setMinimumWidth(110);
    buttons->addStretch(1);
    buttons->addWidget(Command2);
    body()->addLayout(buttons);

    view_ = std::make_unique<RunView>(*this, run_.bridge());
    connect(Command1, &QPushButton::clicked, this, &mdiUpFil::onBrowse);
    connect(Command2, &QPushButton::clicked, this, &mdiUpFil::onUpdate);
    connect(&run_, &WorkerRun::finished, this, [this] {
        Command2->setEnabled(true);
        showWhatTheRunSaid();
        emit runFinished();
    });
    resize(560, 420);
}

// Defined here because the unique_ptr in view_ needs the complete RunView to delete it, and the
// header only declares that class.
mdiUpFil::~mdiUpFil() = default;

// A cancelled dialog leaves the box as it was.
void mdiUpFil::onBrowse() {
    // The file in the box, else the folder of the last file chosen (or the work folder).
    const QString start = Text1->text().isEmpty() ? fileDialogFolder() : Text1->text();
    const QString chosen = QFileDialog::getOpenFileName(this, "Filter File", start);
    if (chosen.isEmpty()) return;
    rememberFileDialogFolder(chosen);
    Text1->setText(chosen);
}

void mdiUpFil::onUpdate() {
    if (run_.running()) return;
    if (Text1->text().isEmpty()) {
        messageBox(this, MessageIcon::Critical, QString(), QString::fromLatin1(kSelectInputFile));
        return;
    }
    FilterUpdateRequest request;
    // Any index other than SpecialItem gives General, also -1, which a combo box without a
    // selection returns.
    request.type = Combo1->currentIndex() == SpecialItem ? FilterType::Special : FilterType::General;
    request.inputFile = workPath(Text1->text().toStdString()).string();
    try {
        // Done before the button is disabled and the run started: a failure here returns without a
        // finished signal, which is what enables "Update" again.
        request.workFolder = ensureWorkFolder();
    } catch (const std::exception& e) {
        messageBox(this, MessageIcon::None, QString(), QString::fromStdString(e.what()));
        return;
    }
    // Each run starts on an empty box, also one that fails before the update speaks.
    txtMsg->clear();
    Command2->setEnabled(false);
    // The request is captured by value because onUpdate returns while the run still goes on.
    run_.startOnConnection(
        session().signIn(), [this, request](DbConnection& home) { updateFilter(home, request, *view_); },
        [this](const DbException& e) {
            // The message waits for the end of the run, while the failure line below is posted at
            // once, so the box already ends with that line when the message is read.
            view_->showMessage(MessageIcon::None, "", e.what());
            view_->addProgressLine(kFilterFailureLine);
        });
}

}  // namespace tevra::ui
