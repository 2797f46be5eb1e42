#pragma once
// A sample month of CDR files of all six families, written from the number plan.

#include <cstdint>
#include <string>
#include <vector>

namespace tevra::sample {

// Each family gets at least this many calls.
constexpr int kFewestRecords = 30;

struct SampleMonthOptions {
    std::string folder;
    int records = 200;  // ordinary calls per family (at least kFewestRecords), spread over its files
    int year = 2009;
    int month = 1;
};

struct WrittenFile {
    std::string type;  // the text detectFileType gives for the file
    std::string path;
    int64_t records;  // lines the decoder writes with the default options
};

// Writes the month's files under `options.folder` (created when missing) and checks
// that each is typed as its family. Throws std::runtime_error on failure.
std::vector<WrittenFile> writeSampleMonth(const SampleMonthOptions& options);

}  // namespace tevra::sample
