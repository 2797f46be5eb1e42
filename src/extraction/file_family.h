#pragma once
// The exchange families a CDR file can belong to, with their one table: the family,
// the text the file list shows and `tevra detect` prints, and its decoder; and one
// listed file of a run.

#include <string>
#include <string_view>
#include <utility>

namespace tevra {

class ExtractionRun;

enum class FileFamily { Ocb, Cdot34, E10b, Axe, FiveEss, Ewsd, Cdot38, Unknown };

// "OCB", "CDOT", "E10B", "AXE", "5ESS", "EWSD", "CDOT38" or "Unknown".
std::string_view familyName(FileFamily family);
// The family of a type text as familyName gives it; Unknown for any other text.
FileFamily familyOfName(std::string_view name);

// Decodes one file of the family into the run. Unknown has none: the run logs the
// file as skipped.
using Decoder = void (*)(const std::string& path, ExtractionRun& run);
Decoder decoderOf(FileFamily family);

// One listed file of a run: its path and the family found when it was added.
struct ExtractionFile {
    ExtractionFile() = default;
    ExtractionFile(std::string path, FileFamily family) : path(std::move(path)), family(family) {}
    // The family by its type text ("EWSD", "CDOT38", ...; any other text is Unknown).
    ExtractionFile(std::string path, std::string_view typeName)
        : path(std::move(path)), family(familyOfName(typeName)) {}

    std::string path;
    FileFamily family = FileFamily::Unknown;
    // A member of a compressed file (compressed_file.h): the file and the member's
    // place in it, from 0; `path` is then the member's name. Empty for a plain file.
    std::string archive;
    int member = -1;
};

}  // namespace tevra
