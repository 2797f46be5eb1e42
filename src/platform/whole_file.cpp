#include "platform/whole_file.h"

#include "core/text.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <optional>
#include <system_error>

namespace tevra {

namespace {

// The descriptor a stream file names: "-" and /dev/stdout 1, /dev/stderr 2,
// /dev/fd/N and /proc/self/fd/N N.
std::optional<int> descriptorNamed(const std::string& path) {
    if (path == "-" || path == "/dev/stdout") return STDOUT_FILENO;
    if (path == "/dev/stderr") return STDERR_FILENO;
    for (std::string_view prefix : {"/dev/fd/", "/proc/self/fd/"}) {
        if (path.rfind(prefix, 0) != 0 || path.size() == prefix.size() || path.size() > prefix.size() + 9 ||
            path.find_first_not_of("0123456789", prefix.size()) != std::string::npos) {
            continue;
        }
        return std::stoi(path.substr(prefix.size()));
    }
    return std::nullopt;
}

// The stream files name a descriptor of the process, which may be a shell's file: it
// cannot be replaced. So is anything that is not a regular file. A regular file under
// /dev (/dev/shm) is replaced like any other.
bool writtenDirectly(const std::filesystem::path& path) {
    const std::string& name = path.native();
    if (name == "-" || name == "/dev/stdout" || name == "/dev/stderr" || name.rfind("/dev/fd/", 0) == 0 ||
        name.rfind("/proc/", 0) == 0) {
        return true;
    }
    struct stat st {};
    return ::stat(name.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

// The file a chain of links ends at; a name that is no link is its own end. A link
// whose file does not exist yet ends at that file's name, so that the link stays.
std::filesystem::path followLinks(std::filesystem::path path) {
    for (int hop = 0; hop < 40; ++hop) {
        std::error_code error;
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(path, error))) break;
        std::filesystem::path next = std::filesystem::read_symlink(path, error);
        if (error) break;
        path = next.is_absolute() ? next : path.parent_path() / next;
    }
    return path.lexically_normal();
}

// This machine's name, which the temporaries carry: a folder shared by several
// workstations holds theirs too, and a process number means nothing on another one.
const std::string& hostName() {
    static const std::string name = [] {
        char buffer[256] = {};
        if (::gethostname(buffer, sizeof buffer - 1) != 0) return std::string("host");
        return std::string(buffer);
    }();
    return name;
}

// The temporaries of a target are named ".NAME.tevra-PID-N-HOST".
std::string temporaryPrefix(const std::filesystem::path& target) {
    return "." + target.filename().string() + ".tevra-";
}

// A temporary of a run that was killed stays beside its target: the next file written
// there removes those that this machine's processes left and whose process is gone.
void removeStaleTemporaries(const std::filesystem::path& target) {
    const std::string prefix = temporaryPrefix(target);
    const std::string suffix = "-" + hostName();
    std::error_code error;
    std::filesystem::directory_iterator entries(target.parent_path().empty() ? "." : target.parent_path(), error);
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        const std::string name = entries->path().filename().string();
        if (name.size() <= prefix.size() + suffix.size() || name.rfind(prefix, 0) != 0 ||
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
            continue;
        }
        std::size_t dash = name.find('-', prefix.size());
        if (dash == prefix.size() || dash - prefix.size() > 9 ||
            name.find_first_not_of("0123456789", prefix.size()) != dash) {
            continue;
        }
        pid_t owner = static_cast<pid_t>(std::stol(name.substr(prefix.size(), dash - prefix.size())));
        if (owner != ::getpid() && ::kill(owner, 0) != 0 && errno == ESRCH) ::unlink(entries->path().c_str());
    }
}

mode_t creationMode(FileAccess access) { return access == FileAccess::OwnerOnly ? 0600 : 0666; }

}  // namespace

FileWriteError::FileWriteError(const std::string& action, std::filesystem::path path, std::string reason)
    : std::runtime_error(action + " " + path.string() + ": " + reason), path_(std::move(path)),
      reason_(std::move(reason)) {}

WholeFile::WholeFile(std::filesystem::path path, FileAccess access) : path_(std::move(path)) {
    if (path_.empty()) throw FileWriteError("Cannot create", path_, "No file name given");
    direct_ = writtenDirectly(path_);
    if (direct_)
        openDirect(access);
    else
        openTemporary(access);
}

WholeFile::~WholeFile() { discard(); }

