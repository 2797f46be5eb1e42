#pragma once
// The "CDR Table Maker" window: the month, the year and the area codes, the eleven
// task rows with their tick boxes, the dump choices and "Execute"/"Stop". The run is
// the CDR table pipeline of `tevra make-cdr`, on the task-list window's worker.

#include "cdrtables/cdr_table_pipeline.h"
#include "cdrtables/window/task_list_window.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace tevra::ui {

class mdiMKCDR : public TaskListWindow {
    Q_OBJECT
public:
    // `clock` gives the date the window opens on (the month before it is selected).
    explicit mdiMKCDR(QWidget* parent = nullptr);
    explicit mdiMKCDR(const Clock& clock, QWidget* parent = nullptr);

private:
    void buildChoices();
    void Load(const Clock& clock);
    void startRun() override;
    CdrTableOptions runOptions() const;
    void lockChoices(bool locked) override;

    QLabel* lblAreaCodes;
    QLineEdit* Text1;
    QCheckBox* Check1;
    QLabel* lblDump;
    QComboBox* comDump;
    QCheckBox* chkFilterDump;
};

}  // namespace tevra::ui
