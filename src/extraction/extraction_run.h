#pragma once
// The state of one extraction run, handed to every decoder: options, the record
// total, the output and log files, the stop flag and the progress bar.

#include "core/run_view.h"
#include "extraction/call_span.h"
#include "extraction/file_family.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tevra {

inline constexpr const char* kOvenReportTitle = "Morvil Report";

class ContentHash;

// What a run needs from its face (the "Morvil Oven" window, the CLI, a test recorder).
// The run calls it from the thread it runs on.
// setStatus is status panel 2; setRunning(true) comes when the files are open and the
// first is about to be decoded, setRunning(false) when they are closed again, before
// the messages of the run's end.
class ExtractionView : public RunView {
public:
    // The run's closing report ("N Records Written"), its own event: a face that only
    // shows messages shows it in a box titled "Morvil Report".
    virtual void showReport(const std::string& text) { showMessage(MessageIcon::Information, kOvenReportTitle, text); }
    // Selects file row `row` (0-based); -1 deselects all rows.
    virtual void selectRow(int row) { (void)row; }
    // Lets the face handle pending input; called after each block or record.
    virtual void pumpEvents() {}
};

struct ExtractionOptions {
    std::string outputPath;          // "morvil.txt" in the work folder by default; "-" standard output
    std::string logPath;             // "morvil.log" in the work folder by default
    std::string e10bYear = "2009";   // "E10B Data Year"
    std::string cdotYear = "2009";   // "CDOT Data Year"
    std::string cdotPrefix = "452";  // "Code Prefix for CDOT", at most 4 characters
    bool lacFromFolder = true;       // "LAC From Folder Name"
    bool transitFilter = true;       // "Filter EWSD Transit Records"
    // The extraction ledger's folder; empty: no ledger. A file extracted before is named
    // in the log and in one message, and decoded again unless skipExtracted is set.
    std::string ledgerFolder;
    bool skipExtracted = false;
    // The store of the records found but not written; empty: beside the output
    // (setAsidePathFor).
    std::string setAsidePath;
};

// "morvil.txt" gives "morvil.setaside.tsv" beside it; an output that is a stream or a
// device ("-", /dev/stdout) gives the name beside the log instead.
std::string setAsidePathFor(const std::string& outputPath, const std::string& logPath);

// The code prefix and the years are written into the fields of the records, so they are
// digits only: a comma or a line end in them would split every record they go into.
// Each gives the reason a value is refused, as a sentence for the user, or empty.
std::string codePrefixProblem(std::string_view prefix);                        // at most 4 digits, may be empty
std::string dataYearProblem(std::string_view caption, std::string_view year);  // digits
// The first problem of the options, or empty; a run with such options does not start.
std::string optionsProblem(const ExtractionOptions& options);

enum class OcbLayout { Plain, Prefixed };

// Decoder state that lives as long as the program, not a file or a run: the EWSD
// working fields and transit indicator, and the OCB layout of the last marked file.
struct DecoderMemory {
    std::array<std::string, 7> ewsdFields;  // 1-based: date, time, calling, called, duration, units
    int ewsdTransitIndicator = 0;
    OcbLayout ocbLayout = OcbLayout::Plain;
};

class RunLedger;

// How a run ended, and what it wrote. The outcome is Completed, or Cancelled when a Stop
// ended it early, with the closing report as its text; or Failed, with the failures the
// run showed, a line each (the options refused, a file that could not be created or
// written, a file read only in part). An empty list is Completed at once, with no text.
struct ExtractionResult {
    RunOutcome outcome;
    // Wraps like the 32-bit counter it is.
    int32_t recordsWritten = 0;
};

class ExtractionRun {
public:
    ExtractionRun(ExtractionOptions options, ExtractionView& view, DecoderMemory& memory);
    ~ExtractionRun();
    ExtractionRun(const ExtractionRun&) = delete;
    ExtractionRun& operator=(const ExtractionRun&) = delete;

