#pragma once
// The "System DB Check" window: the list of every check of the system databases, their
// tables and columns, "Check" and "Repair". A face over SystemTablesCheck; its short
// statements run on the session connection.

#include "refdata/system_tables_check.h"
#include "ui/tool_window.h"

#include <memory>

class QPushButton;
class QTreeWidget;

namespace tevra::ui {

class mdiChkDB : public ToolWindow {
    Q_OBJECT
public:
    explicit mdiChkDB(QWidget* parent = nullptr);
    ~mdiChkDB() override;

private:
    class CheckView;

    void addRow(const CheckRow& row);

    QTreeWidget* lvChk;
    QPushButton* Command2;
    QPushButton* Command1;
    std::unique_ptr<CheckView> view_;
    std::unique_ptr<SystemTablesCheck> check_;
};

}  // namespace tevra::ui
