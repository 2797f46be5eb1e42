// What the extraction ledger costs an extraction run, in one run on one machine:
//   1. the same files extracted without a ledger and with one (each file's bytes read
//      once more for its fingerprint, the entries written at the end);
//   2. sixteen files extracted with an empty ledger and with one of 100,000 entries.
// Each figure is the best of N runs (default 5); other work on the machine only ever
// makes a run slower. The page cache holds the files, as it does when a run follows
// the copy from the exchange.
//
// Usage: bench_ledger [--dir DIR] [--mb M] [--repeat N]
// M is the megabytes of each of the sixteen files (default 16, EWSD, E10B, AXE and
// 5ESS in turn).

#include "extraction/extraction_ledger.h"
#include "extraction/extraction_run.h"
#include "sample/sample_writers.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

class SilentView : public tevra::ExtractionView {
public:
    void showMessage(tevra::MessageIcon, const std::string& title, const std::string& text) override {
        if (text.rfind("The following files", 0) != 0) std::cerr << title << ": " << text << '\n';
    }
    void showReport(const std::string&) override {}
};

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Timing {
    double wall = 1e9, cpu = 1e9;  // the best of the runs, each on its own
};

Timing extract(const std::vector<tevra::ExtractionFile>& files, const fs::path& dir, const std::string& ledger) {
    tevra::ExtractionOptions options;
    options.outputPath = (dir / "morvil.txt").string();
    options.logPath = (dir / "morvil.log").string();
    options.ledgerFolder = ledger;
    SilentView view;
    tevra::DecoderMemory memory;
    tevra::ExtractionRun run(options, view, memory);
    auto start = Clock::now();
    double cpu = cpuSeconds();
    run.run(files);
    return {std::chrono::duration<double>(Clock::now() - start).count(), cpuSeconds() - cpu};
}

// The copy's bytes on the disk before a run starts: left to the page cache, they would
// be written during the run's own syncs and counted as its time.
void syncFiles(const fs::path& folder) {
    for (const auto& entry : fs::directory_iterator(folder)) {
        int fd = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        ::fsync(fd);
        ::close(fd);
    }
}

// The best of `repeat` runs; a ledger given is emptied of this run's entries first by
// copying its starting state back (`fresh` holds it).
Timing best(int repeat, const std::vector<tevra::ExtractionFile>& files, const fs::path& dir,
            const std::string& ledger = {}, const fs::path& fresh = {}) {
    Timing fastest;
    for (int i = 0; i < repeat; ++i) {
        if (!ledger.empty()) {
            fs::remove_all(ledger);
            if (!fresh.empty()) {
                fs::copy(fresh, ledger, fs::copy_options::recursive);
                syncFiles(ledger);
            }
        }
        Timing one = extract(files, dir, ledger);
        fastest.wall = std::min(fastest.wall, one.wall);
        fastest.cpu = std::min(fastest.cpu, one.cpu);
    }
    return fastest;
}

}  // namespace

int main(int argc, char** argv) {
    fs::path dir = fs::temp_directory_path() / "tevra-bench-ledger";
    uint64_t mb = 16;
    int repeat = 5;
    // "without" or "with": that run alone, for a profiler or `perf stat`.
    std::string only;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string option = argv[i];
        if (option == "--dir")
            dir = argv[i + 1];
        else if (option == "--mb")
            mb = std::strtoull(argv[i + 1], nullptr, 10);
        else if (option == "--repeat")
            repeat = std::atoi(argv[i + 1]);
        else if (option == "--only")
            only = argv[i + 1];
    }
    fs::create_directories(dir);
    const char* families[] = {"EWSD", "E10B", "AXE", "5ESS"};
    std::vector<tevra::ExtractionFile> files;
    uint64_t bytes = 0;
    for (int n = 0; n < 16; ++n) {
        std::string family = families[n % 4];
        std::string path = (dir / ("file" + std::to_string(n) + ".dat")).string();
        tevra::sample::writeBenchFile(family, path, mb << 20, 2009 + n);
        files.push_back({path, family});
        bytes += fs::file_size(path);
    }
    std::printf("16 files, %.0f MB\n", static_cast<double>(bytes) / 1e6);

    const std::string ledger = (dir / "ledger").string();
    if (!only.empty()) {
        Timing t = only == "with" ? best(repeat, files, dir, ledger) : best(repeat, files, dir);
        std::printf("%s a ledger %7.3f s, cpu %7.3f s\n", only.c_str(), t.wall, t.cpu);
        fs::remove_all(dir);
        return 0;
    }
    // The two runs take turns, so that the machine's other work weighs on both alike.
    Timing without, with;
    for (int i = 0; i < repeat; ++i) {
        Timing a = best(1, files, dir), b = best(1, files, dir, ledger);
        without = {std::min(without.wall, a.wall), std::min(without.cpu, a.cpu)};
        with = {std::min(with.wall, b.wall), std::min(with.cpu, b.cpu)};
    }
    auto line = [&](const char* what, const Timing& t, const Timing& base) {
        std::printf("%-22s %7.3f s  %7.1f MB/s  (%+5.1f %%)   cpu %7.3f s (%+5.1f %%)\n", what, t.wall,
                    bytes / 1e6 / t.wall, (t.wall / base.wall - 1) * 100, t.cpu, (t.cpu / base.cpu - 1) * 100);
    };
    line("without a ledger", without, without);
    line("with an empty ledger", with, without);

    // 100,000 entries of other files, spread over the shards as fingerprints spread.
    fs::path full = dir / "ledger-100000";
    fs::remove_all(full);
    {
        std::vector<tevra::LedgerEntry> entries;
        for (int n = 0; n < 100000; ++n) {
            tevra::LedgerEntry entry;
            char fingerprint[33];
            std::snprintf(fingerprint, sizeof fingerprint, "%08x%024d", static_cast<unsigned>(n * 2654435761u), n);
            entry.fingerprint = fingerprint;
            entry.size = 1 << 20;
            entry.family = "EWSD";
            entry.records = 20000;
            entry.firstCall = "2008-01-01,00:00:00";
            entry.lastCall = "2008-01-31,23:59:59";
            entry.output = "/home/billing/Tevra/morvil.txt";
            entry.runTime = "2008-02-01 09:00:00";
            entry.path = "/data/exchanges/2008/01/CDR" + std::to_string(n) + ".dat";
            entries.push_back(entry);
        }
        tevra::ExtractionLedger(full).add(entries);
        syncFiles(full);
    }
    Timing crowded;
    for (int i = 0; i < repeat; ++i) {
        Timing a = best(1, files, dir, ledger), b = best(1, files, dir, ledger, full);
        with = {std::min(with.wall, a.wall), std::min(with.cpu, a.cpu)};
        crowded = {std::min(crowded.wall, b.wall), std::min(crowded.cpu, b.cpu)};
    }
    line("with an empty ledger", with, without);
    line("with 100,000 entries", crowded, with);
    std::printf("(the last line against the empty ledger)\n");
    fs::remove_all(dir);
    return 0;
}
