#pragma once
// The "Select CDR" window: the month tables of database cdr with their tick boxes, the
// exchange and its area code, the directory number, All Calls or STD Only, and the
// report file. "Get CDR" writes the listing on a worker thread with a connection of its
// own, so that a large month does not freeze the window, and then opens the report in
// the desktop's viewer.

#include "cdrtables/cdr_listing.h"
#include "ui/run_window.h"
#include "ui/worker_run.h"

#include <memory>
#include <vector>

class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeWidget;

namespace tevra::ui {

class RunProgress;

class mdiCDRSEL : public RunWindow {
    Q_OBJECT
public:
    explicit mdiCDRSEL(QWidget* parent = nullptr);
    ~mdiCDRSEL() override;

private:
    void buildControls();
    void Load();
    void onExchangeChosen(int index);
    void onNumberChanged(const QString& text);
    void onGetCdr();
    CdrListingRequest request() const;
    void showOutcome(const ListingResult& result);

    QTreeWidget* ListView1;
    QComboBox* Combo1;
    QLineEdit* Text3;
    QLineEdit* Text1;
    QLineEdit* Text2;
    QRadioButton* Option1;
    QRadioButton* Option2;
    QPushButton* Command1;
    RunProgress* progress_;

    // The split of the selected exchange entry.
    ExchangeEntry exchange_;
    std::vector<MonthTable> months_;  // the rows of ListView1
    std::shared_ptr<ListingResult> result_;
    // Last: it goes first, waiting for a listing that still uses the members above.
    WorkerRun worker_{this};
};

}  // namespace tevra::ui
