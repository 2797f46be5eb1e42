/*
 * Records extracted files in a folder of tab-separated text shards, identifying each entry by a
 * 128-bit XXH3 hash of its content. The first two hex digits of that fingerprint choose the shard.
 * ContentHash makes the fingerprint, find looks it up in a cache filled one shard at a time, and
 * readAll reads the shards straight from disk. An addition takes two steps: prepare merges the new
 * entries into the shards on disk and writes the results out, then commit gives them their names.
 * The folder's lock travels inside the LedgerAddition from the first step to the second. Callers
 * see failures as LedgerError.
 */
#include "extraction/extraction_ledger.h"

#include "core/text.h"
#include "extraction/block_reader.h"
#include "platform/whole_file.h"

#include <xxhash.h>
#if defined(__x86_64__)
#include <xxh_x86dispatch.h>
#endif

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

namespace tevra {

namespace {

constexpr const char* kHeading = "tevra extraction ledger ";
constexpr const char* kLockName = ".lock";
// parseEntry tells the two forms of a line apart by these counts, not by the version in the
// heading, so a future form needs a count of its own.
constexpr std::size_t kFieldsV1 = 10;  // nine values and the checksum
constexpr std::size_t kFields = 14;    // thirteen values and the checksum

// The last `digits` hex digits of the value, lowest digit filled in last place first: hex(10, 2)
// gives "0a". Higher digits that do not fit are dropped.
std::string hex(uint64_t value, int digits) {
    static const char* kDigits = "0123456789abcdef";
    std::string text(static_cast<std::size_t>(digits), '0');
    for (int i = digits - 1; i >= 0; --i, value >>= 4) text[static_cast<std::size_t>(i)] = kDigits[value & 0xF];
    return text;
}

// FNV-1a of a line: enough to tell a damaged line from a whole one.
std::string lineChecksum(std::string_view text) {
    uint32_t hash = 2166136261u;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 16777619u;
    }
    // Eight digits in every case, leading zeros kept, since parseEntry compares the checksum as
    // text.
    return hex(hash, 8);
}

// Paths may hold any character but the field and line separators.
std::string escape(const std::string& text) {
    // The result holds no raw tab or line end, which is what lets splitTabs and readShard cut at
    // those characters without looking for escapes.
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Undoes escape. A backslash at the end of the text or before any other letter makes it false, and
// `out` then holds the part read so far.
bool unescape(std::string_view text, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (++i == text.size()) return false;
        switch (text[i]) {
        case '\\':
            out += '\\';
            break;
        case 't':
            out += '\t';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        default:
            return false;
        }
    }
    return true;
}

// "reason=count,reason=count" in the reasons' order; empty when nothing was set aside.
// A reason is a short name ("impossible-date"); a separator in one would become '-'.
std::string setAsideText(const std::map<std::string, int64_t>& setAside) {
    std::string text;
    for (const auto& [reason, count] : setAside) {
        if (!text.empty()) text += ',';
        // Escaped before the separators are replaced, so that a tab or backslash in a reason comes
        // back through unescape. A ',' or '=' does not come back: "a=b" is read again as "a-b".
        std::string name = escape(reason);
        for (char& c : name)
            if (c == ',' || c == '=') c = '-';
        text += name + '=' + std::to_string(count);
    }
    return text;
}

// The order of the fields is the file format, and parseEntry reads them by position. Only the
// output, the path and the reasons are escaped, so the other texts must hold no tab or line end.
// The counts must not be negative, because readNumber takes digits only.
std::string entryLine(const LedgerEntry& e) {
    std::string line = e.fingerprint + '\t' + std::to_string(e.size) + '\t' + e.family + '\t' +
                       std::to_string(e.records) + '\t' + e.firstCall + '\t' + e.lastCall + '\t' + escape(e.output) +
                       '\t' + e.runTime + '\t' + escape(e.path) + '\t' + ledgerStatusText(e.status) + '\t' +
                       std::to_string(e.found) + '\t' + setAsideText(e.setAside) + '\t' + e.outputFingerprint;
    // The checksum covers the fields and the tabs between them, but neither the tab before itself
    // nor the line end.
    return line + '\t' + lineChecksum(line) + '\n';
}

// One field more than there are tabs, empty ones included: "a", tab, tab, "b" gives "a", "" and
// "b". The fields are views into the line, which has to outlive them.
std::vector<std::string_view> splitTabs(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (std::size_t tab; (tab = line.find('\t', start)) != std::string_view::npos; start = tab + 1)
        fields.push_back(line.substr(start, tab - start));
    fields.push_back(line.substr(start));
    return fields;
}

bool readNumber(std::string_view text, uint64_t& value) {
    // Nineteen digits are at most 9999999999999999999, below 2^64, so stoull cannot overflow and
    // throw.
    if (text.empty() || text.size() > 19 || !allDigits(text)) return false;
    value = std::stoull(std::string(text));
    return true;
}

bool isFingerprint(std::string_view text) {
    // The form that digest writes: two halves of 16 lowercase digits.
    return text.size() == 32 && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

bool readStatus(std::string_view text, LedgerStatus& status) {
    // Compares with the texts that entryLine writes, so both directions share one spelling. A new
    // status has to be added to this list too, or its lines would be refused as damaged.
    for (LedgerStatus candidate : {LedgerStatus::Whole, LedgerStatus::Partial, LedgerStatus::Damaged}) {
        if (text == ledgerStatusText(candidate)) {
            status = candidate;
            return true;
        }
    }
    return false;
}

// Reads what setAsideText wrote: "a=1,b=2" gives two reasons, an empty text none. An item without
// '=', without a reason or without a count makes the whole line invalid. A reason that comes twice
// keeps its last count.
bool readSetAside(std::string_view text, std::map<std::string, int64_t>& setAside) {
    setAside.clear();
    while (!text.empty()) {
        std::size_t comma = text.find(',');
        std::string_view item = text.substr(0, comma);
        std::size_t equals = item.find('=');
        std::string reason;
        uint64_t count = 0;
        if (equals == std::string_view::npos || !unescape(item.substr(0, equals), reason) || reason.empty() ||
            !readNumber(item.substr(equals + 1), count))
            return false;
        setAside[reason] = static_cast<int64_t>(count);
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    }
    return true;
}

// The fingerprint of an output, as the import's ledger knows the files it loaded; an
// earlier build wrote the output's SHA-256 (64 digits) there, which links to nothing.
bool isOutputFingerprint(std::string_view text) {
    return (text.size() == 32 || text.size() == 64) &&
           text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// One entry line (without its line end) of either version; false when it is not whole.
bool parseEntry(std::string_view line, LedgerEntry& entry) {
    std::vector<std::string_view> f = splitTabs(line);
    if (f.size() != kFields && f.size() != kFieldsV1) return false;
    std::string_view checksum = f.back();
    // The 1 is the tab before the checksum. The count of fields was checked above, so that tab is
    // there and the subtraction cannot go below zero.
    std::string_view body = line.substr(0, line.size() - checksum.size() - 1);
    uint64_t records = 0;
    if (lineChecksum(body) != checksum || !isFingerprint(f[0]) || !readNumber(f[1], entry.size) ||
        !readNumber(f[3], records))
        return false;
    // From here on the entry is filled piece by piece, so after a false result its contents mean
    // nothing.
    entry.fingerprint = f[0];
    entry.family = f[2];
    entry.records = static_cast<int64_t>(records);
    entry.firstCall = f[4];
    entry.lastCall = f[5];
    entry.runTime = f[7];
    if (!unescape(f[6], entry.output) || !unescape(f[8], entry.path)) return false;
    // Ten-field lines carry no status or found count: they are taken as whole, with as many calls
    // found as records written. writeShard later writes them out with fourteen fields.
    if (f.size() == kFieldsV1) {
        entry.status = LedgerStatus::Whole;
        entry.found = entry.records;
        entry.setAside.clear();
        entry.outputFingerprint.clear();
        return true;
    }
    uint64_t found = 0;
    if (!readStatus(f[9], entry.status) || !readNumber(f[10], found) || !readSetAside(f[11], entry.setAside) ||
        !(f[12].empty() || isOutputFingerprint(f[12])))
        return false;
    entry.found = static_cast<int64_t>(found);
    entry.outputFingerprint = f[12];
    return true;
}

std::string systemError(const std::string& what, const std::filesystem::path& path) {
    return what + " " + path.string() + ": " + std::strerror(errno);
}

// The folder's lock, held while shards are read again and replaced.
class LedgerLock {
public:
    explicit LedgerLock(const std::filesystem::path& folder) {
        std::filesystem::path path = folder / kLockName;
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd_ < 0) throw LedgerError(systemError("Cannot open the extraction ledger's lock file", path));
        // Waits without limit for another holder; a signal only interrupts the wait, which then
        // starts again. The lock belongs to this open of the file, so a second LedgerLock on the
        // same folder waits even within one process.
        while (::flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) {
                ::close(fd_);
                throw LedgerError(systemError("Cannot lock the extraction ledger", path));
            }
        }
    }
    // Closing the descriptor releases the lock. The lock file itself stays in the folder.
    ~LedgerLock() { ::close(fd_); }
    LedgerLock(const LedgerLock&) = delete;
    LedgerLock& operator=(const LedgerLock&) = delete;

private:
    int fd_ = -1;
};

}  // namespace

