/*
 * Prints the exchange family of CDR files, or decodes them into one output file and a log. Parsing
 * fills argument objects held by shared pointers, then the chosen command's callback runs and
 * leaves its result in exitCode. An extraction first types every path, then settles the work
 * folder and the paths derived from it, and only then hands the file list to the run. The run
 * reports back through a view that was built from the same list, so row numbers and file sizes
 * match by position.
 */
#include "cli/cli.h"
#include "cli/output_target.h"
#include "cli/progress_line.h"

#include "core/text.h"
#include "extraction/compressed_file.h"
#include "extraction/extraction_run.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <memory>
#include <stdexcept>

#include <unistd.h>

namespace tevra::cli {

namespace {

// The run's face on the command line: message boxes become lines, the end message on
// stdout (on stderr when the records go to stdout) and everything else on stderr. On
// a terminal a live line names the file and tells the bytes done, the speed and the
// time left, the bytes of a file counted by its progress.
class CommandLineView : public ExtractionView {
public:
    // Sizes are taken once, before the run, and files_ keeps the order of the list because
    // selectRow uses the row as an index into it.
    CommandLineView(bool recordsOnStdout, const std::vector<ExtractionFile>& files)
        : recordsOnStdout_(recordsOnStdout), start_(std::chrono::steady_clock::now()) {
        for (const ExtractionFile& file : files) {
            std::error_code error;
            std::uintmax_t size = std::filesystem::file_size(file.path, error);
            // A file whose size cannot be read counts as 0 bytes: the totals come out smaller, but
            // the run is not held up by it.
            files_.push_back({file.path, error ? 0 : size});
            total_ += error ? 0 : size;
        }
    }
    void showMessage(MessageIcon, const std::string&, const std::string& text) override {
        // The live line has to go first, or the message would be mixed into it.
        progress_.erase();
        std::cerr << text << std::endl;
    }
    // The report closes the run: nothing is drawn after it. Its count alone is the
    // report's line on stdout, its last line as it always was; what the report adds
    // (files skipped, records set aside) goes to stderr.
    void showReport(const std::string& text) override {
        progress_.erase();
        // An index past the last file makes showProgressOf return at once, so a late setProgress
        // cannot draw below the report.
        current_ = files_.size();
        // With records on stdout the position is npos, so the whole text goes to stderr. Otherwise
        // "A\nB\nC" puts A on stdout and B and C on stderr, and a report of one line leaves stderr
        // alone.
        const std::size_t lineEnd = recordsOnStdout_ ? std::string::npos : text.find('\n');
        (recordsOnStdout_ ? std::cerr : std::cout) << text.substr(0, lineEnd) << std::endl;
        if (lineEnd != std::string::npos) std::cerr << text.substr(lineEnd + 1) << std::endl;
    }
    // Rows must come in rising order, since before_ only grows. A row outside the list removes the
    // live line and moves current_ to the end, after which no later row draws again.
    void selectRow(int row) override {
        if (row < 0 || static_cast<std::size_t>(row) >= files_.size()) {
            current_ = files_.size();
            progress_.erase();
            return;
        }
        // Adds the full size of each file passed over, skipped ones too: going from row 0 to row 2
        // over files of 100 and 300 bytes makes before_ 400.
        for (; current_ < static_cast<std::size_t>(row); ++current_) before_ += files_[current_].size;
        showProgressOf(0);
    }
    void setProgress(int value) override { showProgressOf(value); }

private:
    struct File {
        std::string path;
        std::uintmax_t size;
    };

