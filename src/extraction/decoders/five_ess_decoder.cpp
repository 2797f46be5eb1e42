#include "extraction/decoders/decoders.h"

#include "extraction/block_reader.h"
#include "extraction/decode_helpers.h"
#include "extraction/decoders/text_columns.h"
#include "platform/program.h"

#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tevra {

namespace {

// 5ESS files are 2000-character blocks of 15 fixed text records of 127 characters; the
// 95 characters after the fifteenth record are spare.
constexpr std::size_t kBlockSize = 2000;
constexpr std::size_t kRecordSize = 127;
constexpr std::size_t kRecordsPerBlock = 15;
// Year, month and day in columns 44 to 49, the time of day in 50 to 55.
constexpr DateTimeColumns kWhen{44, 46, 48, 50, 52, 54};

void buildLine(std::string& line, std::string_view record) {
    line.clear();
    appendDateTime(line, record, kWhen);
    line += ',';
    line += trimSpaces(columnText(record, 10, 10));
    line += ',';
    line += trimSpaces(columnText(record, 20, 24));
    line += ',';
    appendNumber(line, hhmmssSeconds(columnText(record, 56, 6)));
    line += ',';
    appendNumber(line, leadingNumber(columnText(record, 63, 6)));
}

// The file length over the progress maximum, a half going to the even neighbour.
std::size_t progressDivisor(std::size_t size, std::size_t maximum) {
    std::size_t quotient = size / maximum;
    std::size_t twiceRemainder = 2 * (size % maximum);
    if (twiceRemainder > maximum || (twiceRemainder == maximum && quotient % 2 == 1))
        ++quotient;
    return std::max<std::size_t>(1, quotient);
}

// Returns the number of lines written.
int decodeRecords(const std::string& path, ExtractionRun& run) {
    BlockReader file(path);
    std::size_t size = file.size();
    std::size_t divisor = progressDivisor(size, static_cast<std::size_t>(run.progressMaximum()));
    auto holdsRecordAt = [size](std::size_t position) { return position + kRecordSize - 1 <= size; };
    int written = 0;
    std::string line;
    for (std::size_t blockPosition = 1;;) {
        std::size_t length = std::min(kBlockSize, size - (blockPosition - 1));
        std::string_view block(reinterpret_cast<const char*>(file.bytes(blockPosition - 1, length)), length);
        for (std::size_t k = 0; k < kRecordsPerBlock && holdsRecordAt(blockPosition + kRecordSize * k); ++k) {
            buildLine(line, block.substr(kRecordSize * k, kRecordSize));
            run.writeRecord(line);
            ++written;
        }
        blockPosition += kBlockSize;
        if (run.progressValue() < run.progressMaximum())
            run.setProgressValue(static_cast<int>(blockPosition / divisor));
        run.pumpEvents();
        if (run.stopRequested() || !holdsRecordAt(blockPosition))
            break;
    }
    return written;
}

}  // namespace

void decode5essFile(const std::string& path, ExtractionRun& run) {
    int written = 0;
    try {
        written = decodeRecords(path, run);
    } catch (const std::exception& error) {
        run.reportFileError(error);
        run.setProgressValue(0);
        return;
    }
    run.setProgressValue(run.progressMaximum());
    run.addWritten(written);
    run.writeOvenLog(std::to_string(written) + "\tRecords Written from 5ESS File " + path);
}

}  // namespace tevra
