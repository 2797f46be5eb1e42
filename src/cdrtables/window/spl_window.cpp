#include "cdrtables/window/spl_window.h"

#include "platform/work_folder.h"

#include <QHBoxLayout>

#include <algorithm>

namespace tevra::ui {

mdiSPL::mdiSPL(QWidget* parent) : mdiSPL(systemClock(), parent) {}

mdiSPL::mdiSPL(const Clock& clock, QWidget* parent) : TaskListWindow("mdiSPL", "Special Services Reporter", parent) {
    selectionLine()->addStretch(1);
    loadTasks(specialServicesTasks(), clock());
    // Not resizable, and as wide as its task captions need at the interface font.
    setFixedSize(std::max(620, minimumSizeHint().width()), 300);
}

void mdiSPL::startRun() {
    SpecialServicesOptions options;
    options.period = period();
    readTicks(options.tasks);
    options.workDir = workFolder().string();
    startPipeline<SpecialServicesPipeline>(options);
}

}  // namespace tevra::ui
