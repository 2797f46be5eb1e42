/*
 * Builds the choices that this window adds to the shared task-list window, fills them on opening,
 * and turns them into the options of one run. Construction goes from the widgets to their
 * contents, and the period then selected is stored for other windows to open on. A click on the
 * run button reaches startRun through the base class, which takes a snapshot of the widgets and
 * hands it to the pipeline on the worker thread. The base class calls lockChoices around the run,
 * so the choices shown stay those the run was given.
 */
#include "cdrtables/window/mkcdr_window.h"

#include "cdrtables/window/chosen_period.h"

#include "platform/settings.h"
#include "platform/work_folder.h"
#include "session/db.h"
#include "session/session.h"
#include "ui/message_box.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

#include <exception>
#include <iterator>

namespace tevra::ui {

mdiMKCDR::mdiMKCDR(QWidget* parent) : mdiMKCDR(systemClock(), parent) {}

// The widgets must exist before Load, which writes into comDump and Text1.
mdiMKCDR::mdiMKCDR(const Clock& clock, QWidget* parent) : TaskListWindow("mdiMKCDR", "CDR Table Maker", parent) {
    buildChoices();
    resize(760, 410);
    Load(clock);
}

void mdiMKCDR::buildChoices() {
    lblAreaCodes = new QLabel("3 Digit Area Codes", this);
    Text1 = new QLineEdit(this);
    Text1->setObjectName("Text1");
    selectionLine()->addWidget(lblAreaCodes);
    selectionLine()->addWidget(Text1, 1);

    Check1 = new QCheckBox("Check All", this);
    Check1->setObjectName("Check1");
    Check1->setChecked(true);
    lblDump = new QLabel("Type of Calls to Dump", this);
    comDump = new QComboBox(this);
    comDump->setObjectName("comDump");
    chkFilterDump = new QCheckBox("Dump Filtered Only", this);
    chkFilterDump->setObjectName("chkFilterDump");
    // Inserting from index 0 pushes the base class's stretch and run button to the right: the
    // spacing takes 1, the dump choices 2 to 4, and the button ends at 6.
    int at = 0;
    bottomLine()->insertWidget(at++, Check1);
    bottomLine()->insertSpacing(at++, 12);
    bottomLine()->insertWidget(at++, lblDump);
    bottomLine()->insertWidget(at++, comDump);
    bottomLine()->insertWidget(at++, chkFilterDump);
    // clicked comes only from the user, so setting the box in code leaves the rows' ticks alone.
    connect(Check1, &QCheckBox::clicked, this, &mdiMKCDR::setAllTicked);
    // Tab follows the reading order: the top line left to right, the task list, then
    // the bottom line left to right ending on "Execute".
    QWidget* order[] = {findChild<QWidget*>("Combo1"),
                        findChild<QWidget*>("Combo2"),
                        Text1,
                        findChild<QWidget*>("LV"),
                        Check1,
                        comDump,
                        chkFilterDump,
                        findChild<QWidget*>("cmdGo")};
    for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
}

void mdiMKCDR::Load(const Clock& clock) {
    loadTasks(cdrTableTasks(), clock());
    // Stored by hand because the lists are connected only afterwards; connected earlier, they
    // would report a period while still half filled.
    rememberChosenPeriod(period());
    for (const char* list : {"Combo1", "Combo2"})
        connect(findChild<QComboBox*>(list), &QComboBox::currentTextChanged, this,
                [this] { rememberChosenPeriod(period()); });
    for (const std::string& item : dumpChoiceItems()) comDump->addItem(QString::fromStdString(item));
    comDump->setCurrentIndex(0);
    Text1->setText(kDefaultAreaCodes);
    // Nothing reaches the server before sign-in; the window keeps its default codes.
    if (!session().connected() || !session().connection().isOpen()) return;
    // A failed read is shown and then dropped, so the window still opens, with the default codes
    // set above.
    try {
        Text1->setText(QString::fromStdString(loadAreaCodes(session().connection())));
    } catch (const std::exception& failure) {
        messageBox(this, MessageIcon::Critical, QString(), failure.what());
    }
}

CdrTableOptions mdiMKCDR::runOptions() const {
    CdrTableOptions options;
    options.period = period();
    options.areaCodes = Text1->text().toStdString();
    readTicks(options.tasks);
    // A text that matches no dump choice counts as None.
    options.dump = dumpChoiceFromText(comDump->currentText().toStdString()).value_or(DumpChoice::None);
    options.dumpFilteredOnly = chkFilterDump->isChecked();
    options.workDir = workFolder().string();
    options.dumpDir = dumpFolderSetting();
    // The window shows the CUG report, or says where it is when nothing can show it.
    options.openWorkbook = true;
    return options;
}

void mdiMKCDR::startRun() { startPipeline<CdrTablePipeline>(runOptions()); }

void mdiMKCDR::lockChoices(bool locked) {
    TaskListWindow::lockChoices(locked);
    for (QWidget* choice : std::initializer_list<QWidget*>{Text1, Check1, comDump, chkFilterDump})
        choice->setEnabled(!locked);
}

}  // namespace tevra::ui
