// Extraction throughput per family next to `cat` over the same bytes, in one run on one
// machine. Usage: bench_extraction [--scale S] [--repeat N] [--dir DIR] [--gzip] [FAMILY...]
// --gzip also packs each input with `gzip -6` and sets the extraction of the .gz beside
// `zcat FILE >/dev/null` plus the plain file's extraction.
// At scale 1 every binary family gets about 1 GB of input and every text family 200 MB.
// Each measurement is the best of N runs (default 3), as other work on the machine only
// ever makes a run slower.

#include "extraction/compressed_file.h"
#include "extraction/extraction_run.h"
#include "sample/sample_writers.h"

#include <sys/resource.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
struct Family {
    std::string type;
    uint64_t size;  // bytes at scale 1
};

class SilentView : public tevra::ExtractionView {
public:
    void showMessage(tevra::MessageIcon, const std::string& title, const std::string& text) override {
        std::cerr << title << ": " << text << '\n';
    }
    void showReport(const std::string&) override {}
};

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double secondsOf(const std::function<void()>& work) {
    auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void shell(const std::string& command) {
    if (std::system(command.c_str()) != 0) std::cerr << "failed: " << command << '\n';
}

std::vector<Family> families() {
    constexpr uint64_t kBinary = 1000ull * 1000 * 1000;
    constexpr uint64_t kText = 200ull * 1000 * 1000;
    return {{"EWSD", kBinary},   {"E10B", kBinary}, {"OCB", kBinary}, {"CDOT", kBinary},
            {"CDOT38", kBinary}, {"AXE", kText},    {"5ESS", kText}};
}

struct Timing {
    double seconds = 1e300;
    double cpu = 1e300;
};

// The best wall and CPU time of `repeat` runs of the family's decoder over `files`.
Timing timeExtraction(const std::vector<tevra::ExtractionFile>& files, const tevra::ExtractionOptions& options,
                      int repeat, int32_t& records) {
    Timing best;
    for (int i = 0; i < repeat; ++i) {
        SilentView view;
        tevra::DecoderMemory memory;
        tevra::ExtractionRun run(options, view, memory);
        double cpuBefore = cpuSeconds();
        best.seconds = std::min(best.seconds, secondsOf([&] { records = run.run(files).recordsWritten; }));
        best.cpu = std::min(best.cpu, cpuSeconds() - cpuBefore);
    }
    return best;
}

// `cat` reading the same input and writing the same number of output bytes.
double timeCat(const std::string& input, const std::string& output, const std::string& copy, int repeat) {
    double best = 1e300;
    for (int i = 0; i < repeat; ++i)
        best = std::min(best, secondsOf([&] {
                            shell("cat '" + input + "' > /dev/null");
                            shell("cat '" + output + "' > '" + copy + "'");
                        }));
    return best;
}

// The extraction of the input packed by gzip, against unpacking it with zcat and
// extracting the plain file.
void benchGzip(const std::string& input, const tevra::ExtractionOptions& options, int repeat, double plainSeconds) {
    std::string packed = input + ".gz";
    shell("gzip -6 -c '" + input + "' > '" + packed + "'");
    double zcatSeconds = 1e300;
    for (int i = 0; i < repeat; ++i)
        zcatSeconds = std::min(zcatSeconds, secondsOf([&] { shell("zcat '" + packed + "' > /dev/null"); }));
    int32_t records = 0;
    Timing run = timeExtraction(tevra::listCdrFiles(packed), options, repeat, records);
    std::printf("        .gz %6.2f s | zcat %5.2f s + plain %5.2f s = %5.2f s  ratio %4.2f\n", run.seconds, zcatSeconds,
                plainSeconds, zcatSeconds + plainSeconds, run.seconds / (zcatSeconds + plainSeconds));
    std::fflush(stdout);
    std::filesystem::remove(packed);
}

void benchFamily(const Family& family, double scale, int repeat, const std::filesystem::path& dir, bool gzip) {
    std::string input = (dir / ("bench_" + family.type + ".dat")).string();
    tevra::ExtractionOptions options;
    options.outputPath = (dir / "morvil.txt").string();
    options.logPath = (dir / "morvil.log").string();
    options.e10bYear = "2009";
    options.cdotYear = "2009";
    int64_t expected = tevra::sample::writeBenchFile(
        family.type, input, static_cast<uint64_t>(static_cast<double>(family.size) * scale), 2009);
    double inputMb = static_cast<double>(std::filesystem::file_size(input)) / 1e6;
    shell("cat '" + input + "' > /dev/null");  // the same page-cache state for both

    int32_t records = 0;
    Timing run = timeExtraction({{input, family.type}}, options, repeat, records);
    double outputMb = static_cast<double>(std::filesystem::file_size(options.outputPath)) / 1e6;
    std::string copy = (dir / "cat_copy.txt").string();
    double catSeconds = timeCat(input, options.outputPath, copy, repeat);
    std::string note = records == expected ? "" : "  (the generator expects " + std::to_string(expected) + ")";
    std::printf(
        "%-7s %6.0f MB in %6.0f MB out %10lld records %6.2f s %5.0f MB/s %5.0f MB/s/core %6.2f M rec/s"
        " | cat %5.2f s  ratio %4.1f%s\n",
        family.type.c_str(), inputMb, outputMb, static_cast<long long>(records), run.seconds, inputMb / run.seconds,
        inputMb / run.cpu, static_cast<double>(records) / run.seconds / 1e6, catSeconds, run.seconds / catSeconds,
        note.c_str());
    std::fflush(stdout);
    if (gzip) benchGzip(input, options, repeat, run.seconds);
    std::filesystem::remove(input);
    std::filesystem::remove(copy);
    std::filesystem::remove(options.outputPath);
}

}  // namespace

int main(int argc, char** argv) {
    double scale = 1.0;
    int repeat = 3;
    // Memory-backed by default, so that the figures are the program's and not the disk's.
    std::filesystem::path dir =
        std::filesystem::path(std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp") / "tevra-bench";
    std::vector<std::string> chosen;
    bool gzip = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--scale" && i + 1 < argc)
            scale = std::atof(argv[++i]);
        else if (arg == "--repeat" && i + 1 < argc)
            repeat = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--dir" && i + 1 < argc)
            dir = argv[++i];
        else if (arg == "--gzip")
            gzip = true;
        else if (arg == "--help" || (!arg.empty() && arg[0] == '-')) {
            std::cerr << "usage: bench_extraction [--scale S] [--repeat N] [--dir DIR] [--gzip] [FAMILY...]\n";
            return arg == "--help" ? 0 : 2;
        } else
            chosen.push_back(arg);
    }
    std::filesystem::create_directories(dir);
    for (const Family& family : families())
        if (chosen.empty() || std::find(chosen.begin(), chosen.end(), family.type) != chosen.end())
            benchFamily(family, scale, repeat, dir, gzip);
    return 0;
}
