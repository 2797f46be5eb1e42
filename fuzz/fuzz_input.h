#pragma once
// Shared by the harnesses: puts the fuzzer's bytes into a CDR file and runs one decoder
// on it through a real run, output and log into a scratch folder.

#include "extraction/extraction_run.h"
#include "whole_records.h"

#include <unistd.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

namespace tevra::fuzz {

// Requests a stop at a pumpEvents call chosen by the input, so that stops are fuzzed too.
class FuzzView : public ExtractionView {
public:
    void showMessage(MessageIcon, const std::string&, const std::string&) override {}
    void pumpEvents() override {
        if (run != nullptr && ++pumps == stopAt) run->requestStop();
    }
    ExtractionRun* run = nullptr;
    int pumps = 0;
    int stopAt = 0;
};

// The scratch folder of this process, for the input file, its holding folder and the
// run's files: $TEVRA_FUZZ_SCRATCH when the caller names one (scripts/fuzz.sh does, and
// removes it), otherwise tevra-fuzz-PID in /dev/shm, removed again when the process
// exits. A crashing harness leaves it for scripts/fuzz.sh to remove.
inline void removeOwnScratchFolder();

inline const std::filesystem::path& scratchFolder() {
    // Never destroyed: the removal at exit still reads it.
    static const std::filesystem::path& folder = *[] {
        if (const char* named = std::getenv("TEVRA_FUZZ_SCRATCH"); named != nullptr && *named != '\0') {
            std::filesystem::create_directories(std::filesystem::path(named) / "4221");
            return new std::filesystem::path(named);
        }
        std::filesystem::path base =
            std::filesystem::exists("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
        std::filesystem::path f = base / ("tevra-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(f / "4221");
        std::atexit(removeOwnScratchFolder);
        return new std::filesystem::path(f);
    }();
    return folder;
}

inline void removeOwnScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(scratchFolder(), ignored);
}

inline std::string writeInput(const uint8_t* data, size_t size, const std::string& name) {
    std::string path = (scratchFolder() / "4221" / name).string();
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
    std::fclose(file);
    return path;
}

// File names a decoder may read meaning from (the C-DOT date name among them).
inline std::string nameFor(size_t size) {
    static const char* names[] = {"ABCD010109.dat", "31122009", "CDOT0001.dat", "x"};
    return names[size % 4];
}

inline std::string readWhole(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs the decoder of `type` on the input; the decoder state lives across inputs, as it
// lives across files and runs in the program. Whatever the input, every output line must
// be one whole record and their number what the log says (whole_records.h): a finding
// otherwise, not only a crash.
inline void runDecoderOn(const std::string& type, const uint8_t* data, size_t size) {
    static DecoderMemory memory;
    std::string path = writeInput(data, size, nameFor(size));
    ExtractionOptions options;
    options.outputPath = (scratchFolder() / "morvil.txt").string();
    options.logPath = (scratchFolder() / "morvil.log").string();
    options.transitFilter = size % 2 == 0;
    options.lacFromFolder = size % 3 != 0;
    FuzzView view;
    view.stopAt = size > 0 && data[0] == 0x7F ? 2 : 0;
    ExtractionRun run(options, view, memory);
    view.run = &run;
    if (run.run({{path, type}}).outcome == RunOutcome::Failed) return;
    std::string problem = wholeRecordsProblem(readWhole(options.outputPath), readWhole(options.logPath), 1);
    if (!problem.empty()) {
        std::cerr << type << ": " << problem << '\n';
        std::abort();
    }
}

}  // namespace tevra::fuzz
