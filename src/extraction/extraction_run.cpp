#include "extraction/extraction_run.h"

#include "extraction/block_reader.h"
#include "extraction/decode_helpers.h"
#include "platform/program.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <exception>
#include <filesystem>
#include <optional>
#include <string_view>

namespace tevra {

namespace {

// Output and log go to the file in pieces of this size.
constexpr std::size_t kBufferSize = 1 << 20;

}  // namespace

// A text file of the run, written through a large buffer; the first failed write is
// kept so that the run can report it instead of claiming a complete file.
//
// A regular file (or a new one) is written to a temporary file beside it that replaces
// it only when the run has succeeded, so a failed run leaves the previous file as it
// was and two runs on one file never mix their lines. Standard output ("-"), pipes,
// devices and the system's stream files (/dev/stdout) cannot be replaced and are
// written directly, without emptying them first.
class ExtractionRun::Writer {
public:
    explicit Writer(std::string path) : path_(std::move(path)) { buffer_.reserve(kBufferSize); }
    ~Writer() { discard(); }

    bool open() {
        direct_ = writtenDirectly(path_);
        // A stream file is written through the process's own descriptor, so that a
        // shell's ">>" appends and its position is kept; opened anew it would start at 0.
        if (std::optional<int> descriptor = descriptorNamed(path_))
            fd_ = *descriptor == STDOUT_FILENO ? STDOUT_FILENO : ::fcntl(*descriptor, F_DUPFD_CLOEXEC, 0);
        else if (direct_)
            fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
        else
            openTemporary();
        if (fd_ < 0 && error_.empty())
            error_ = std::strerror(errno);
        return fd_ >= 0;
    }
    void appendLine(std::string_view text) {
        if (buffer_.size() + text.size() + 2 > kBufferSize)
            flush();
        buffer_.append(text);
        buffer_.append("\r\n", 2);
    }
    void writeOut(const char* data, std::size_t size) {
        while (size > 0 && fd_ >= 0 && error_.empty()) {
            ssize_t n = ::write(fd_, data, size);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                error_ = std::strerror(n < 0 ? errno : ENOSPC);
                return;
            }
            data += n;
            size -= static_cast<std::size_t>(n);
        }
    }
    // Writes what is buffered and closes the file; the target is not replaced yet.
    void finish() {
        if (fd_ < 0)
            return;
        flush();
        if (fd_ != STDOUT_FILENO && ::close(fd_) != 0 && error_.empty())
            error_ = std::strerror(errno);
        fd_ = -1;
    }
    // The finished temporary file takes the place of the target.
    bool replaceTarget() {
        if (temporary_.empty())
            return error_.empty();
        if (error_.empty() && ::rename(temporary_.c_str(), target_.c_str()) != 0)
            error_ = std::strerror(errno);
        if (!error_.empty())
            return false;
        temporary_.clear();
        return true;
    }
    // Ends the file without touching the target.
    void discard() {
        finish();
        if (!temporary_.empty())
            ::unlink(temporary_.c_str());
        temporary_.clear();
    }
    const std::string& path() const { return path_; }
    const std::string& error() const { return error_; }
    bool failed() const { return !error_.empty(); }
    bool direct() const { return direct_; }

private:
    // The stream files name a descriptor of the process (/dev/stdout, /dev/fd/1, /proc/self/fd/1),
    // which may be a shell's file: it cannot be replaced. Any other regular file, also
    // one under /dev (/dev/shm), is replaced.
    static bool writtenDirectly(const std::string& path) {
        if (path == "-" || path == "/dev/stdout" || path == "/dev/stderr" || path.rfind("/dev/fd/", 0) == 0 ||
            path.rfind("/proc/", 0) == 0)
            return true;
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
    }
    // The descriptor a stream file names: "-" and /dev/stdout 1, /dev/stderr 2,
    // /dev/fd/N and /proc/self/fd/N N.
    static std::optional<int> descriptorNamed(const std::string& path) {
        if (path == "-" || path == "/dev/stdout")
            return STDOUT_FILENO;
        if (path == "/dev/stderr")
            return STDERR_FILENO;
        for (std::string_view prefix : {"/dev/fd/", "/proc/self/fd/"}) {
            if (path.rfind(prefix, 0) != 0 || path.size() == prefix.size() ||
                path.find_first_not_of("0123456789", prefix.size()) != std::string::npos)
                continue;
            try {
                return std::stoi(path.substr(prefix.size()));
            } catch (const std::exception&) {
                return std::nullopt;
            }
        }
        return std::nullopt;
    }
    void flush() {
        writeOut(buffer_.data(), buffer_.size());
        buffer_.clear();
    }
    // A hidden file in the target's folder (a link is followed to the file it names),
    // created with the usual permissions. A target that may not be written stays refused.
    void openTemporary() {
        std::error_code ignored;
        std::filesystem::path target = std::filesystem::weakly_canonical(path_, ignored);
        if (target.empty())
            target = path_;
        if (::access(target.c_str(), F_OK) == 0 && ::access(target.c_str(), W_OK) != 0) {
            error_ = std::strerror(errno);
            return;
        }
        static std::atomic<unsigned> counter{0};
        for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
            std::string name = "." + target.filename().string() + ".tevra-" + std::to_string(::getpid()) + "-" +
                               std::to_string(counter.fetch_add(1));
            std::string temporary = (target.parent_path() / name).string();
            fd_ = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd_ >= 0) {
                temporary_ = temporary;
                target_ = target.string();
            } else if (errno != EEXIST) {
                return;
            }
        }
    }

    std::string path_;
    std::string target_;
    std::string temporary_;
    std::string buffer_;
    std::string error_;
    int fd_ = -1;
    bool direct_ = false;
};

