#include "cdrtables/window/chosen_period.h"

namespace tevra::ui {

namespace {

// Read and written on the window thread only.
std::optional<PeriodSelection>& lastChosen() {
    static std::optional<PeriodSelection> chosen;
    return chosen;
}

}  // namespace

void rememberChosenPeriod(const PeriodSelection& period) { lastChosen() = period; }

std::optional<PeriodSelection> chosenPeriod() { return lastChosen(); }

}  // namespace tevra::ui
