#pragma once
// The ordered, tickable list of processing tasks of a pipeline window, numbered from 1.

#include <string>
#include <vector>

namespace tevra {

// A row's status; its text appears only where the row is shown (taskStatusCaption).
enum class TaskStatus { Pending, Executing, Completed, Skipped };
inline constexpr TaskStatus kStatusPending = TaskStatus::Pending;
inline constexpr TaskStatus kStatusExecuting = TaskStatus::Executing;
inline constexpr TaskStatus kStatusCompleted = TaskStatus::Completed;
inline constexpr TaskStatus kStatusSkipped = TaskStatus::Skipped;

// "Pending", "Executing", "Completed", "Skipped": the Status column.
const char* taskStatusCaption(TaskStatus status);

struct TaskRow {
    bool ticked = true;
    std::string caption;
    TaskStatus status = kStatusPending;
    std::string startTime;  // time of day "HH:mm:ss" when the task began or was skipped
    std::string duration;   // formatDuration of the run time, "0" when skipped
};

class TaskList {
public:
    TaskList() = default;
    explicit TaskList(std::vector<TaskRow> rows) : rows_(std::move(rows)) {}

    int size() const { return static_cast<int>(rows_.size()); }
    // Rows by their 1-based number; throws std::out_of_range for any other number.
    TaskRow& row(int number) { return rows_.at(static_cast<std::size_t>(number - 1)); }
    const TaskRow& row(int number) const { return rows_.at(static_cast<std::size_t>(number - 1)); }

    // "Check All": every row ticked or unticked.
    void setAllTicked(bool ticked);
    // The state at the start of a run: "Pending", no start time, no duration.
    void resetStatus();

private:
    std::vector<TaskRow> rows_;
};

// The eleven rows of the CDR Table Maker as the window loads them: all ticked but
// row 9 ("Apply Filter") and row 11 ("Clearing Raw Table").
TaskList cdrTableTasks();

// The CDR Table Maker's row numbers.
namespace cdr_rows {
inline constexpr int kLevel1 = 1, kLevel2 = 2, kLevel3 = 3, kLaunch = 4, kIndex = 5, kBusinessGroup = 6, kCentrex = 7,
                     kCugReport = 8, kFilter = 9, kDump = 10, kRawClear = 11;
}

}  // namespace tevra
