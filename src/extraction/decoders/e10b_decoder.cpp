#include "extraction/decoders/decoders.h"

namespace tevra {

void decodeE10bFile(const std::string& path, ExtractionRun& run) {
    (void)path;
    (void)run;
}

}  // namespace tevra
