/*
 * Turns the number plan into the text files that go with the sample calls: CSV tables, filter
 * lists in two fixed-column layouts and SQL for the closed user groups. Each builder returns the
 * complete text of one file, and writeReferenceData names and writes them in a fixed order. The
 * group CSV and the group SQL take their dates from the same periodOf, so the two agree about who
 * belongs when.
 */
#include "sample/reference_data.h"

#include "sample/byte_fields.h"
#include "sample/number_plan.h"
#include "sample/sample_files.h"

#include <filesystem>
#include <initializer_list>
#include <stdexcept>
#include <string_view>

namespace tevra::sample {

// The columns stand in the order in which cugCsv writes its fields; change both together.
const char* const kCreateFullCugTable =
    "create table cdrhome.cug(type char(2),id varchar(15),exg varchar(10),member char(10),cat char(1),len int(1),"
    "added_date date,removed_date date,frp char(1))";

namespace {

// A far date that stands for "still a member"; cugNumbersSql compares against it to write NULL
// instead.
constexpr std::string_view kNotRemoved = "2100-01-01";
// LOAD DATA reads \N as NULL.
constexpr std::string_view kNull = "\\N";

// Fields are joined as they are, without quoting, so none may contain a comma or a line break.
void addLine(std::string& csv, std::initializer_list<std::string_view> fields) {
    bool first = true;
    for (std::string_view field : fields) {
        if (!first) csv += ',';
        csv += field;
        first = false;
    }
    csv += "\r\n";
}

std::string dateText(int year, int month, int day) {
    std::string text = std::to_string(year) + "-";
    appendTwo(text, month);
    text += '-';
    appendTwo(text, day);
    return text;
}

// frp is a view and must refer to text that outlives the struct, as the literals in periodOf do.
struct Period {
    std::string added;
    std::string removed;
    std::string_view frp;
};

// Whole-month members joined long before and have not left; the others joined or left
// on a day of the month.
Period periodOf(const CugMember& m, int year, int month) {
    switch (m.period) {
    case Membership::WholeMonth:
        return {"2005-04-01", std::string(kNotRemoved), "F"};
    case Membership::JoinsOnDay:
        return {dateText(year, month, m.day), std::string(kNotRemoved), "P"};
    case Membership::LeavesOnDay:
        return {"2007-09-01", dateText(year, month, m.day), "P"};
    case Membership::NoRemovalDate:
        // Leaves the switch for the last return: a member with day 5 in January 2009 gets
        // 2009-01-05, \N and P.
        break;
    }
    return {dateText(year, month, m.day), std::string(kNull), "P"};
}

std::string cugCsv(int year, int month) {
    std::string csv;
    std::string length = std::to_string(kCugDialledDigits);
    for (const CugMember& m : cugMembers()) {
        Period period = periodOf(m, year, month);
        std::string category(1, m.category);
        // A member joining on day 10 of January 2009 gives
        // BG,BG0102,CTLA,4521239011,O,7,2009-01-10,2100-01-01,P.
        addLine(csv, {m.type, m.id, m.exg, m.member, category, length, period.added, period.removed, period.frp});
    }
    return csv;
}

// A name that matches no branch gives an empty text, not an error. Both filter tables carry the
// full ten digits here, unlike the filter text files.
std::string tablesCsv(std::string_view table) {
    std::string csv;
    if (table == "exg")
        for (const Exchange& e : sampleExchanges()) addLine(csv, {e.exg, e.lac});
    if (table == "levels")
        for (const LevelCode& l : sampleLevelCodes()) addLine(csv, {l.code, l.exg});
    if (table == "filter0")
        for (const FilterNumber& f : specialFilterNumbers()) addLine(csv, {f.exg, f.dn});
    // The cycle is a single char with no terminator, so the view needs its length of 1.
    if (table == "filter")
        for (const CycleNumber& f : billCycleNumbers()) addLine(csv, {f.exg, f.dn, std::string_view(&f.cycle, 1)});
    return csv;
}

// The number after its exchange's area code, as the filter files carry it.
std::string localNumber(std::string_view exg, std::string_view dn) {
    for (const Exchange& e : sampleExchanges()) {
        // The order of the tests matters: once the area code has matched, dn is long enough for
        // the substr calls that follow. For CTLA with area code 452, 4522000100 gives 2000100.
        if (e.exg == exg && dn.substr(0, e.lac.size()) == e.lac && dn.substr(e.lac.size(), 1) == "2")
            return std::string(dn.substr(e.lac.size()));
    }
    throw std::logic_error("the filter number " + std::string(dn) + " is no local number of " + std::string(exg));
}

// Also cuts text longer than the width, so the columns after it stay in place.
std::string padded(std::string_view text, std::size_t width) {
    std::string field(text);
    field.resize(width, ' ');
    return field;
}

// The general layout: a name in positions 1 to 18, the exchange in 19 to 24, the local
// number in 25 to 32, the cycle code in 34: B for the monthly cycle, C for the
// bimonthly one. Lines beginning with U are not read.
std::string generalFilterText() {
    std::string text;
    int line = 0;
    for (const CycleNumber& f : billCycleNumbers()) {
        // The first number gives SUBSCRIBER 1, CTLA and 2000100, each padded to its width, then a
        // space in 33 and B in 34. The plan's own letter B means bimonthly and becomes C here.
        text += padded("SUBSCRIBER " + std::to_string(++line), 18) + padded(f.exg, 6) +
                padded(localNumber(f.exg, f.dn), 8) + " " + (f.cycle == 'M' ? "B" : "C") + "\r\n";
    }
    // Begins with U and so tests the skipping of such lines; its number is not among
    // billCycleNumbers, and reading it would add an entry that filter.csv lacks.
    text += padded("UNPAID", 18) + padded("CTLA", 6) + padded("2000104", 8) + " B\r\n";
    return text;
}

// The special layout: the exchange in positions 1 to 6, the local number in 7 to 16.
std::string specialFilterText() {
    std::string text;
    for (const FilterNumber& f : specialFilterNumbers())
        text += padded(f.exg, 6) + padded(localNumber(f.exg, f.dn), 10) + "\r\n";
    return text;
}

// Apostrophes are not escaped, so the values passed in must not contain any.
std::string sqlText(std::string_view value) { return value.empty() ? "NULL" : "'" + std::string(value) + "'"; }

// The CUG server's table, one statement a line. Members without a removal date have
// NULL there.
std::string cugNumbersSql(int year, int month) {
    // Dropping the table first lets the script run again without doubling the rows.
    std::string sql =
        "create database if not exists cughome\n"
        "drop table if exists cughome.cugnumbers\n"
        "create table cughome.cugnumbers(type char(2),id varchar(15),exg varchar(10),member char(10),"
        "cat char(1),added_date date,removed_date date,stat char(3))\n"
        "insert into cughome.cugnumbers values ";
    bool first = true;
    for (const CugMember& m : cugMembers()) {
        Period period = periodOf(m, year, month);
        // Both markers become empty text, which sqlText writes as NULL; a real leaving date such
        // as 2009-01-20 is kept and quoted.
        std::string removed = period.removed == kNotRemoved || period.removed == kNull ? "" : period.removed;
        sql += std::string(first ? "" : ",") + "(" + sqlText(m.type) + "," + sqlText(m.id) + "," + sqlText(m.exg) +
               "," + sqlText(m.member) + ",'" + m.category + "'," + sqlText(period.added) + "," + sqlText(removed) +
               ",'ACT')";
        first = false;
    }
    return sql + "\n";
}

}  // namespace

std::vector<std::string> writeReferenceData(const std::string& folder, int year, int month) {
    std::vector<std::string> paths;
    auto write = [&](std::string_view name, std::string_view text) {
        // The path is stored before the write, which then takes it from the end of the list; the
        // returned order is therefore the order of writing.
        paths.push_back((std::filesystem::path(folder) / name).string());
        writeWholeFile(paths.back(), text);
    };
    // Each name serves both as file name and as selector in tablesCsv, so a new one needs a branch
    // there.
    for (std::string_view table : {"exg", "levels", "filter0", "filter"})
        write(std::string(table) + ".csv", tablesCsv(table));
    write("cug.csv", cugCsv(year, month));
    write("cug_table.sql", std::string(kCreateFullCugTable) + "\n");
    write("filter_general.txt", generalFilterText());
    write("filter_special.txt", specialFilterText());
    write("cugnumbers.sql", cugNumbersSql(year, month));
    return paths;
}

}  // namespace tevra::sample
