#include "extraction/decoders/decoders.h"

namespace tevra {

void decodeCdotFile(const std::string& path, int recordSize, ExtractionRun& run) {
    (void)path;
    (void)recordSize;
    (void)run;
}

}  // namespace tevra
