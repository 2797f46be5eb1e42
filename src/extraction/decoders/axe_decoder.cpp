#include "extraction/decoders/decoders.h"

namespace tevra {

void decodeAxeFile(const std::string& path, ExtractionRun& run) {
    (void)path;
    (void)run;
}

}  // namespace tevra