// These texts stand in the shards and under the checksums: with one changed, readStatus would
// refuse the lines already written with it.
const char* ledgerStatusText(LedgerStatus status) {
    switch (status) {
    case LedgerStatus::Whole:
        return "whole";
    case LedgerStatus::Partial:
        return "partial";
    case LedgerStatus::Damaged:
        return "damaged";
    }
    return "whole";
}

struct ContentHash::State {
    // The library allocates the state because it must be aligned to 64 bytes, and what it
    // allocates goes back through XXH3_freeState.
    XXH3_state_t* xxh = XXH3_createState();
    ~State() { XXH3_freeState(xxh); }
};

// A newly created XXH3 state is not ready for data, so it is reset before the first add.
ContentHash::ContentHash() : state_(std::make_unique<State>()) { reset(); }

// Defined here, where State is complete, as unique_ptr needs to delete it.
ContentHash::~ContentHash() = default;

void ContentHash::reset() { XXH3_128bits_reset(state_->xxh); }

// The fingerprints are taken as fast as the decoders read and write, so the widest
// vector unit of the processor hashes them (the same hash on every unit).
void ContentHash::add(const unsigned char* data, std::size_t size) {
#if defined(__x86_64__)
    XXH3_128bits_update_dispatch(state_->xxh, data, size);
#else
    XXH3_128bits_update(state_->xxh, data, size);
#endif
}

