// tevra-sample: synthetic CDR files of every exchange family and the reference data that
// matches their numbers, for the tests, the benchmark and the demonstration.

#include "sample/reference_data.h"
#include "sample/sample_month.h"
#include "sample/sample_writers.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <exception>
#include <functional>
#include <string>

namespace {

using tevra::sample::SampleMonthOptions;

int runCdr(const SampleMonthOptions& options) {
    int64_t total = 0;
    // Nothing is listed until the whole month has been written, so a failure part way prints
    // neither file lines nor a total here.
    auto files = tevra::sample::writeSampleMonth(options);
    for (const auto& file : files) {
        // int64_t may be plain long on some platforms, so the count is cast to match %lld.
        std::printf("%s\t%lld\t%s\n", file.type.c_str(), static_cast<long long>(file.records), file.path.c_str());
        total += file.records;
    }
    std::printf("%lld Records in %zu Files\n", static_cast<long long>(total), files.size());
    return 0;
}

int runRefdata(const std::string& folder, int year, int month) {
    // The paths come back only after all the files are written, so an exception leaves this list
    // unprinted.
    for (const std::string& path : tevra::sample::writeReferenceData(folder, year, month))
        std::printf("%s\n", path.c_str());
    return 0;
}

int runBench(const std::string& family, const std::string& path, uint64_t bytes, int year) {
    int64_t records = tevra::sample::writeBenchFile(family, path, bytes, year);
    std::printf("%lld Records in %s\n", static_cast<long long>(records), path.c_str());
    return 0;
}

// The options keep references to year and month and fill them during parsing, so both must outlive
// the parse. The year range suits writers that store two digits and a leap-year rule of division
// by 4; the month range keeps the lookup of month lengths within its table.
void addPeriodOptions(CLI::App* command, int& year, int& month) {
    command->add_option("--year", year, "year of the calls")->check(CLI::Range(2000, 2099));
    command->add_option("--month", month, "month of the calls")->check(CLI::Range(1, 12));
}

int run(int argc, char** argv) {
    CLI::App app{"Writes synthetic CDR files and matching reference data"};
    // Exactly one subcommand must be given, which is why the last return of this function needs no
    // test.
    app.require_subcommand(1);

    SampleMonthOptions month;
    CLI::App* cdr = app.add_subcommand("cdr", "a sample month of all six families");
    cdr->add_option("--out", month.folder, "folder for the files")->required();
    cdr->add_option("--records", month.records, "ordinary calls per family")->check(CLI::Range(1, 10000000));
    addPeriodOptions(cdr, month.year, month.month);

    std::string refFolder;
    // These values stand when the options are left out.
    int refYear = 2009;
    int refMonth = 1;
    CLI::App* refdata = app.add_subcommand("refdata", "reference data CSV files that match the sample numbers");
    refdata->add_option("--out", refFolder, "folder for the files")->required();
    addPeriodOptions(refdata, refYear, refMonth);

    std::string family;
    std::string benchPath;
    uint64_t bytes = 0;
    int benchYear = 2009;
    CLI::App* bench = app.add_subcommand("bench", "one big file of a family, written fast");
    // The validator returns an empty string to accept a name and a message to refuse it, so an
    // unknown family is stopped before a file is created.
    bench->add_option("--family", family, "EWSD, E10B, OCB, CDOT, CDOT38, AXE or 5ESS")
        ->required()
        ->check([](const std::string& f) { return tevra::sample::isSampleFamily(f) ? "" : "unknown family " + f; });
    // The file can come out somewhat larger, since the last call and its block are completed.
    bench->add_option("--bytes", bytes, "size of the file")->required();
    bench->add_option("--out", benchPath, "the file to write")->required();
    bench->add_option("--year", benchYear, "year of the calls")->check(CLI::Range(2000, 2099));

    // Parse errors and --help return from here with the status CLI11 chooses; they don't reach the
    // handlers in main.
    CLI11_PARSE(app, argc, argv);
    // A subcommand converts to true when it was given on the command line.
    if (*cdr) return runCdr(month);
    if (*refdata) return runRefdata(refFolder, refYear, refMonth);
    return runBench(family, benchPath, bytes, benchYear);
}

}  // namespace

// Whatever goes wrong, even in setting up the options, ends in a message and status 1.
int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
    } catch (...) {
        std::fprintf(stderr, "tevra-sample: unknown failure\n");
    }
    return 1;
}
