#include "sample/number_plan.h"

#include <array>
#include <map>
#include <stdexcept>
#include <vector>

namespace tevra::sample {

namespace {

constexpr std::array<Exchange, 6> kExchanges{{
    {"CTLA", "452"},
    {"CTLB", "452"},
    {"CTLC", "452"},
    {"NGPE", "452"},
    {"WRDA", "451"},
    {"KTLA", "4221"},
}};

constexpr std::array<LevelCode, 7> kLevelCodes{{
    {"452123", "CTLA"},
    {"452200", "CTLA"},
    {"4521234", "CTLB"},
    {"45212345", "CTLC"},
    {"452555", "NGPE"},
    {"451600", "WRDA"},
    {"422155", "KTLA"},
}};

// The filter files carry local numbers, which begin with 2, and the filter update puts
// the exchange's area code before them. 4522000199 would be CTLA by its prefix; the
// special filter gives it to NGPE.
constexpr std::array<FilterNumber, 1> kSpecialFilter{{
    {"NGPE", "4522000199"},
}};

constexpr std::array<CycleNumber, 4> kBillCycle{{
    {"CTLA", "4522000100", 'M'},
    {"CTLA", "4522000101", 'B'},
    {"CTLA", "4522000102", 'M'},
    {"CTLA", "4522000103", 'B'},
}};

constexpr std::array<CugMember, 13> kCugMembers{{
    {"BG", "BG0101", "CTLA", "4521239001", 'O', Membership::WholeMonth, 0},
    {"BG", "BG0101", "CTLA", "4521239002", 'O', Membership::WholeMonth, 0},
    {"BG", "BG0101", "CTLB", "4521234901", 'O', Membership::WholeMonth, 0},
    {"BG", "BG0101", "CTLA", "4521239003", 'N', Membership::WholeMonth, 0},
    {"BG", "BG0102", "CTLA", "4521239011", 'O', Membership::JoinsOnDay, 10},
    {"BG", "BG0102", "CTLA", "4521239012", 'O', Membership::LeavesOnDay, 20},
    {"BG", "BG0102", "CTLA", "4521239013", 'O', Membership::NoRemovalDate, 5},
    {"CX", "CX0201", "CTLA", "4521239001", 'O', Membership::WholeMonth, 0},
    {"CX", "CX0201", "CTLA", "4521239002", 'O', Membership::WholeMonth, 0},
    {"CX", "CX0201", "CTLA", "4521239021", 'N', Membership::WholeMonth, 0},
    {"CX", "CX0201", "CTLB", "4521234921", 'O', Membership::WholeMonth, 0},
    {"CX", "CX0202", "CTLA", "4521239031", 'N', Membership::JoinsOnDay, 15},
    {"CX", "CX0202", "CTLA", "4521239032", 'N', Membership::LeavesOnDay, 12},
}};

// `count` numbers: `prefix` followed by `first`, `first` + 1, ... in `digits` digits.
void addNumbers(std::vector<std::string>& out, std::string_view prefix, int first, int count, int digits) {
    for (int i = 0; i < count; ++i) {
        std::string number = std::to_string(first + i);
        out.push_back(std::string(prefix) + std::string(static_cast<std::size_t>(digits) - number.size(), '0') +
                      number);
    }
}

std::map<std::string, std::vector<std::string>, std::less<>> buildSubscribers() {
    std::map<std::string, std::vector<std::string>, std::less<>> plan;
    std::vector<std::string>& ewsd = plan["EWSD"];
    addNumbers(ewsd, "4521230", 100, 20, 3);  // CTLA, by its 6-digit code
    addNumbers(ewsd, "4521234", 100, 10, 3);  // CTLB, by its 7-digit code
    addNumbers(ewsd, "45212345", 10, 5, 2);   // CTLC, by its 8-digit code
    addNumbers(ewsd, "45220001", 0, 5, 2);    // CTLA, local numbers of the bill-cycle filter
    ewsd.push_back("4522000199");             // NGPE, by the special filter
    ewsd.push_back("4529990001");             // matches no code: stays unidentified
    addNumbers(plan["OCB"], "4516000", 100, 30, 3);
    addNumbers(plan["AXE"], "4525550", 100, 30, 3);
    std::vector<std::string>& fiveEss = plan["5ESS"];
    addNumbers(fiveEss, "4516000", 200, 15, 3);
    addNumbers(fiveEss, "4521234", 200, 15, 3);
    addNumbers(plan["CDOT"], "550", 100, 30, 3);
    plan["CDOT38"] = plan["CDOT"];
    addNumbers(plan["E10B"], "4221550", 200, 30, 3);
    return plan;
}

}  // namespace

std::span<const Exchange> sampleExchanges() { return kExchanges; }

std::span<const LevelCode> sampleLevelCodes() { return kLevelCodes; }

std::span<const FilterNumber> specialFilterNumbers() { return kSpecialFilter; }

std::span<const CycleNumber> billCycleNumbers() { return kBillCycle; }

std::span<const CugMember> cugMembers() { return kCugMembers; }

std::span<const std::string> familySubscribers(std::string_view family) {
    static const auto plan = buildSubscribers();
    auto found = plan.find(family);
    if (found == plan.end()) throw std::invalid_argument("no sample subscribers for the family " + std::string(family));
    return found->second;
}

}  // namespace tevra::sample
