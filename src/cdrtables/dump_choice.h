#pragma once
// The "Type of Calls to Dump" list of the CDR Table Maker.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tevra {

// None: no item selected, so no dump statement is sent.
enum class DumpChoice { None, StdCallsOnly, StdAndNineLevel, AllCalls };

// "STD Calls Only", "STD and '9' Level Calls", "All Calls", in list order.
const std::vector<std::string>& dumpChoiceItems();
std::string dumpChoiceText(DumpChoice choice);
// The choice of a list item's text; nothing for a text that is no item.
std::optional<DumpChoice> dumpChoiceFromText(std::string_view text);

}  // namespace tevra
