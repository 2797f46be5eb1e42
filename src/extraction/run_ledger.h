#pragma once
// What an extraction run does with the ledger: takes each file's fingerprint, looks it
// up (also against the files decoded earlier in the same run), notes what was written
// from each file, and records the files decoded whole once the run's output has been
// written. A ledger that cannot be read is reported once and left alone for the rest
// of the run: the run goes on as it would without a ledger.
//
// A run that skips files extracted before takes the fingerprint before the decoder
// starts. Any other run takes it from the blocks the decoder reads (only the bytes it
// did not read are read once more), and looks the file up when it has been decoded: the
// bytes of a file go through the processor once.

#include "extraction/block_reader.h"
#include "extraction/call_span.h"
#include "extraction/extraction_ledger.h"

#include <cstdint>
#include <filesystem>
#include <future>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace tevra {

struct ExtractionFile;

class RunLedger : public BlockObserver {
public:
    RunLedger(std::filesystem::path folder, bool skipExtracted, std::string output, std::string runTime);

    struct Check {
        bool skip = false;    // do not decode the file
        std::string logLine;  // empty when the file is new or not looked up yet
    };
    // Before a file is decoded; the decoder's reads are watched from here on (the
    // caller makes this the observer of its thread's reads).
    Check beforeDecode(const ExtractionFile& file);
    CallSpan& span() { return span_; }
    // After the decoder: how far it got, the lines it wrote and the records it set
    // aside by reason. A file cut short or given up is entered too, as partial or
    // damaged, which no later run takes for extracted. Returns the log line of a file
    // extracted before, when it is found now.
    std::string afterDecode(const ExtractionFile& file, int64_t records, LedgerStatus status,
                            const std::map<std::string, int64_t>& setAside);
    void blockRead(const std::string& path, std::size_t offset, const unsigned char* data, std::size_t size) override;

    // Writes the files decoded in the run beside the ledger, with the fingerprint of the
    // output they went into (empty when unknown), on a thread of its own: call once the
    // output's bytes are all written, so that the output and the ledger go to the disk
    // at the same time.
    void prepare(const std::string& outputFingerprint);
    // Puts them in the ledger; call once the output is in place. Without it the ledger
    // stays as it was.
    void record();
    // "The following files were extracted before" and the list; empty when none was.
    std::string extractedBeforeText() const;
    // Why the ledger could not be used or written; empty when it could.
    const std::string& problem() const { return problem_; }

private:
    void fail(const std::string& text);
    // The earlier extraction of the current fingerprint, noted in the list; the log line.
    std::string lookUp(const ExtractionFile& file, bool skip);

    ExtractionLedger ledger_;
    bool skipExtracted_;
    std::string output_, runTime_;
    bool usable_ = true;
    std::string problem_;
    std::string currentFingerprint_;
    // The current file's bytes hashed from its reads: 0 up to hashedUpTo_.
    std::string watchedPath_;
    ContentHash hash_;
    uint64_t hashedUpTo_ = 0;
    CallSpan span_;
    std::vector<LedgerEntry> decoded_;
    LedgerAddition addition_;
    std::string additionProblem_;  // why prepare() failed, said only if record() is called
    std::future<void> preparing_;  // the thread that writes addition_; ends before it goes
    std::unordered_map<std::string, std::size_t> decodedByFingerprint_;
    std::vector<std::string> extractedBefore_;
};

}  // namespace tevra
