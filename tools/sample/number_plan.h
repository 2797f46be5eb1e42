#pragma once
// The numbering of the sample month: exchanges and their area codes, the prefixes that
// identify them, the special and bill-cycle filters, the closed user groups, and the
// subscribers whose calls each family's files carry. The CDR files and the reference
// data are both written from this plan, so the month's pipeline identifies the calls.

#include <span>
#include <string>
#include <string_view>

namespace tevra::sample {

struct Exchange {
    std::string_view exg;
    std::string_view lac;
};

struct LevelCode {
    std::string_view code;
    std::string_view exg;
};

struct FilterNumber {
    std::string_view exg;
    std::string_view dn;
};

struct CycleNumber {
    std::string_view exg;
    std::string_view dn;
    char cycle;  // 'M' monthly, 'B' bimonthly
};

enum class Membership { WholeMonth, JoinsOnDay, LeavesOnDay, NoRemovalDate };

struct CugMember {
    std::string_view type;  // "BG" or "CX"
    std::string_view id;
    std::string_view exg;
    std::string_view member;
    char category;
    Membership period;
    int day;  // the day of the month it joins or leaves
};

std::span<const Exchange> sampleExchanges();
// Nested 6-, 7- and 8-digit codes: the longest match wins.
std::span<const LevelCode> sampleLevelCodes();
std::span<const FilterNumber> specialFilterNumbers();
std::span<const CycleNumber> billCycleNumbers();
std::span<const CugMember> cugMembers();

// The trailing digits members dial to reach each other: 10 minus the length of the
// area code 452 of the groups' exchanges.
constexpr int kCugDialledDigits = 7;
// The area code of the folder holding the C-DOT files.
constexpr std::string_view kLacFolder = "4221";

// Calling numbers of the subscribers of a family's exchange, as its files record them:
// ten digits, except C-DOT (six local digits after the folder's area code). The E10B
// file lies in a folder that is no area code: its ten digits are the whole number, since
// an area code before the record's ten characters would not fit `raw.raw.calling_id`.
std::span<const std::string> familySubscribers(std::string_view family);

}  // namespace tevra::sample
