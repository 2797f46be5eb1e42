/*
 * Maps each exchange family to its text and its decoder through one constant table. Lookups by
 * family share one scan of the rows, while the lookup by text scans them itself and compares
 * exactly, so "cdot38" gives Unknown. The Unknown row must stay last, because the scan by family
 * falls back to the last row.
 */
#include "extraction/file_family.h"

#include "extraction/decoders/decoders.h"

#include <iterator>

namespace tevra {
namespace {

struct FamilyEntry {
    FileFamily family;
    std::string_view name;
    Decoder decoder;
};

// The C-DOT exchanges write records of 34 or of 38 bytes, one decoder for both.
constexpr FamilyEntry kFamilies[] = {
    {FileFamily::Ocb, "OCB", decodeOcbFile},
    {FileFamily::Cdot34, "CDOT", [](const std::string& path, ExtractionRun& run) { decodeCdotFile(path, 34, run); }},
    {FileFamily::E10b, "E10B", decodeE10bFile},
    {FileFamily::Axe, "AXE", decodeAxeFile},
    {FileFamily::FiveEss, "5ESS", decode5essFile},
    {FileFamily::Ewsd, "EWSD", decodeEwsdFile},
    {FileFamily::Cdot38, "CDOT38", [](const std::string& path, ExtractionRun& run) { decodeCdotFile(path, 38, run); }},
    {FileFamily::Unknown, "Unknown", nullptr},
};

const FamilyEntry& entryOf(FileFamily family) {
    for (const FamilyEntry& entry : kFamilies) {
        if (entry.family == family) return entry;
    }
    return kFamilies[std::size(kFamilies) - 1];
}

}  // namespace

std::string_view familyName(FileFamily family) { return entryOf(family).name; }

FileFamily familyOfName(std::string_view name) {
    for (const FamilyEntry& entry : kFamilies) {
        if (entry.name == name) return entry.family;
    }
    return FileFamily::Unknown;
}

// Null for Unknown, so a caller must test the result before calling it.
Decoder decoderOf(FileFamily family) { return entryOf(family).decoder; }

}  // namespace tevra