namespace {

// "YYYY-MM-dd  HH:mm:ss" of the local time now.
std::string logTimeStamp() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::string stamp;
    stamp.reserve(20);
    appendDecimal(stamp, local.tm_year + 1900);
    stamp.push_back('-');
    appendTwoDigits(stamp, local.tm_mon + 1);
    stamp.push_back('-');
    appendTwoDigits(stamp, local.tm_mday);
    stamp.append("  ");
    appendTwoDigits(stamp, local.tm_hour);
    stamp.push_back(':');
    appendTwoDigits(stamp, local.tm_min);
    stamp.push_back(':');
    appendTwoDigits(stamp, local.tm_sec);
    return stamp;
}

}  // namespace

ExtractionRun::ExtractionRun(ExtractionOptions options, ExtractionView& view, DecoderMemory& memory)
    : options_(std::move(options)), view_(view), memory_(memory) {
    transitFilter_.store(options_.transitFilter);
    lacFromFolder_.store(options_.lacFromFolder);
}

ExtractionRun::~ExtractionRun() = default;

void ExtractionRun::writeRecord(std::string_view line) {
    char* p = beginRecord(line.size());
    std::memcpy(p, line.data(), line.size());
    endRecord(p + line.size());
}

void ExtractionRun::flushOutput() {
    output_->writeOut(outputBuffer_.data(), static_cast<std::size_t>(outputNext_ - outputBuffer_.data()));
    outputNext_ = outputBuffer_.data();
    noteWriteFailure(*output_);
}

// A file that cannot be written ends the run at the decoders' next stop test: the
// rest would be decoded for nothing.
void ExtractionRun::noteWriteFailure(const Writer& writer) {
    if (writer.failed() && !writeFailed_) {
        writeFailed_ = true;
        stopRequested_.store(true);
    }
}

void ExtractionRun::makeRoom(std::size_t size) {
    flushOutput();
    if (size > outputBuffer_.size()) {
        outputBuffer_.resize(size);
        outputNext_ = outputBuffer_.data();
        outputEnd_ = outputNext_ + outputBuffer_.size();
    }
}

void ExtractionRun::writeOvenLog(std::string_view message) {
    std::string line = logTimeStamp();
    line.append(8, ' ');
    line.append(message);
    log_->appendLine(line);
    noteWriteFailure(*log_);
}

void ExtractionRun::setProgressValue(int value) {
    progressValue_ = value;
    view_.setProgress(value < 0 ? 0 : value > progressMaximum() ? progressMaximum() : value);
}

// The output and the log replace the files they name (or overwrite them, when written
// directly), so neither may be the other or one of the CDR files of the run.
std::string ExtractionRun::clashingFile(const std::vector<ExtractionFile>& files) const {
    auto same = [](const std::string& a, const std::string& b) {
        std::error_code ignored;
        return a == b || std::filesystem::equivalent(a, b, ignored);
    };
    if (same(options_.outputPath, options_.logPath))
        return "The output file and the log file are the same file " + options_.outputPath + ".";
    for (const std::string* written : {&options_.outputPath, &options_.logPath})
        for (const ExtractionFile& file : files)
            if (same(*written, file.path))
                return "The file " + *written + " is listed for extraction and cannot be written by it.";
    return {};
}

bool ExtractionRun::openFiles(const std::vector<ExtractionFile>& files) {
    if (std::string clash = clashingFile(files); !clash.empty()) {
        view_.showMessage(MessageIcon::Critical, kProgramTitle, clash + " The extraction was not started.");
        return false;
    }
    output_ = std::make_unique<Writer>(options_.outputPath);
    log_ = std::make_unique<Writer>(options_.logPath);
    for (Writer* writer : {output_.get(), log_.get()}) {
        if (!writer->open()) {
            view_.showMessage(MessageIcon::Critical, kProgramTitle,
                              "Cannot create the file " + writer->path() + ": " + writer->error() +
                                  ". The extraction was not started.");
            output_.reset();
            log_.reset();
            return false;
        }
    }
    writeFailed_ = false;
    outputBuffer_.assign(kBufferSize, '\0');
    outputNext_ = outputBuffer_.data();
    outputEnd_ = outputNext_ + outputBuffer_.size();
    return true;
}

