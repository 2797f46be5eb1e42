#pragma once
// The filter update: replaces the whole content of cdrhome.filter ("General", the bill
// cycle of a directory number) or cdrhome.filter0 ("Special", the exchange of a
// directory number) from a fixed-width text file, after dumping the old content to a
// file in the work folder. Drives the "Filter Update" window and `tevra update-filter`.
//
// The new rows are gathered in a staging table with the target's key and renamed into
// place once they are all in, so a run that fails anywhere leaves the table as it was.

#include "core/run_view.h"
#include "session/session.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tevra {

enum class FilterType { General, Special };

inline constexpr const char* kSelectInputFile = "Please Select Input Data File";
inline constexpr const char* kFilterUpdateSuccess = "Update Success";
inline constexpr const char* kFilterSuccessLine = "* * * S U C C E S S * * *";
inline constexpr const char* kFilterFailureLine = "* * * F A I L U R E * * *";

// Its messages (showMessage) are boxes with the program's title; MessageIcon::None
// shows one without an icon.
class FilterUpdateView : public RunView {
public:
    // The progress box: emptied at the start, one line added per step.
    virtual void clearProgress() = 0;
    virtual void addProgressLine(const std::string& line) = 0;
};

// Far more lines than an operator's subscribers fill; the taken lines are held in
// memory until the work file is written, so a longer input (a stream that never ends)
// is not read on.
inline constexpr long long kMostFilterLines = 10000000;

struct FilterUpdateRequest {
    FilterType type = FilterType::General;
    std::string inputFile;
    // Where the work file and the dump of the old rows are written.
    std::filesystem::path workFolder;
    // The most lines of the input that are read.
    long long mostLines = kMostFilterLines;
};

// Runs the update on `home`, the connection to the server holding cdrhome. Completed
// ("Update Success") when the new rows are in place, else Failed with the message the
// view was shown.
RunOutcome updateFilter(DbConnection& home, const FilterUpdateRequest& request, FilterUpdateView& view);

// The work-file line of one input line (fields joined by ",", no line end), or nothing
// when the layout does not take the line. General: exchange in positions 19 to 24,
// number in 25 to 32, cycle in 34, taken unless it begins with "U" and only with cycle
// "B" or "C". Special: exchange in 1 to 6, number in 7 to 16, taken when the number
// without its blanks begins with "2". Exchange and number lose their outer blanks.
std::optional<std::string> filterWorkLine(std::string_view line, FilterType type);

}  // namespace tevra
