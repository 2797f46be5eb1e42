#pragma once
// The month and year last chosen in the CDR Table Maker, while the program runs: the
// Month Audit opens on it, so that the month just built is the month audited.

#include "cdrtables/period_selection.h"

#include <optional>

namespace tevra::ui {

void rememberChosenPeriod(const PeriodSelection& period);
// Nothing until the CDR Table Maker has been opened.
std::optional<PeriodSelection> chosenPeriod();

}  // namespace tevra::ui
