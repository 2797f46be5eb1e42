#include "extraction/decoders/decoders.h"

namespace tevra {

void decodeOcbFile(const std::string& path, ExtractionRun& run) {
    (void)path;
    (void)run;
}

}  // namespace tevra
