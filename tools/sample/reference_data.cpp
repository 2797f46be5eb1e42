#include "sample/reference_data.h"

#include "sample/byte_fields.h"
#include "sample/number_plan.h"
#include "sample/sample_files.h"

#include <filesystem>
#include <initializer_list>
#include <string_view>

namespace tevra::sample {

const char* const kCreateFullCugTable =
    "create table cdrhome.cug(type char(2),id varchar(15),exg varchar(10),member char(10),cat char(1),len int(1),"
    "added_date date,removed_date date,frp char(1))";

namespace {

constexpr std::string_view kNotRemoved = "2100-01-01";
// LOAD DATA reads \N as NULL.
constexpr std::string_view kNull = "\\N";

void addLine(std::string& csv, std::initializer_list<std::string_view> fields) {
    bool first = true;
    for (std::string_view field : fields) {
        if (!first)
            csv += ',';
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
        addLine(csv, {m.type, m.id, m.exg, m.member, category, length, period.added, period.removed, period.frp});
    }
    return csv;
}

std::string tablesCsv(std::string_view table) {
    std::string csv;
    if (table == "exg")
        for (const Exchange& e : sampleExchanges())
            addLine(csv, {e.exg, e.lac});
    if (table == "levels")
        for (const LevelCode& l : sampleLevelCodes())
            addLine(csv, {l.code, l.exg});
    if (table == "filter0")
        for (const FilterNumber& f : specialFilterNumbers())
            addLine(csv, {f.exg, f.dn});
    if (table == "filter")
        for (const CycleNumber& f : billCycleNumbers())
            addLine(csv, {f.exg, f.dn, std::string_view(&f.cycle, 1)});
    return csv;
}

}  // namespace

std::vector<std::string> writeReferenceData(const std::string& folder, int year, int month) {
    std::vector<std::string> paths;
    auto write = [&](std::string_view name, std::string_view text) {
        paths.push_back((std::filesystem::path(folder) / name).string());
        writeWholeFile(paths.back(), text);
    };
    for (std::string_view table : {"exg", "levels", "filter0", "filter"})
        write(std::string(table) + ".csv", tablesCsv(table));
    write("cug.csv", cugCsv(year, month));
    write("cug_table.sql", std::string(kCreateFullCugTable) + "\n");
    return paths;
}

}  // namespace tevra::sample