// Hashes the file from `offset` to its end, on top of what was added before. Where the pieces are
// cut does not change the hash: adding the first 4096 bytes and then the file from offset 4096
// gives the same digest as the whole file from 0. An offset at the end adds nothing.
void ContentHash::addFile(const std::string& path, uint64_t offset) {
    int fd = openCdrFile(path);
    if (fd < 0) throw LedgerError(systemError("Cannot read the file", path));
    constexpr std::size_t kChunk = 1 << 20;
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[kChunk]);
    for (;;) {
        ssize_t n = ::pread(fd, buffer.get(), kChunk, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // The message is made before close, which may change errno.
            std::string message = systemError("Cannot read the file", path);
            ::close(fd);
            throw LedgerError(message);
        }
        if (n == 0) break;
        add(buffer.get(), static_cast<std::size_t>(n));
        offset += static_cast<uint64_t>(n);
    }
    ::close(fd);
}

// High half first, 32 digits in all. Taking the digest leaves the state as it is, so more data may
// be added afterwards.
std::string ContentHash::digest() const {
    XXH128_hash_t hash = XXH3_128bits_digest(state_->xxh);
    return hex(hash.high64, 16) + hex(hash.low64, 16);
}

std::string fileFingerprint(const std::string& path) {
    ContentHash hash;
    hash.addFile(path, 0);
    return hash.digest();
}

ExtractionLedger::ExtractionLedger(std::filesystem::path folder) : folder_(std::move(folder)) {}

