#include "cdrtables/task_list.h"

#include <cstddef>

namespace tevra {

const char* taskStatusCaption(TaskStatus status) {
    // In the order of TaskStatus.
    constexpr const char* kCaptions[] = {"Pending", "Executing", "Completed", "Skipped"};
    return kCaptions[static_cast<std::size_t>(status)];
}

void TaskList::setAllTicked(bool ticked) {
    for (TaskRow& row : rows_) row.ticked = ticked;
}

// The ticks stay as they are, so the same choice of steps can be run again.
void TaskList::resetStatus() {
    for (TaskRow& row : rows_) {
        row.status = kStatusPending;
        row.startTime.clear();
        row.duration.clear();
    }
}

// The captions must keep the order of the cdr_rows numbers. Filtering and raw table clearing start
// unticked and so have to be asked for.
TaskList cdrTableTasks() {
    const char* captions[] = {"Exchange Identification Level(1/3)",
                              "Exchange Identification Level(2/3)",
                              "Exchange Identification Level(3/3)",
                              "Launching CDR Table",
                              "Indexing CDR Table",
                              "Business Group Record Marking",
                              "Centrex Group Record Marking",
                              "CUG Report",
                              "Apply Filter",
                              "Dumping Data to /dump folder",
                              "Clearing Raw Table"};
    std::vector<TaskRow> rows;
    for (const char* caption : captions) rows.push_back(TaskRow{true, caption, kStatusPending, {}, {}});
    TaskList list(std::move(rows));
    list.row(cdr_rows::kFilter).ticked = false;
    list.row(cdr_rows::kRawClear).ticked = false;
    return list;
}

}  // namespace tevra