    void showProgressOf(int percent) {
        if (!progress_.active() || current_ >= files_.size()) return;
        const File& file = files_[current_];
        // With 400 bytes before it, a 200-byte file at 50 percent gives 500 done. The clamp keeps
        // done from exceeding total_, which matters because total_ - done below is unsigned and
        // would wrap.
        std::uintmax_t done = before_ + file.size * static_cast<std::uintmax_t>(std::clamp(percent, 0, 100)) / 100;
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        std::string line = file.path + "  " + formatBytes(done) + " of " + formatBytes(total_);
        // The first moments give no useful speed, and done above 0 keeps the speed from being 0 in
        // the division below.
        if (seconds > 0.2 && done > 0) {
            double speed = static_cast<double>(done) / seconds;
            // The average speed since the start is taken to hold: 500 of 1000 bytes in 5 seconds
            // is 100 a second, so 5 seconds are left.
            auto left = std::chrono::seconds(static_cast<long long>(static_cast<double>(total_ - done) / speed));
            line += "  " + formatBytes(static_cast<std::uint64_t>(speed)) + "/s  " + formatElapsed(left) + " left";
        }
        progress_.show(line);
    }

    bool recordsOnStdout_;
    std::vector<File> files_;
    // before_ is the sum of the sizes of the files ahead of current_.
    std::uintmax_t total_ = 0, before_ = 0;
    std::size_t current_ = 0;
    std::chrono::steady_clock::time_point start_;
    ProgressLine progress_;
};

struct ExtractArguments {
    std::vector<std::string> files;
    std::string output;
    std::string log;
    std::string workDir;
    ExtractionOptions options;
    // The command line switches these filters off while ExtractionOptions holds them as on, so
    // runExtract stores the negation.
    bool noLacFromFolder = false;
    bool noTransitFilter = false;
    bool skipExtracted = false;
    std::string setAside;
};

std::string currentYear() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_year counts from 1900, so 125 gives "2025".
    return std::to_string(local.tm_year + 1900);
}

// Follows the CLI11 rule for checks: an empty string accepts the value, any other text is the
// error shown.
std::string checkYear(const std::string& text) {
    bool digits = text.size() == 4 && allDigits(text);
    return digits ? std::string() : "a year is four digits, not '" + text + "'";
}

// Digits only: the prefix goes into every C-DOT calling number.
std::string checkPrefix(const std::string& text) { return codePrefixProblem(text); }

// The path as the window's list holds it: absolute, without "." and "..", so that
// "a.dat" and "./a.dat" are one file.
std::string listedPath(const std::string& path) {
    // Normalizing works on the text alone, so a symbolic link and its target remain two paths. If
    // the absolute path cannot be formed, the path is compared as given.
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute.lexically_normal().string();
}

// Types every file first; false, with the error on stderr, when one cannot be read. A
// path given again is skipped and named, as a drop onto the window's list does, so
// that no file's calls are billed twice.
bool detectAll(const std::vector<std::string>& paths, std::vector<ExtractionFile>& files) {
    std::vector<std::string> duplicates;
    std::vector<std::string> listed;
    for (const std::string& path : paths) {
        if (std::find(listed.begin(), listed.end(), listedPath(path)) != listed.end()) {
            duplicates.push_back(path);
            continue;
        }
        listed.push_back(listedPath(path));
        try {
            // One path may yield several files; they join the list in the order they are returned,
            // which is the order of extraction.
            for (ExtractionFile& file : listCdrFiles(path)) files.push_back(std::move(file));
        } catch (const std::runtime_error& error) {
            // The first unreadable path ends the whole check, so no extraction starts with part of
            // its input.
            std::cerr << error.what() << std::endl;
            return false;
        }
    }
    if (!duplicates.empty()) {
        std::cerr << "The Following files Already Exists \n";
        for (const std::string& path : duplicates) std::cerr << '\n' << path;
        std::cerr << std::endl;
    }
    return true;
}

// Unlike detectAll, goes on after a path that fails, so the others are still printed; one failure
// is enough for ExitFailed.
int runDetect(const std::vector<std::string>& paths) {
    int code = ExitOk;
    for (const std::string& path : paths) {
        try {
            for (const ExtractionFile& file : listCdrFiles(path))
                std::cout << familyName(file.family) << '\t' << file.path << '\n';
        } catch (const std::runtime_error& error) {
            // stdout is buffered, so it is flushed first to keep the error after the lines of the
            // earlier paths when both streams go to one place.
            std::cout.flush();
            std::cerr << error.what() << std::endl;
            code = ExitFailed;
        }
    }
    std::cout.flush();
    return code;
}

int runExtract(ExtractArguments& args) {
    std::vector<ExtractionFile> files;
    // Typing comes before the work folder is created, so an unreadable input leaves no new folder
    // behind.
    if (!detectAll(args.files, files)) return ExitFailed;
    std::string work = resolveWorkDir(args.workDir);
    if (work.empty()) return ExitFailed;
    ExtractionOptions& options = args.options;
    options.outputPath = args.output.empty() ? (std::filesystem::path(work) / "morvil.txt").string() : args.output;
    options.logPath = args.log.empty() ? (std::filesystem::path(work) / "morvil.log").string() : args.log;
    options.lacFromFolder = !args.noLacFromFolder;
    options.transitFilter = !args.noTransitFilter;
    options.ledgerFolder = (std::filesystem::path(work) / "extraction-ledger").string();
    options.skipExtracted = args.skipExtracted;
    options.setAsidePath = args.setAside;
    // The view needs the complete file list. It and the decoder memory are declared before the run
    // that uses them, so they are destroyed after it.
    CommandLineView view(isStandardOutput(options.outputPath), files);
    DecoderMemory memory;
    ExtractionRun run(options, view, memory);
    // Any outcome but Completed, a cancelled run included, gives ExitFailed.
    return run.run(files).outcome == RunOutcome::Completed ? ExitOk : ExitFailed;
}

}  // namespace

