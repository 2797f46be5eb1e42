/*
 * Opens a workbook with libzip and takes its XML parts apart with regular expressions instead of
 * an XML parser, so it understands just the element shapes its patterns spell out. readXlsx drives
 * the rest: the sheet names come first, then the shared string table, then one worksheet part for
 * each name, handed to readSheet along with the strings its cells point into. An absent part reads
 * as an empty string and so yields no names, strings or cells rather than an error; a file that is
 * no zip archive throws.
 */
#pragma once
// Reads back the parts of an .xlsx file that the tests look at: the sheet names in
// workbook order, each sheet's cells as text by reference ("A1"), and the styles part.

#include <zip.h>

#include <map>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

namespace tevra::test {

struct XlsxSheet {
    std::map<std::string, std::string> cells;  // "B2" -> shown text
    // Has the same keys as cells, since readSheet sets both together.
    std::map<std::string, bool> numeric;       // "B2" -> written as a number
    std::string xml;
};

struct XlsxContents {
    std::vector<std::string> sheetNames;
    std::vector<XlsxSheet> sheets;
    std::string styles;
};

inline std::string readZipEntry(zip_t* archive, const std::string& name) {
    zip_stat_t stat;
    if (zip_stat(archive, name.c_str(), 0, &stat) != 0) return {};
    zip_file_t* file = zip_fopen(archive, name.c_str(), 0);
    if (!file) return {};
    // stat.size is the uncompressed size, so one buffer of that length takes the whole entry.
    std::string data(stat.size, '\0');
    zip_fread(file, data.data(), stat.size);
    zip_fclose(file);
    return data;
}

inline std::string decodeXmlText(std::string text) {
    // "&amp;" has to come last: "&amp;lt;" stands for the text "&lt;", and decoding the ampersand
    // first would go on to turn it into "<".
    const std::pair<const char*, const char*> entities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
    for (const auto& [entity, plain] : entities) {
        for (std::size_t at = text.find(entity); at != std::string::npos; at = text.find(entity, at + 1)) {
            text.replace(at, std::char_traits<char>::length(entity), plain);
        }
    }
    return text;
}

inline std::vector<std::string> sharedStrings(const std::string& xml) {
    // A string's position here is the index that a cell stores, so order and duplicates are kept.
    std::vector<std::string> strings;
    std::regex item("<si><t[^>]*>([^<]*)</t></si>");
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), item); it != std::sregex_iterator(); ++it) {
        strings.push_back(decodeXmlText((*it)[1]));
    }
    return strings;
}

inline XlsxSheet readSheet(const std::string& xml, const std::vector<std::string>& strings) {
    XlsxSheet sheet;
    sheet.xml = xml;
    // Group 4 takes part in the match only when the cell has a <v>. A cell such as <c r="B2"
    // s="1"/> matches through the "/>" branch and is passed over below, so it gets no entry in
    // either map. A formula may precede the value and is dropped.
    std::regex cell("<c r=\"([A-Z]+[0-9]+)\"([^>]*?)(/>|>(?:<f>[^<]*</f>)?<v>([^<]*)</v></c>)");
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), cell); it != std::sregex_iterator(); ++it) {
        std::string ref = (*it)[1], attributes = (*it)[2];
        if (!(*it)[4].matched) continue;
        bool shared = attributes.find("t=\"s\"") != std::string::npos;
        std::string value = (*it)[4];
        // For a t="s" cell the value is an index: <v>3</v> means strings[3]. An index past the
        // table's end throws from at().
        sheet.cells[ref] = shared ? strings.at(std::stoul(value)) : value;
        sheet.numeric[ref] = !shared;
    }
    // Sheets written row by row carry their texts in the cell itself.
    std::regex inlineText("<c r=\"([A-Z]+[0-9]+)\"[^>]*t=\"inlineStr\"[^>]*><is><t[^>]*>([^<]*)</t></is></c>");
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), inlineText); it != std::sregex_iterator(); ++it) {
        sheet.cells[(*it)[1]] = decodeXmlText((*it)[2]);
        sheet.numeric[(*it)[1]] = false;
    }
    return sheet;
}

inline XlsxContents readXlsx(const std::string& path) {
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
    if (!archive) throw std::runtime_error("cannot open " + path + " as a zip file");
    XlsxContents contents;
    std::string workbook = readZipEntry(archive, "xl/workbook.xml");
    std::regex sheet("<sheet name=\"([^\"]*)\"");
    for (auto it = std::sregex_iterator(workbook.begin(), workbook.end(), sheet); it != std::sregex_iterator(); ++it) {
        contents.sheetNames.push_back(decodeXmlText((*it)[1]));
    }
    std::vector<std::string> strings = sharedStrings(readZipEntry(archive, "xl/sharedStrings.xml"));
    // Worksheet parts are numbered from 1 and paired with the names by position, so the third name
    // goes with sheet3.xml and sheetNames[i] belongs to sheets[i].
    for (std::size_t i = 1; i <= contents.sheetNames.size(); ++i) {
        contents.sheets.push_back(
            readSheet(readZipEntry(archive, "xl/worksheets/sheet" + std::to_string(i) + ".xml"), strings));
    }
    contents.styles = readZipEntry(archive, "xl/styles.xml");
    zip_close(archive);
    return contents;
}

}  // namespace tevra::test