std::filesystem::path ExtractionLedger::shardPath(const std::string& fingerprint) const {
    // A fingerprint beginning "a3" goes to "a3.tsv". readAll builds the same 256 names, so a
    // change here has to be made there too.
    return folder_ / (fingerprint.substr(0, 2) + ".tsv");
}

std::vector<LedgerEntry> ExtractionLedger::readShard(const std::filesystem::path& path) const {
    std::error_code missing;
    // A missing shard is an empty one. When the test itself fails, the file is not taken as
    // missing but opened below, where the failure is reported; otherwise prepare could replace a
    // shard it had not read.
    if (!std::filesystem::exists(path, missing) && !missing) return {};
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw LedgerError(systemError("Cannot read the extraction ledger file", path));
    }
    std::ostringstream whole;
    whole << in.rdbuf();
    if (in.bad()) throw LedgerError(systemError("Cannot read the extraction ledger file", path));
    const std::string text = whole.str();
    auto damaged = [&](std::size_t line, const std::string& why) {
        return LedgerError("The extraction ledger file " + path.string() + " is damaged at line " +
                           std::to_string(line) + " (" + why + "). It is left as it is and not written to.");
    };
    std::size_t headingEnd = text.find('\n');
    std::string_view heading = std::string_view(text).substr(0, headingEnd);
    // rfind from position 0 tests only the beginning of the line. An empty file has no line end
    // and is refused here as well.
    if (headingEnd == std::string::npos || heading.rfind(kHeading, 0) != 0)
        throw damaged(1, "it does not begin with \"" + std::string(kHeading) + "1\"");
    uint64_t version = 0;
    if (!readNumber(heading.substr(std::strlen(kHeading)), version)) throw damaged(1, "no version number");
    if (version > static_cast<uint64_t>(kVersion))
        throw LedgerError("The extraction ledger file " + path.string() + " was written by a newer version of Tevra (" +
                          std::string(heading) + "). It is left as it is and not written to.");
    std::vector<LedgerEntry> entries;
    std::size_t lineNumber = 1;
    for (std::size_t start = headingEnd + 1; start < text.size();) {
        ++lineNumber;
        std::size_t end = text.find('\n', start);
        // Each entry is written with its line end, so a last line without one was cut short.
        if (end == std::string::npos) throw damaged(lineNumber, "the line has no end");
        LedgerEntry entry;
        if (!parseEntry(std::string_view(text).substr(start, end - start), entry))
            throw damaged(lineNumber, "the line is not a whole entry");
        entries.push_back(std::move(entry));
        start = end + 1;
    }
    return entries;
}

// Through the one writer of whole files: a kill at any moment leaves the old shard or
// the new one, whole. The shard starts on its way to the disk at once, beside the
// others of the addition.
std::unique_ptr<WholeFile> ExtractionLedger::writeShard(const std::filesystem::path& path,
                                                        const std::vector<LedgerEntry>& entries) const {
    // The heading gets the current version whatever version the shard was read with, and entryLine
    // writes all entries in the current form.
    std::string text = std::string(kHeading) + std::to_string(kVersion) + '\n';
    for (const LedgerEntry& entry : entries) text += entryLine(entry);
    try {
        auto file = std::make_unique<WholeFile>(path);
        file->write(text);
        // Does not wait for the disk; prepare waits in finish once all shards are started.
        file->startSync();
        return file;
    } catch (const FileWriteError& error) {
        throw LedgerError(error.what());
    }
}

struct LedgerAddition::State {
    // Declared before the shards, so it is destroyed after them: the folder is still locked while
    // their files are let go.
    std::unique_ptr<LedgerLock> lock;
    std::vector<std::unique_ptr<WholeFile>> shards;
};

LedgerAddition::LedgerAddition() = default;
LedgerAddition::~LedgerAddition() = default;
LedgerAddition::LedgerAddition(LedgerAddition&&) noexcept = default;
LedgerAddition& LedgerAddition::operator=(LedgerAddition&&) noexcept = default;