// The options write into their targets during parsing, after this function has returned. The
// callbacks' copies of the shared pointers keep those targets alive, and exitCode must outlive the
// parse as well.
void registerExtractionCommands(CLI::App& app, int& exitCode) {
    auto detectPaths = std::make_shared<std::vector<std::string>>();
    CLI::App* detect = app.add_subcommand("detect", "Print the exchange family of each CDR file: TYPE, a tab, PATH");
    detect->add_option("files", *detectPaths, "CDR files")->required();
    detect->callback([detectPaths, &exitCode] { exitCode = runDetect(*detectPaths); });

    auto args = std::make_shared<ExtractArguments>();
    // The defaults are set before parsing, so an option that is not given leaves the current year
    // in place.
    args->options.e10bYear = currentYear();
    args->options.cdotYear = currentYear();
    CLI::App* extract =
        app.add_subcommand("extract", "Decode CDR files, in the order given, into one output file and its log");
    extract->add_option("files", args->files, "CDR files")->required();
    extract->add_option("-o,--output", args->output, "output file, - for stdout (default: WORK/morvil.txt)");
    extract->add_option("--log", args->log, "log file, - for stdout (default: WORK/morvil.log)");
    extract->add_option("--set-aside", args->setAside,
                        "store of the records found but not written (default: beside the output, "
                        "morvil.txt gives morvil.setaside.tsv)");
    extract->add_option("--e10b-year", args->options.e10bYear, "year written into E10B dates (default: this year)")
        ->check(checkYear);
    extract
        ->add_option("--cdot-year", args->options.cdotYear, "year of C-DOT dates from file names (default: this year)")
        ->check(checkYear);
    extract->add_option("--cdot-prefix", args->options.cdotPrefix, "code prefix put before C-DOT calling numbers")
        ->check(checkPrefix);
    extract->add_flag("--no-lac-from-folder", args->noLacFromFolder, "do not take the area code from the folder name");
    extract->add_flag("--no-transit-filter", args->noTransitFilter, "write EWSD transit records too");
    extract->add_flag("--skip-extracted", args->skipExtracted,
                      "skip files whose content an earlier run extracted (WORK/extraction-ledger)");
    addWorkDirOption(*extract, args->workDir);
    extract->callback([args, &exitCode] { exitCode = runExtract(*args); });
}

}  // namespace tevra::cli
