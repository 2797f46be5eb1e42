#pragma once
// What an extraction run does with the ledger: looks each file up by its fingerprint
// before it is decoded (also against the files decoded earlier in the same run), notes
// what was written from each file, and records the files decoded whole once the run's
// output has been written. A ledger that cannot be read is reported once and left
// alone for the rest of the run: the run goes on as it would without a ledger.

#include "extraction/extraction_ledger.h"

#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

namespace tevra {

struct ExtractionFile;

// The earliest and latest call of the lines written from one file: the text up to the
// second comma of each line ("2009-01-31,23:59:07").
class CallSpan {
public:
    // Whole lines, each ending in LF.
    void note(const char* begin, const char* end);
    void clear() { first_.clear(), last_.clear(); }
    const std::string& first() const { return first_; }
    const std::string& last() const { return last_; }

private:
    std::string first_, last_;
};

class RunLedger {
public:
    RunLedger(std::filesystem::path folder, bool skipExtracted, std::string output, std::string runTime);

    struct Check {
        bool skip = false;    // do not decode the file
        std::string logLine;  // empty when the file is new
    };
    // Before a file is decoded.
    Check check(const ExtractionFile& file);
    CallSpan& span() { return span_; }
    // After a file was decoded to its end with `records` lines.
    void fileDecoded(const ExtractionFile& file, int64_t records);

    // Adds the files decoded in the run; call once the output is written.
    void record();
    // "The following files were extracted before" and the list; empty when none was.
    std::string extractedBeforeText() const;
    // Why the ledger could not be used or written; empty when it could.
    const std::string& problem() const { return problem_; }

private:
    void fail(const std::string& text);

    ExtractionLedger ledger_;
    bool skipExtracted_;
    std::string output_, runTime_;
    bool usable_ = true;
    std::string problem_;
    std::string currentFingerprint_;
    uint64_t currentSize_ = 0;
    CallSpan span_;
    std::vector<LedgerEntry> decoded_;
    std::unordered_map<std::string, std::size_t> decodedByFingerprint_;
    std::vector<std::string> extractedBefore_;
};

}  // namespace tevra
