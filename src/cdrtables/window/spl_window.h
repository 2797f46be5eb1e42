#pragma once
// The "Special Services Reporter" window: the month and the year, the three task rows
// and "Execute"/"Stop". The run is the special services pipeline of
// `tevra special-services`, on the task-list window's worker.

#include "cdrtables/special_services.h"
#include "cdrtables/window/task_list_window.h"

namespace tevra::ui {

class mdiSPL : public TaskListWindow {
    Q_OBJECT
public:
    // `clock` gives the date the window opens on (the month before it is selected).
    explicit mdiSPL(QWidget* parent = nullptr);
    explicit mdiSPL(const Clock& clock, QWidget* parent = nullptr);

private:
    void startRun() override;
};

}  // namespace tevra::ui
