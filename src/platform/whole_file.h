#pragma once
// The one way Tevra writes a file: the bytes go into a hidden file beside the target,
// which takes the target's name only when it is whole and on disk. Until then, and on
// any failure, the previous file stays as it was; a failed file leaves no temporary
// behind.
//
// - A regular file (or a new one) is replaced. The new file keeps the old one's
//   permissions; a new file is created readable by its owner only when it holds
//   calls or subscriber numbers (FileAccess::OwnerOnly), else with the usual
//   permissions; the umask may make either stricter.
// - A symbolic link is followed: the file it names is replaced, the link stays.
// - Anything that cannot be replaced is written directly, without being emptied:
//   pipes, devices, "-" and the process's stream files (/dev/stdout, /dev/stderr,
//   /dev/fd/N, /proc/self/fd/N), which are written through the process's own
//   descriptor so that a shell's ">>" keeps appending.
//
// Why not QSaveFile: it turns a pipe, /dev/stdout and even /dev/null into a regular
// file, it cannot create a new file for its owner only without a moment in which the
// file is readable by others, and the extraction and the CLI write without Qt's event
// types. One POSIX writer serves both kinds of target.

#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tevra {

// A file that cannot be created, written or put in place. what() names the file and
// the reason ("Cannot write /w/cdr.txt: No space left on device").
class FileWriteError : public std::runtime_error {
public:
    FileWriteError(const std::string& action, std::filesystem::path path, std::string reason);
    const std::filesystem::path& path() const { return path_; }
    // The system's reason alone, such as "No space left on device".
    const std::string& reason() const { return reason_; }

private:
    std::filesystem::path path_;
    std::string reason_;
};

enum class FileAccess {
    Usual,      // 0666 less the umask
    OwnerOnly,  // 0600 less the umask: files that hold calls or subscriber numbers
};

class WholeFile {
public:
    // Opens the temporary file beside `path` (or `path` itself, when it is written
    // directly). Throws FileWriteError when the folder or an existing target may not
    // be written.
    explicit WholeFile(std::filesystem::path path, FileAccess access = FileAccess::Usual);
    // A file neither committed nor discarded is discarded.
    ~WholeFile();
    WholeFile(const WholeFile&) = delete;
    WholeFile& operator=(const WholeFile&) = delete;

    // Throws FileWriteError; after a failure the file takes no more bytes.
    void write(const char* data, std::size_t size);
    void write(std::string_view text) { write(text.data(), text.size()); }

    // Starts writing the bytes to disk and returns at once: the finish() that follows
    // waits for less, and files started together reach the disk in one wait instead of
    // one wait each. Throws FileWriteError.
    void startSync();
    // Syncs the bytes to disk and closes the file, without putting it in place yet.
    // Throws FileWriteError.
    void finish();
    // Finishes the file and gives it the target's name. Throws FileWriteError.
    void commit();
    // Closes the file and removes the temporary; the target stays as it was (a
    // directly written target keeps what reached it).
    void discard() noexcept;

    // The name the file was asked for.
    const std::filesystem::path& path() const { return path_; }
    // Where the bytes go: the temporary file, or the target when written directly.
    // A library that writes a file by name is given this path; commit() then syncs
    // and renames what it wrote.
    const std::filesystem::path& writingPath() const { return writing_; }
    // True when the target is written directly and cannot be kept on a failure.
    bool direct() const { return direct_; }

private:
    friend void commitTogether(const std::vector<WholeFile*>& files);
    [[noreturn]] void fail(const std::string& action, int error);
    // Gives the finished file the target's name; the folder is not synced.
    void rename();
    void openTemporary(FileAccess access);
    void openDirect(FileAccess access);

    std::filesystem::path path_;
    std::filesystem::path target_;   // the link followed
    std::filesystem::path writing_;  // the temporary, or the target when direct
    int fd_ = -1;
    bool ownsDescriptor_ = true;
    bool direct_ = false;
    bool failed_ = false;
    bool committed_ = false;
};

// Puts the files in place together: each is finished, then each takes its target's
// name, and each folder is synced once at the end. A failure leaves the files not yet
// renamed as they were. Throws FileWriteError.
void commitTogether(const std::vector<WholeFile*>& files);

// Writes the whole of `content` into `path` through a WholeFile. Throws FileWriteError.
void writeWholeFile(const std::filesystem::path& path, std::string_view content, FileAccess access = FileAccess::Usual);

}  // namespace tevra
