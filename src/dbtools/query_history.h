#pragma once
// The query window's history of statements, newest first, with the recall cursor of
// the arrow keys, and its file: one statement per line, CR LF line ends, newest first.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tevra {

class QueryHistory {
public:
    // Runs keep at most this many entries; a longer list read from the file keeps its
    // entries until runs push them out.
    static constexpr std::size_t kMostEntries = 51;

    QueryHistory() = default;
    explicit QueryHistory(std::vector<std::string> entries) : entries_(std::move(entries)) {}

    const std::vector<std::string>& entries() const { return entries_; }

    // A statement run from the line goes on top; the entry pushed to position 51
    // drops out. Running the same statement twice keeps it twice. An empty text adds
    // nothing. The recall cursor goes back to none.
    void addRun(const std::string& statement);
    // Up: the next older entry, wrapping to the newest. Down: the next newer entry,
    // wrapping to the oldest. The empty text when there is no entry.
    std::string recallOlder();
    std::string recallNewer();
    void resetCursor() { cursor_ = -1; }
    int cursor() const { return cursor_; }

    // Removes entry `index`; the entry to select afterwards: the one now at the same
    // position, the previous one when the last was removed, none when the list is empty.
    // A recall cursor past the shortened list moves to its last entry.
    std::optional<std::size_t> remove(std::size_t index);

private:
    std::string recallAt(int position);

    std::vector<std::string> entries_;
    int cursor_ = -1;
};

// The history file's entries in file order; none when the file is missing. A read that
// fails part way keeps what was read.
std::vector<std::string> readHistoryFile(const std::filesystem::path& path);
// Writes the file afresh. Throws std::runtime_error naming the file and the reason.
// A line break inside an entry becomes a blank, so one line stays one entry.
void writeHistoryFile(const std::filesystem::path& path, const std::vector<std::string>& entries);

// The history between two openings of the query window, within one run of the
// program: the file, and a copy in memory once the file could not be written, so that
// nothing is lost while the program runs and the user is told only once.
class HistoryStore {
public:
    explicit HistoryStore(std::filesystem::path path) : path_(std::move(path)) {}

    const std::filesystem::path& path() const { return path_; }
    std::vector<std::string> load() const;
    // The message for the user when the file could not be written for the first time
    // in this run of the program; nothing otherwise.
    std::optional<std::string> save(const std::vector<std::string>& entries);

private:
    std::filesystem::path path_;
    std::optional<std::vector<std::string>> unsaved_;
    bool told_ = false;
};

// "tevraq.lst" in the application data folder, and the program's one store over it.
std::filesystem::path historyFilePath();
HistoryStore& historyStore();

}  // namespace tevra