void WholeFile::openDirect(FileAccess access) {
    target_ = writing_ = path_;
    // A stream file is written through the process's own descriptor, so that a shell's
    // ">>" appends and its position is kept; opened anew it would start at 0.
    if (std::optional<int> descriptor = descriptorNamed(path_.native())) {
        if (*descriptor == STDOUT_FILENO || *descriptor == STDERR_FILENO) {
            fd_ = *descriptor;
            ownsDescriptor_ = false;
        } else {
            fd_ = ::fcntl(*descriptor, F_DUPFD_CLOEXEC, 0);
        }
    } else {
        fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, creationMode(access));
    }
    if (fd_ < 0) fail("Cannot create", errno);
}

// A hidden file in the target's folder, so that the rename stays on one file system.
// It starts readable by its owner only and takes the old file's permissions at once;
// a target that may not be written stays refused.
void WholeFile::openTemporary(FileAccess access) {
    target_ = followLinks(path_);
    struct stat old {};
    bool existed = ::stat(target_.c_str(), &old) == 0;
    if (existed && ::access(target_.c_str(), W_OK) != 0) fail("Cannot write", errno);
    removeStaleTemporaries(target_);
    std::filesystem::path folder = target_.parent_path();
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        std::string name = temporaryPrefix(target_) + std::to_string(::getpid()) + "-" +
                           std::to_string(counter.fetch_add(1)) + "-" + hostName();
        writing_ = folder / name;
        fd_ = ::open(writing_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, creationMode(access));
        if (fd_ < 0 && errno != EEXIST) break;
    }
    if (fd_ < 0) {
        int error = errno;
        writing_.clear();
        fail("Cannot create", error);
    }
    if (existed && ::fchmod(fd_, old.st_mode & 07777) != 0) fail("Cannot create", errno);
}

void WholeFile::write(const char* data, std::size_t size) {
    if (fd_ < 0 || failed_) throw FileWriteError("Cannot write", path_, "The file is closed");
    while (size > 0) {
        ssize_t n = ::write(fd_, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) fail("Cannot write", n < 0 ? errno : ENOSPC);
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

void WholeFile::startSync() {
    if (failed_) throw FileWriteError("Cannot write", path_, "The file could not be written whole");
    if (fd_ < 0 || direct_) return;
    // Only a hint to the kernel: finish() still waits for the bytes and the file's size.
    if (::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE) != 0 && errno != ENOSYS && errno != EINVAL &&
        errno != ESPIPE)
        fail("Cannot write", errno);
}

void WholeFile::finish() {
    if (failed_) throw FileWriteError("Cannot write", path_, "The file could not be written whole");
    if (fd_ < 0) return;
    // A pipe or a terminal has nothing to sync; a regular file must be on disk before
    // it takes the target's name, or a crash could leave an empty file under it.
    if (!direct_ && ::fsync(fd_) != 0) fail("Cannot write", errno);
    int fd = fd_;
    fd_ = -1;
    if (ownsDescriptor_ && ::close(fd) != 0 && errno != EINTR) fail("Cannot write", errno);
}

void WholeFile::rename() {
    if (committed_) return;
    if (!direct_ && ::rename(writing_.c_str(), target_.c_str()) != 0) fail("Cannot write", errno);
    committed_ = true;
}

namespace {

// A new name is on disk only when its folder is.
void syncFolder(const std::filesystem::path& folder) {
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

void WholeFile::commit() {
    finish();
    if (committed_) return;
    rename();
    if (!direct_) syncFolder(target_.parent_path());
}

void commitTogether(const std::vector<WholeFile*>& files) {
    for (WholeFile* file : files) file->finish();
    std::vector<std::filesystem::path> folders;
    for (WholeFile* file : files) {
        if (file->committed_) continue;
        file->rename();
        if (file->direct_) continue;
        std::filesystem::path folder = file->target_.parent_path();
        if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
    }
    for (const std::filesystem::path& folder : folders) syncFolder(folder);
}

void WholeFile::discard() noexcept {
    if (fd_ >= 0 && ownsDescriptor_) ::close(fd_);
    fd_ = -1;
    if (committed_) return;
    if (!direct_ && !writing_.empty()) ::unlink(writing_.c_str());
    // A discarded file is never whole: a later commit fails.
    failed_ = true;
}

void WholeFile::fail(const std::string& action, int error) {
    failed_ = true;
    discard();
    throw FileWriteError(action, path_, errorText(error));
}

void writeWholeFile(const std::filesystem::path& path, std::string_view content, FileAccess access) {
    WholeFile file(path, access);
    file.write(content);
    file.commit();
}

}  // namespace tevra
