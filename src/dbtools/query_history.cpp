/*
 * Keeps the list of statements in memory with its recall cursor, and carries it to a text file and
 * back. A cursor of -1 means nothing is recalled; otherwise it indexes the entries, so adding a
 * run resets it and a removal clamps it. HistoryStore stands before the file: once a write fails,
 * load answers from the copy in memory until a later save succeeds and drops it.
 */
#include "dbtools/query_history.h"

#include "platform/whole_file.h"

#include <QDir>
#include <QStandardPaths>

#include <algorithm>
#include <fstream>
#include <stdexcept>

namespace tevra {

void QueryHistory::addRun(const std::string& statement) {
    cursor_ = -1;
    if (statement.empty()) return;
    entries_.insert(entries_.begin(), statement);
    // One entry goes, not the whole tail: a list of 60 read from the file grows to 61, loses the
    // one at index 51 and is 60 again.
    if (entries_.size() > kMostEntries) entries_.erase(entries_.begin() + kMostEntries);
}

std::string QueryHistory::recallAt(int position) {
    cursor_ = position;
    return entries_[static_cast<std::size_t>(position)];
}

std::string QueryHistory::recallOlder() {
    if (entries_.empty()) return {};
    const int next = cursor_ + 1;
    return recallAt(next >= static_cast<int>(entries_.size()) ? 0 : next);
}

std::string QueryHistory::recallNewer() {
    if (entries_.empty()) return {};
    // Without a recall, -1 - 1 = -2 is below 0 too, so the first step starts at the oldest entry.
    const int next = cursor_ - 1;
    return recallAt(next < 0 ? static_cast<int>(entries_.size()) - 1 : next);
}

std::optional<std::size_t> QueryHistory::remove(std::size_t index) {
    if (index >= entries_.size()) return std::nullopt;
    entries_.erase(entries_.begin() + static_cast<long>(index));
    // The cast comes before the subtraction, so an emptied list gives -1, no recall, and not a
    // huge unsigned number. A cursor already at -1 stays there.
    cursor_ = std::min(cursor_, static_cast<int>(entries_.size()) - 1);
    if (entries_.empty()) return std::nullopt;
    return std::min(index, entries_.size() - 1);
}

std::vector<std::string> readHistoryFile(const std::filesystem::path& path) {
    std::vector<std::string> entries;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        // The binary stream leaves the CR in place; a line ending in LF alone is taken as it is.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        entries.push_back(line);
    }
    return entries;
}

// The new list replaces the old file only when whole (WholeFile), so a full disk never
// leaves half a history. Statements may name subscribers: a new history is readable
// by its owner only.
void writeHistoryFile(const std::filesystem::path& path, const std::vector<std::string>& entries) {
    std::string text;
    for (std::string entry : entries) {
        for (char& c : entry) {
            if (c == '\r' || c == '\n') c = ' ';
        }
        text += entry;
        text += "\r\n";
    }
    try {
        std::error_code ignored;
        if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ignored);
        writeWholeFile(path, text, FileAccess::OwnerOnly);
    } catch (const FileWriteError& failure) {
        // HistoryStore::save catches std::runtime_error, so the failure has to leave here as that
        // type.
        throw std::runtime_error("The query history could not be saved in " + path.string() + ": " + failure.reason());
    }
}

std::vector<std::string> HistoryStore::load() const { return unsaved_ ? *unsaved_ : readHistoryFile(path_); }

std::optional<std::string> HistoryStore::save(const std::vector<std::string>& entries) {
    try {
        writeHistoryFile(path_, entries);
        unsaved_.reset();
        return std::nullopt;
    } catch (const std::runtime_error& error) {
        unsaved_ = entries;
        if (told_) return std::nullopt;
        // Never set back, not even by a save that succeeds, so a later failure stays silent.
        told_ = true;
        return std::string(error.what()) + ". The history is kept while Tevra runs and is lost when it ends.";
    }
}

std::filesystem::path historyFilePath() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return std::filesystem::path(QDir(folder).filePath(QStringLiteral("tevraq.lst")).toStdString());
}

HistoryStore& historyStore() {
    // The path is worked out once, at the first call. Qt derives the folder from the application's
    // names, so these must be set before.
    static HistoryStore store(historyFilePath());
    return store;
}

}  // namespace tevra