// The shards are on the disk already: they take their names, and their folder is synced
// once.
void LedgerAddition::commit() {
    // Nothing to do for an addition of no entries, one moved from or one already committed.
    if (!state_) return;
    std::vector<WholeFile*> files;
    for (const std::unique_ptr<WholeFile>& shard : state_->shards) files.push_back(shard.get());
    try {
        commitTogether(files);
    } catch (const FileWriteError& error) {
        // Drops the files and the lock on failure too, so a second commit does nothing and a new
        // attempt starts with prepare.
        state_.reset();
        throw LedgerError(error.what());
    }
    state_.reset();
}

// Null when no whole extraction is known. Of several whole entries with one fingerprint, the first
// in the shard counts. The pointer leads into the cache and holds until a prepare clears it.
const LedgerEntry* ExtractionLedger::find(const std::string& fingerprint) {
    std::string shard = shardPath(fingerprint).filename().string();
    auto loaded = shards_.find(shard);
    if (loaded == shards_.end()) {
        std::unordered_map<std::string, LedgerEntry> byFingerprint;
        // A file cut short or given up was not extracted: only whole entries are found.
        for (LedgerEntry& entry : readShard(shardPath(fingerprint)))
            if (entry.status == LedgerStatus::Whole) byFingerprint.try_emplace(entry.fingerprint, std::move(entry));
        // A shard without entries is cached too, so repeated misses do not read the disk again.
        loaded = shards_.emplace(shard, std::move(byFingerprint)).first;
    }
    auto found = loaded->second.find(fingerprint);
    return found == loaded->second.end() ? nullptr : &found->second;
}

// Does the slow part, reading, writing and waiting for the disk, before any shard is replaced; an
// error here leaves the old shards in place. The returned addition holds the lock until it is
// committed or destroyed, so a second prepare before then, on the same thread, would wait forever.
LedgerAddition ExtractionLedger::prepare(const std::vector<LedgerEntry>& entries) {
    LedgerAddition addition;
    if (entries.empty()) return addition;
    std::error_code error;
    std::filesystem::create_directories(folder_, error);
    if (error)
        throw LedgerError("Cannot create the extraction ledger folder " + folder_.string() + ": " + error.message());
    // Grouped so that each shard is read and written once, however many of the entries belong to
    // it.
    std::map<std::filesystem::path, std::vector<const LedgerEntry*>> byShard;
    for (const LedgerEntry& entry : entries) byShard[shardPath(entry.fingerprint)].push_back(&entry);
    auto state = std::make_unique<LedgerAddition::State>();
    // Taken before the shards are read: an addition by another process between the reading and the
    // replacing would otherwise be lost. The folder has to exist by now, since the lock file lies
    // in it.
    state->lock = std::make_unique<LedgerLock>(folder_);
    // Every shard is read before any is written: a damaged one stops the whole addition.
    std::map<std::filesystem::path, std::vector<LedgerEntry>> merged;
    for (const auto& [path, added] : byShard) {
        // Read from the file, not from the cache of find, which lacks the partial and damaged
        // entries and would drop them from the shard.
        std::vector<LedgerEntry> shard = readShard(path);
        for (const LedgerEntry* entry : added) shard.push_back(*entry);
        merged.emplace(path, std::move(shard));
    }
    for (const auto& [path, shard] : merged) state->shards.push_back(writeShard(path, shard));
    // All on their way at once, so that the waits for the disk overlap.
    try {
        for (const std::unique_ptr<WholeFile>& shard : state->shards) shard->finish();
    } catch (const FileWriteError& failure) {
        throw LedgerError(failure.what());
    }
    shards_.clear();
    addition.state_ = std::move(state);
    return addition;
}

// Entries of every status, by shard from "00" to "ff" and within a shard in file order. No lock is
// taken, and one damaged shard ends the whole call with a LedgerError.
std::vector<LedgerEntry> ExtractionLedger::readAll() const {
    std::vector<LedgerEntry> all;
    for (int shard = 0; shard < 256; ++shard) {
        std::vector<LedgerEntry> entries = readShard(folder_ / (hex(static_cast<uint64_t>(shard), 2) + ".tsv"));
        all.insert(all.end(), std::make_move_iterator(entries.begin()), std::make_move_iterator(entries.end()));
    }
    return all;
}

}  // namespace tevra