    // --- what decoders use ---
    // One ExtractedRecord line, written in place: room for a line of at most `maxLength`
    // characters in the output buffer; endRecord(end of the line) adds CR LF.
    char* beginRecord(std::size_t maxLength) {
        if (static_cast<std::size_t>(outputEnd_ - outputNext_) < maxLength + 2) makeRoom(maxLength + 2);
        return outputNext_;
    }
    void endRecord(char* end) {
        if (span_) span_->noteLine(outputNext_, end);
        end[0] = '\r';
        end[1] = '\n';
        outputNext_ = end + 2;
    }
    // A record found in the current file but not written: kept in the set-aside store,
    // one line of file, byte offset (0-based), family, reason and the record's bytes in
    // hexadecimal, and counted by reason for the file's ledger entry and the log. A
    // reason is a short name without ',' or '=' ("impossible-date", "transit").
    void setAside(std::string_view reason, uint64_t offset, const unsigned char* bytes, std::size_t size);
    // The decoder gave up the rest of the current file at damage.
    void noteDamaged() { fileDamaged_ = true; }
    // Said once, with the others gathered, when the run ends: never a box that holds
    // the run while it goes on.
    void noteAtEnd(std::string text) { notes_.push_back(std::move(text)); }
    void writeOvenLog(std::string_view message);
    // "<count><words>" into the oven log: the counts a decoder gives at a file's end.
    // The counts a file ends with in the log, a line each ("N Invalid Records Skipped
    // from AXE File PATH"), in the order given: those that are not 0, and those marked
    // `always` (the records written) whatever they are.
    struct CountLine {
        int64_t count;
        std::string words;
        bool always = false;
    };
    void writeCountLines(std::initializer_list<CountLine> lines) {
        for (const CountLine& line : lines)
            if (line.always || line.count > 0) writeOvenLog(std::to_string(line.count).append(line.words));
    }
    // Wraps like the 32-bit counter it is instead of overflowing.
    void addWritten(int32_t n) {
        recordsWritten_ = static_cast<int32_t>(static_cast<uint32_t>(recordsWritten_) + static_cast<uint32_t>(n));
    }
    bool stopRequested() const { return stopRequested_.load(std::memory_order_relaxed); }
    void pumpEvents() { view_.pumpEvents(); }
    int progressValue() const { return progressValue_; }
    void setProgressValue(int value);
    int progressMaximum() const { return 100; }
    void showMessage(MessageIcon icon, const std::string& title, const std::string& text) {
        view_.showMessage(icon, title, text);
    }
    // Shows an error that ended a file. A read error (the file could not be read to its
    // end) also makes the whole run fail, since the output holds part of that file.
    void reportFileError(const std::exception& error);
    const ExtractionOptions& options() const { return options_; }
    bool transitFilter() const { return transitFilter_.load(std::memory_order_relaxed); }
    // Read by the E10B and C-DOT decoders at the start of each file.
    bool lacFromFolder() const { return lacFromFolder_.load(std::memory_order_relaxed); }
    DecoderMemory& memory() { return memory_; }

    // --- what the face uses, from any thread ---
    void requestStop() { stopRequested_.store(true); }
    // Read again from the check box whenever "Extract Data"/"Stop" is pressed.
    void setTransitFilter(bool on) { transitFilter_.store(on); }
    // Follows the "LAC From Folder Name" box during the run.
    void setLacFromFolder(bool on) { lacFromFolder_.store(on); }
    bool inProgress() const { return inProgress_.load(); }

    // Runs the whole list in order (the run loop). The options refused (optionsProblem),
    // an output or log file that cannot be created, or is the other one or a listed
    // file: nothing is started. A file that cannot be written fails the run: no report,
    // and a regular output file is left as it was. A file that cannot be read to its
    // end: the run goes on with the next file and ends with its report, then a critical
    // message and a log line name the files the output holds only part of, and the run
    // has failed. Every failure is shown as a message too. Stop is asked of the run
    // (requestStop, which the decoders test) or of the view between files.
    ExtractionResult run(const std::vector<ExtractionFile>& files);

private:
    class Writer;
    class OutputLock;
    std::string clashingFile(const std::vector<ExtractionFile>& files) const;
    std::string openFiles(const std::vector<ExtractionFile>& files);
    std::string closeFiles(const std::string& total, bool keepOutput);
    std::string reportText(const std::string& total, bool keptOutput) const;
    bool replaceSetAside();
    int64_t recordsSetAside() const;  // in the whole run
    std::string writeFailureText(const Writer& failed) const;
    std::string readFailureText() const;
    void noteWriteFailure(const Writer& writer);
    void flushOutput();
    void makeRoom(std::size_t size);
    void decodeListed(const ExtractionFile& file);
    void decodeFile(const ExtractionFile& file);
    void decodeWithLedger(const ExtractionFile& file);
    void finishLedger();
    ExtractionOptions options_;
    std::string setAsidePath_;
    ExtractionView& view_;
    DecoderMemory& memory_;
    std::unique_ptr<Writer> output_;
    std::unique_ptr<Writer> log_;
    std::unique_ptr<Writer> setAside_;
    std::unique_ptr<OutputLock> outputLock_;
    std::vector<char> outputBuffer_;
    std::unique_ptr<ContentHash> outputFingerprint_;
    char* outputNext_ = nullptr;
    char* outputEnd_ = nullptr;
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> inProgress_{false};
    std::atomic<bool> transitFilter_{true};
    std::atomic<bool> lacFromFolder_{true};
    bool writeFailed_ = false;  // the run's thread only
    std::vector<std::string> filesNotReadWhole_;
    int32_t recordsWritten_ = 0;
    int progressValue_ = 0;
    // The file being decoded, what it set aside by reason and whether it was given up
    // at damage; the run's totals by reason.
    const ExtractionFile* currentFile_ = nullptr;
    std::map<std::string, int64_t> fileSetAside_;
    bool fileDamaged_ = false;
    std::map<std::string, int64_t> runSetAside_;
    std::vector<std::string> notes_;
    std::string archiveDamage_;  // of the member being decoded
    int filesDecoded_ = 0;
    int filesSkipped_ = 0;  // as extracted before
    std::unique_ptr<RunLedger> ledger_;
    CallSpan* span_ = nullptr;  // the ledger's span of the file being decoded
};

}  // namespace tevra
