#pragma once
// One decoder per exchange family. Each opens the file itself, writes its records and
// its end-of-file log lines through the run, adds its count and returns.

#include "extraction/extraction_run.h"

#include <string>

namespace tevra {

void decodeEwsdFile(const std::string& path, ExtractionRun& run);
void decodeE10bFile(const std::string& path, ExtractionRun& run);
void decodeOcbFile(const std::string& path, ExtractionRun& run);
void decodeCdotFile(const std::string& path, int recordSize, ExtractionRun& run);
void decodeAxeFile(const std::string& path, ExtractionRun& run);
void decode5essFile(const std::string& path, ExtractionRun& run);

}  // namespace tevra
