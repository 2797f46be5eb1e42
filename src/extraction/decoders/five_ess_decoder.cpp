#include "extraction/decoders/decoders.h"

namespace tevra {

void decode5essFile(const std::string& path, ExtractionRun& run) {
    (void)path;
    (void)run;
}

}  // namespace tevra
