/*
 * Maps a dump choice to its list text and back, with the item vector as the single source of the
 * wording. The reverse lookup runs each selectable choice through the forward one, so both
 * directions agree.
 */
#include "cdrtables/dump_choice.h"

namespace tevra {

const std::vector<std::string>& dumpChoiceItems() {
    static const std::vector<std::string> items{"STD Calls Only", "STD and '9' Level Calls", "All Calls"};
    return items;
}

std::string dumpChoiceText(DumpChoice choice) {
    switch (choice) {
    case DumpChoice::StdCallsOnly:
        return dumpChoiceItems()[0];
    case DumpChoice::StdAndNineLevel:
        return dumpChoiceItems()[1];
    case DumpChoice::AllCalls:
        return dumpChoiceItems()[2];
    // Leaves the switch for the empty text below.
    case DumpChoice::None:
        break;
    }
    return {};
}

std::optional<DumpChoice> dumpChoiceFromText(std::string_view text) {
    for (DumpChoice choice : {DumpChoice::StdCallsOnly, DumpChoice::StdAndNineLevel, DumpChoice::AllCalls}) {
        if (dumpChoiceText(choice) == text) return choice;
    }
    return std::nullopt;
}

}  // namespace tevra