// What a failed file means for the user: a replaced file is kept as it was, a file
// written directly holds what reached it.
std::string ExtractionRun::writeFailureText(const Writer& failed) const {
    std::string text = "Cannot write the file " + failed.path() + ": " + failed.error() + ". The extraction failed";
    text += failed.direct() ? " and the file is incomplete." : " and the file is left as it was.";
    if (&failed == log_.get() && !output_->failed() && !output_->direct())
        text += " The output file " + output_->path() + " is left as it was too.";
    return text;
}

// Ends the log with the run's outcome and closes both files. When both were written,
// each replaces its target; when one was not, the run has failed: the failure is shown,
// the log records it if it can, and no file is replaced but that log.
bool ExtractionRun::closeFiles(const std::string& total) {
    flushOutput();
    if (output_->failed())
        writeOvenLog(writeFailureText(*output_));
    else
        writeOvenLog("Completing Extraction with " + total + " Records");
    writeOvenLog("Oven Stopped");
    output_->finish();
    log_->finish();
    bool written = !output_->failed() && !log_->failed() && output_->replaceTarget();
    if (written || !log_->failed())
        log_->replaceTarget();
    for (Writer* writer : {output_.get(), log_.get()}) {
        if (writer->failed())
            view_.showMessage(MessageIcon::Critical, kProgramTitle, writeFailureText(*writer));
    }
    bool succeeded = !output_->failed() && !log_->failed();
    output_.reset();
    log_.reset();
    outputBuffer_ = {};
    outputNext_ = outputEnd_ = nullptr;
    return succeeded;
}

void ExtractionRun::decodeFile(const ExtractionFile& file) {
    // A decoder reports the errors it expects itself; anything else thrown out of one
    // is shown here and the run goes on with the next file.
    try {
        if (Decoder decode = decoderOf(file.family))
            decode(file.path, *this);
        else
            writeOvenLog("File " + file.path + " Skipped  -  File Type Unknown");
    } catch (const std::exception& error) {
        reportFileError(error);
    }
}

void ExtractionRun::reportFileError(const std::exception& error) {
    view_.showMessage(MessageIcon::Critical, kProgramTitle, error.what());
    if (auto* readError = dynamic_cast<const FileReadError*>(&error))
        filesNotReadWhole_.push_back(readError->path());
}

// The lines decoded from a file before its read error stay in the output (uncounted):
// the output is not the whole of the listed files.
std::string ExtractionRun::readFailureText() const {
    std::string names;
    for (const std::string& path : filesNotReadWhole_)
        names += (names.empty() ? "" : ", ") + path;
    bool one = filesNotReadWhole_.size() == 1;
    return std::string("The extraction failed: the file") + (one ? " " : "s ") + names +
           " could not be read whole. The output holds the lines decoded from " + (one ? "it" : "them") +
           " before the read error; they are not counted in the records written.";
}

bool ExtractionRun::run(const std::vector<ExtractionFile>& files) {
    stopRequested_.store(false);
    if (files.empty())
        return true;
    recordsWritten_ = 0;
    filesNotReadWhole_.clear();
    if (!openFiles(files))
        return false;
    inProgress_.store(true);
    writeOvenLog("Starting Oven");
    writeOvenLog("Automatic Mode Set For Extraction");
    bool stopLogged = false;
    for (std::size_t row = 0; row < files.size(); ++row) {
        view_.setStatus("Processing File  " + files[row].path);
        view_.selectRow(static_cast<int>(row));
        setProgressValue(0);
        if (stopRequested()) {
            if (!writeFailed_)
                writeOvenLog("Oven Stopped by User");
            stopLogged = true;
            break;
        }
        decodeFile(files[row]);
    }
    if (!stopLogged && stopRequested() && !writeFailed_)
        writeOvenLog("Oven Stopped by User");
    inProgress_.store(false);
    stopRequested_.store(false);
    if (!filesNotReadWhole_.empty())
        writeOvenLog(readFailureText());
    std::string total;
    appendDecimal(total, recordsWritten_);
    bool succeeded = closeFiles(total);
    view_.setStatus("");
    if (succeeded)
        view_.showMessage(MessageIcon::Information, "Morvil Report", total + " Records Written");
    if (!filesNotReadWhole_.empty()) {
        view_.showMessage(MessageIcon::Critical, kProgramTitle, readFailureText());
        succeeded = false;
    }
    view_.selectRow(-1);
    setProgressValue(0);
    return succeeded;
}

}  // namespace tevra
