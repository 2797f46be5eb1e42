#include "cdrtables/window/spl_window.h"

#include "platform/work_folder.h"

#include <QHBoxLayout>

namespace tevra::ui {

mdiSPL::mdiSPL(QWidget* parent) : mdiSPL(systemClock(), parent) {}

mdiSPL::mdiSPL(const Clock& clock, QWidget* parent) : TaskListWindow("mdiSPL", "Special Services Reporter", parent) {
    selectionLine()->addStretch(1);
    setFixedSize(620, 300);
    loadTasks(specialServicesTasks(), clock());
}

void mdiSPL::startRun() {
    SpecialServicesOptions options;
    options.period = period();
    readTicks(options.tasks);
    options.workDir = workFolder().string();
    startPipeline<SpecialServicesPipeline>(options);
}

}  // namespace tevra::ui
