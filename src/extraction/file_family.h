#pragma once
// The exchange families a CDR file can belong to, with their one table: the family,
// the text the file list shows and `tevra detect` prints, and its decoder.

#include <string>
#include <string_view>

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

}  // namespace tevra
