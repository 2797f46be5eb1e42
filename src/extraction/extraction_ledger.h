#pragma once
// The extraction ledger: every CDR file an extraction run has decoded, by a fingerprint
// of its bytes, so that a file collected twice (copied again from the exchange, or
// renamed) is recognised whatever its name, and its calls are not billed twice.
//
// The ledger is a folder in the work folder holding 256 shard files, "00.tsv" to
// "ff.tsv", chosen by the fingerprint's first two digits: a look-up reads one shard
// (1/256 of the ledger), so a large ledger does not slow a run. A shard starts with the
// line "tevra extraction ledger N"; each entry is one line of tab-separated fields
// ending in a checksum of the line, so a damaged line is found, not believed. Version 1
// lines (nine values) are still read, as files decoded whole with nothing set aside; a
// shard is always written anew as version 2 (thirteen values).
//
// A shard is only ever replaced whole: under the folder's lock file the writer reads
// the shard again and writes it anew, with the new entries, through WholeFile.
// A run killed at any moment leaves each shard as it was or as it became; two runs at
// once take turns at the lock and each adds to what the other wrote. A shard that is
// damaged or was written by a newer version is never rewritten.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

namespace tevra {

class WholeFile;

// The ledger cannot be used: a shard damaged or of a newer version, or a file that
// cannot be read or written. The message names the file (and the line).
class LedgerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// How far a file was decoded: to its end, cut short (Stop, a failure, the file shorter
// than its size), or given up at damage. Only a whole file counts as extracted.
enum class LedgerStatus { Whole, Partial, Damaged };

// The texts a ledger line stores ("whole", "partial", "damaged").
const char* ledgerStatusText(LedgerStatus status);

struct LedgerEntry {
    std::string fingerprint;  // 32 hexadecimal digits
    uint64_t size = 0;        // bytes
    std::string family;       // the type text ("EWSD", "CDOT38", ...)
    int64_t records = 0;      // lines written from the file
    std::string firstCall;    // "YYYY-MM-DD,HH:MM:SS" of the earliest line, empty without lines
    std::string lastCall;     // the same of the latest line
    std::string output;       // the output file of the run
    std::string runTime;      // "YYYY-MM-DD HH:MM:SS", local time of the run's start
    std::string path;         // the file's path as the run was given it
    // Version 2: how far the decoding got, and what became of every record found.
    LedgerStatus status = LedgerStatus::Whole;
    int64_t found = 0;  // records found in the file: written + set aside
    // Records found but not written, by reason (the set-aside store's reason names: short
    // names without ',' or '=').
    std::map<std::string, int64_t> setAside;
    // The fingerprint (as `fingerprint`, 32 hex digits) of the output file as put in
    // place, if known: the import's ledger (cdrhome.raw_imports.fingerprint) records it
    // for the file it loads. Entries of an earlier build hold the output's SHA-256 (64).
    std::string outputFingerprint;
};

// The fingerprint of a file's bytes: a 128-bit XXH3 hash as 32 hexadecimal digits.
// Throws LedgerError naming the file when it cannot be read.
std::string fileFingerprint(const std::string& path);

// A fingerprint taken piece by piece, the bytes in the file's order.
class ContentHash {
public:
    ContentHash();
    ~ContentHash();
    ContentHash(const ContentHash&) = delete;
    ContentHash& operator=(const ContentHash&) = delete;
    void reset();
    void add(const unsigned char* data, std::size_t size);
    // Adds the file's bytes from `offset` to its end. Throws LedgerError.
    void addFile(const std::string& path, uint64_t offset);
    std::string digest() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Entries written beside their shards, not yet in the ledger: commit() puts the shards
// in place. Until then, and when it is dropped, every shard stays as it was. The folder's
// lock is held from the shards' reading to their replacement, so that no other run's
// entries come in between.
class LedgerAddition {
public:
    LedgerAddition();
    ~LedgerAddition();
    LedgerAddition(LedgerAddition&&) noexcept;
    LedgerAddition& operator=(LedgerAddition&&) noexcept;
    // Throws LedgerError; a shard not replaced stays as it was.
    void commit();

private:
    friend class ExtractionLedger;
    struct State;
    std::unique_ptr<State> state_;
};

class ExtractionLedger {
public:
    static constexpr int kVersion = 2;

    // The folder "extraction-ledger" in the work folder; created on the first write.
    explicit ExtractionLedger(std::filesystem::path folder);

    // The first whole entry with the fingerprint, if any. Reads its shard once per ledger
    // object. Throws LedgerError when the shard is damaged or of a newer version.
    const LedgerEntry* find(const std::string& fingerprint);
    // Adds the entries, each to its shard, under the folder's lock. Throws LedgerError;
    // a shard that cannot be read whole is left untouched and nothing is added to it.
    void add(const std::vector<LedgerEntry>& entries) { prepare(entries).commit(); }
    // The first half of add(): the shards read again under the lock and written anew
    // beside them, on the disk. Throws LedgerError (nothing is written then).
    LedgerAddition prepare(const std::vector<LedgerEntry>& entries);
    // Every entry of every shard, in shard order. Throws LedgerError.
    std::vector<LedgerEntry> readAll() const;

    const std::filesystem::path& folder() const { return folder_; }
    std::filesystem::path shardPath(const std::string& fingerprint) const;

private:
    std::vector<LedgerEntry> readShard(const std::filesystem::path& path) const;
    std::unique_ptr<WholeFile> writeShard(const std::filesystem::path& path,
                                          const std::vector<LedgerEntry>& entries) const;

    std::filesystem::path folder_;
    // Shards already read by find(): shard name -> fingerprint -> entry.
    std::unordered_map<std::string, std::unordered_map<std::string, LedgerEntry>> shards_;
};

}  // namespace tevra
