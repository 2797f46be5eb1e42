#include "extraction/decoders/decoders.h"

namespace tevra {

void decodeEwsdFile(const std::string& path, ExtractionRun& run) {
    (void)path;
    (void)run;
}

}  // namespace tevra
