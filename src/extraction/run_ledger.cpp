#include "extraction/run_ledger.h"

#include "extraction/extraction_run.h"

#include <cstring>
#include <filesystem>

namespace tevra {

void CallSpan::note(const char* begin, const char* end) {
    while (begin < end) {
        const char* lineEnd = static_cast<const char*>(std::memchr(begin, '\n', static_cast<std::size_t>(end - begin)));
        if (!lineEnd)
            lineEnd = end;
        const char* comma = static_cast<const char*>(std::memchr(begin, ',', static_cast<std::size_t>(lineEnd - begin)));
        if (comma)
            comma = static_cast<const char*>(std::memchr(comma + 1, ',', static_cast<std::size_t>(lineEnd - comma - 1)));
        std::string_view call(begin, static_cast<std::size_t>((comma ? comma : lineEnd) - begin));
        if (first_.empty() || call < first_)
            first_.assign(call);
        if (last_.empty() || call > last_)
            last_.assign(call);
        begin = lineEnd + 1;
    }
}

RunLedger::RunLedger(std::filesystem::path folder, bool skipExtracted, std::string output, std::string runTime)
    : ledger_(std::move(folder)),
      skipExtracted_(skipExtracted),
      output_(std::move(output)),
      runTime_(std::move(runTime)) {}

void RunLedger::fail(const std::string& text) {
    usable_ = false;
    problem_ = text + " The files of this run are not recorded in the extraction ledger.";
}

RunLedger::Check RunLedger::check(const ExtractionFile& file) {
    currentFingerprint_.clear();
    span_.clear();
    if (!usable_ || file.family == FileFamily::Unknown)
        return {};
    try {
        currentFingerprint_ = fileFingerprint(file.path);
        currentSize_ = std::filesystem::file_size(file.path);
    } catch (const std::exception&) {
        // The decoder reports a file it cannot read.
        currentFingerprint_.clear();
        return {};
    }
    const LedgerEntry* earlier = nullptr;
    auto inRun = decodedByFingerprint_.find(currentFingerprint_);
    try {
        earlier = inRun != decodedByFingerprint_.end() ? &decoded_[inRun->second] : ledger_.find(currentFingerprint_);
    } catch (const LedgerError& error) {
        fail(error.what());
    }
    if (!earlier)
        return {};
    std::string before = earlier->path + " on " + earlier->runTime;
    extractedBefore_.push_back(file.path + "  (as " + before + ")");
    Check check;
    check.skip = skipExtracted_;
    check.logLine = skipExtracted_ ? "File " + file.path + " Skipped  -  Extracted Before as " + before
                                   : "File " + file.path + " Extracted Before as " + before;
    if (check.skip)
        currentFingerprint_.clear();
    return check;
}

void RunLedger::fileDecoded(const ExtractionFile& file, int64_t records) {
    if (!usable_ || currentFingerprint_.empty())
        return;
    LedgerEntry entry;
    entry.fingerprint = currentFingerprint_;
    entry.size = currentSize_;
    entry.family = familyName(file.family);
    entry.records = records;
    entry.firstCall = span_.first();
    entry.lastCall = span_.last();
    entry.output = output_;
    entry.runTime = runTime_;
    entry.path = file.path;
    decodedByFingerprint_.try_emplace(entry.fingerprint, decoded_.size());
    decoded_.push_back(std::move(entry));
    currentFingerprint_.clear();
}

void RunLedger::record() {
    if (!usable_)
        return;
    try {
        ledger_.add(decoded_);
    } catch (const LedgerError& error) {
        fail(error.what());
    }
}

std::string RunLedger::extractedBeforeText() const {
    if (extractedBefore_.empty())
        return {};
    std::string text = "The following files were extracted before\r\n";
    for (const std::string& line : extractedBefore_)
        text += "\r\n" + line;
    return text;
}

}  // namespace tevra
