#pragma once
// "Empty Table", "Drop Database" and "Drop Table" from the menu, the toolbar and the
// explorer's context menu, and frmDBOP, the window that asks first: it names the
// object and tells how many records or tables it holds. What it names is what "Yes"
// empties or drops, whatever the explorer has chosen since.

#include "dbtools/database_objects.h"

#include <QDialog>

class QLabel;
class QPushButton;

namespace tevra::ui {

class WindowHost;

class frmDBOP : public QDialog {
    Q_OBJECT
public:
    frmDBOP(WindowHost& host, QWidget* parent);

    // Takes over the confirmation's title, labels and object.
    void Prepare(const Confirmation& confirmation);
    // "Yes": runs the statement, reloads the explorer's lists, forgets a dropped
    // object; a failure is shown. The window is hidden in every case.
    void Confirm();
    // "No": hides the window; nothing is run.
    void Decline();

protected:
    void changeEvent(QEvent* event) override;

private:
    // Label `number` (1 to 5) of the five lines the window shows.
    QLabel* caption(int number) const { return captions_.at(static_cast<std::size_t>(number - 1)); }
    void colourCaptions();

    WindowHost& host_;
    Confirmation confirmation_;
    std::vector<QLabel*> captions_;
    QPushButton* cmdGo_;
    QPushButton* cmdNo_;
};

// The command of code 1 (empty table), 2 (drop database) or 3 (drop table) on the
// session's current database and table: reads the count and shows frmDBOP without
// blocking. A count that cannot be read is shown as a failure instead. `owner` holds
// the one frmDBOP, made at the first use.
void EmptyOrDrop(int code, WindowHost& host, QWidget* owner);
// The frmDBOP that `owner` holds, or nullptr before the first use.
frmDBOP* confirmationWindow(QWidget* owner);

// "Drop Database" follows the current database, "Empty Table" and "Drop Table" (and
// the context menu's entries) the current table; with no database neither.
void UpdateEmptyDropCommands(WindowHost& host);

}  // namespace tevra::ui
