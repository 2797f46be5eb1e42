#include "extraction/extraction_run.h"

#include "extraction/decode_helpers.h"
#include "extraction/decoders/decoders.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <exception>
#include <filesystem>
#include <fcntl.h>
#include <unistd.h>

namespace tevra {

namespace {

// Output and log go to the file in pieces of this size.
constexpr std::size_t kBufferSize = 1 << 20;

}  // namespace

// A text file written through a large buffer; the first failed write is kept so that
// the run can report it instead of claiming a complete file.
class ExtractionRun::Writer {
public:
    explicit Writer(std::string path) : path_(std::move(path)) { buffer_.reserve(kBufferSize); }
    ~Writer() { close(); }

    // Opens without emptying, so that a failure to open the other file of the run
    // leaves this one as it was.
    bool open() {
        fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd_ < 0)
            error_ = std::strerror(errno);
        return fd_ >= 0;
    }
    void empty() {
        if (::ftruncate(fd_, 0) != 0 && error_.empty())
            error_ = std::strerror(errno);
    }
    void appendLine(std::string_view text) {
        if (buffer_.size() + text.size() + 2 > kBufferSize)
            flush();
        buffer_.append(text);
        buffer_.append("\r\n", 2);
    }
    void flush() {
        writeOut(buffer_.data(), buffer_.size());
        buffer_.clear();
    }
    void close() {
        if (fd_ < 0)
            return;
        flush();
        if (::close(fd_) != 0 && error_.empty())
            error_ = std::strerror(errno);
        fd_ = -1;
    }
    const std::string& path() const { return path_; }
    const std::string& error() const { return error_; }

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

private:
    std::string path_;
    std::string buffer_;
    std::string error_;
    int fd_ = -1;
};

namespace {

constexpr const char* kProgramTitle = "Tevra";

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
}

void ExtractionRun::setProgressValue(int value) {
    progressValue_ = value;
    view_.setProgress(value < 0 ? 0 : value > progressMaximum() ? progressMaximum() : value);
}

// The output and the log are emptied at the start of a run, so neither may be the other
// or one of the CDR files of the run: those would be lost before they are read.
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
        view_.showMessage(ExtractionIcon::Critical, kProgramTitle, clash + " The extraction was not started.");
        return false;
    }
    output_ = std::make_unique<Writer>(options_.outputPath);
    log_ = std::make_unique<Writer>(options_.logPath);
    for (Writer* writer : {output_.get(), log_.get()}) {
        if (!writer->open()) {
            view_.showMessage(ExtractionIcon::Critical, kProgramTitle,
                              "Cannot create the file " + writer->path() + ": " + writer->error() +
                                  ". The extraction was not started.");
            output_.reset();
            log_.reset();
            return false;
        }
    }
    output_->empty();
    log_->empty();
    outputBuffer_.assign(kBufferSize, '\0');
    outputNext_ = outputBuffer_.data();
    outputEnd_ = outputNext_ + outputBuffer_.size();
    return true;
}

void ExtractionRun::closeFiles() {
    flushOutput();
    for (Writer* writer : {output_.get(), log_.get()}) {
        writer->close();
        if (!writer->error().empty())
            view_.showMessage(ExtractionIcon::Critical, kProgramTitle,
                              "Cannot write the file " + writer->path() + ": " + writer->error() +
                                  ". The file is incomplete.");
    }
    output_.reset();
    log_.reset();
    outputBuffer_ = {};
    outputNext_ = outputEnd_ = nullptr;
}

void ExtractionRun::decodeFile(const ExtractionFile& file) {
    const std::string& type = file.type;
    // A decoder reports the errors it expects itself; anything else thrown out of one
    // is shown here and the run goes on with the next file.
    try {
        if (type == "EWSD")
            decodeEwsdFile(file.path, *this);
        else if (type == "E10B")
            decodeE10bFile(file.path, *this);
        else if (type == "OCB")
            decodeOcbFile(file.path, *this);
        else if (type == "CDOT")
            decodeCdotFile(file.path, 34, *this);
        else if (type == "CDOT38")
            decodeCdotFile(file.path, 38, *this);
        else if (type == "AXE")
            decodeAxeFile(file.path, *this);
        else if (type == "5ESS")
            decode5essFile(file.path, *this);
        else
            writeOvenLog("File " + file.path + " Skipped  -  File Type Unknown");
    } catch (const std::exception& error) {
        view_.showMessage(ExtractionIcon::Critical, kProgramTitle, error.what());
    }
}

bool ExtractionRun::run(const std::vector<ExtractionFile>& files) {
    stopRequested_.store(false);
    if (files.empty())
        return true;
    recordsWritten_ = 0;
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
            writeOvenLog("Oven Stopped by User");
            stopLogged = true;
            break;
        }
        decodeFile(files[row]);
    }
    if (!stopLogged && stopRequested())
        writeOvenLog("Oven Stopped by User");
    inProgress_.store(false);
    stopRequested_.store(false);
    std::string total;
    appendDecimal(total, recordsWritten_);
    writeOvenLog("Completing Extraction with " + total + " Records");
    writeOvenLog("Oven Stopped");
    closeFiles();
    view_.setStatus("");
    view_.showMessage(ExtractionIcon::Information, "Morvil Report", total + " Records Written");
    view_.selectRow(-1);
    setProgressValue(0);
    return true;
}

}  // namespace tevra
