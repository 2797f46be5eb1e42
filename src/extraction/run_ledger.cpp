/*
 * Finds out which files of a run were extracted before and gathers the ledger entries for those
 * decoded now. For each listed file beforeDecode() comes first, then blockRead() for the blocks
 * the decoder reads, then afterDecode(); prepare() and record() follow once, at the end of the
 * run. currentFingerprint_ carries the file's identity between these steps, and a file for which
 * it stays empty gets no entry. A ledger failure clears usable_, after which later calls leave the
 * ledger alone.
 */
#include "extraction/run_ledger.h"

#include "extraction/extraction_run.h"

#include <cstring>
#include <filesystem>

namespace tevra {

RunLedger::RunLedger(std::filesystem::path folder, bool skipExtracted, std::string output, std::string runTime)
    : ledger_(std::move(folder)), skipExtracted_(skipExtracted), output_(std::move(output)),
      runTime_(std::move(runTime)) {}

void RunLedger::fail(const std::string& text) {
    usable_ = false;
    problem_ = text + " The files of this run are not recorded in the extraction ledger.";
}

RunLedger::Check RunLedger::beforeDecode(const ExtractionFile& file) {
    // Both stay empty for a skipped file or one of Unknown family, so afterDecode() would enter
    // nothing for it.
    currentFingerprint_.clear();
    watchedPath_.clear();
    span_.clear();
    if (!usable_ || file.family == FileFamily::Unknown) return {};
    if (!skipExtracted_) {
        watchedPath_ = file.path;
        hash_.reset();
        hashedUpTo_ = 0;
        return {};
    }
    try {
        currentFingerprint_ = fileFingerprint(file.path);
    } catch (const std::exception&) {
        // The decoder reports a file it cannot read.
        return {};
    }
    Check check;
    check.logLine = lookUp(file, true);
    check.skip = !check.logLine.empty();
    if (check.skip) currentFingerprint_.clear();
    return check;
}

// Blocks read again, or read past a gap, add nothing; what the decoder did not read is
// read after it.
void RunLedger::blockRead(const std::string& path, std::size_t offset, const unsigned char* data, std::size_t size) {
    // With hashedUpTo_ at 4096, a block of 2000 bytes at offset 3000 has 1096 known bytes: its
    // last 904 are added and the mark moves to 5000.
    if (path != watchedPath_ || offset > hashedUpTo_ || offset + size <= hashedUpTo_) return;
    std::size_t known = static_cast<std::size_t>(hashedUpTo_ - offset);
    hash_.add(data + known, size - known);
    hashedUpTo_ = offset + size;
}

std::string RunLedger::lookUp(const ExtractionFile& file, bool skip) {
    const LedgerEntry* earlier = nullptr;
    // Files decoded in this run reach the ledger only in record(), so a copy within the same list
    // has to be found through this map.
    auto inRun = decodedByFingerprint_.find(currentFingerprint_);
    try {
        earlier = inRun != decodedByFingerprint_.end() ? &decoded_[inRun->second] : ledger_.find(currentFingerprint_);
    } catch (const LedgerError& error) {
        fail(error.what());
    }
    if (!earlier) return {};
    std::string before = earlier->path + " on " + earlier->runTime;
    extractedBefore_.push_back(file.path + "  (as " + before + ")");
    return (skip ? "File " + file.path + " Skipped  -  Extracted Before as "
                 : "File " + file.path + " Extracted Before as ") +
           before;
}

std::string RunLedger::afterDecode(const ExtractionFile& file, int64_t records, LedgerStatus status,
                                   const std::map<std::string, int64_t>& setAside) {
    std::string logLine;
    const bool whole = status == LedgerStatus::Whole;
    if (!watchedPath_.empty()) {
        watchedPath_.clear();
        try {
            // Hashes the rest from hashedUpTo_ on, where the decoder stopped or first left a gap.
            // If that fails, this file gets no entry, but later files still can.
            hash_.addFile(file.path, hashedUpTo_);
            currentFingerprint_ = hash_.digest();
        } catch (const LedgerError&) {
            return {};
        }
        // Only a whole file is one extracted before, or one a later copy repeats.
        if (whole) logLine = lookUp(file, false);
    }
    if (!usable_ || currentFingerprint_.empty()) return logLine;
    LedgerEntry entry;
    entry.fingerprint = currentFingerprint_;
    entry.size = cdrFileSize(file.path);
    entry.family = familyName(file.family);
    entry.records = records;
    entry.status = status;
    entry.setAside = setAside;
    entry.found = records;
    // 1000 lines written, with 30 transit and 5 impossible-date records set aside, give 1035
    // found.
    for (const auto& [reason, count] : setAside) entry.found += count;
    entry.firstCall = span_.first();
    entry.lastCall = span_.last();
    entry.output = output_;
    entry.runTime = runTime_;
    entry.path = file.path;
    // The size before push_back is the index this entry is about to get. try_emplace keeps the
    // first copy, so later copies are reported under its path.
    if (whole) decodedByFingerprint_.try_emplace(entry.fingerprint, decoded_.size());
    decoded_.push_back(std::move(entry));
    currentFingerprint_.clear();
    return logLine;
}

void RunLedger::prepare(const std::string& outputFingerprint) {
    if (!usable_ || decoded_.empty()) return;
    for (LedgerEntry& entry : decoded_) entry.outputFingerprint = outputFingerprint;
    // Where no thread can be started, they are written when record() asks for them.
    preparing_ = std::async(std::launch::async | std::launch::deferred, [this] {
        try {
            addition_ = ledger_.prepare(decoded_);
        } catch (const LedgerError& error) {
            // Kept for record() rather than passed to fail(), which would change usable_ and
            // problem_ from this thread.
            additionProblem_ = error.what();
        }
    });
}

void RunLedger::record() {
    // Waits for the thread, or does the deferred work now; addition_ and additionProblem_ may be
    // read only after this.
    if (preparing_.valid()) preparing_.get();
    if (!usable_) return;
    if (!additionProblem_.empty()) {
        fail(additionProblem_);
        return;
    }
    try {
        addition_.commit();
    } catch (const LedgerError& error) {
        fail(error.what());
    }
}

std::string RunLedger::extractedBeforeText() const {
    if (extractedBefore_.empty()) return {};
    std::string text = "The following files were extracted before\n";
    for (const std::string& line : extractedBefore_) text += "\n" + line;
    return text;
}

}  // namespace tevra
