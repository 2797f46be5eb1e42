#include "extraction/extraction_run.h"

#include "core/text.h"
#include "extraction/block_reader.h"
#include "extraction/compressed_file.h"
#include "extraction/decode_helpers.h"
#include "extraction/run_ledger.h"
#include "platform/program.h"
#include "platform/whole_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

namespace tevra {

namespace {

// Output and log go to the file in pieces of this size.
constexpr std::size_t kBufferSize = 1 << 20;

}  // namespace

// A text file of the run, written through a large buffer; the first failed write is
// kept so that the run can report it instead of claiming a complete file. The file
// replaces its target only when the run has succeeded (WholeFile), so a failed run
// leaves the previous file as it was and two runs on one file never mix their lines.
class ExtractionRun::Writer {
public:
    Writer(std::string path, FileAccess access) : path_(std::move(path)), access_(access) {
        buffer_.reserve(kBufferSize);
    }

    bool open() {
        try {
            file_.emplace(path_, access_);
        } catch (const FileWriteError& failure) {
            error_ = failure.reason();
        }
        return file_.has_value();
    }
    void appendLine(std::string_view text) {
        if (buffer_.size() + text.size() + 2 > kBufferSize) flush();
        buffer_.append(text);
        buffer_.append("\r\n", 2);
    }
    void writeOut(const char* data, std::size_t size) {
        attempt([&] { file_->write(data, size); });
    }
    // Writes what is buffered and closes the file; the target is not replaced yet.
    void finish() {
        flush();
        attempt([&] { file_->finish(); });
    }
    // The finished file takes the place of the target.
    bool replaceTarget() {
        attempt([&] { file_->commit(); });
        return error_.empty();
    }
    const std::string& path() const { return path_; }
    const std::string& error() const { return error_; }
    bool failed() const { return !error_.empty(); }
    bool direct() const { return file_ && file_->direct(); }

private:
    void attempt(const std::function<void()>& step) {
        if (!file_ || !error_.empty()) return;
        try {
            step();
        } catch (const FileWriteError& failure) {
            error_ = failure.reason();
        }
    }
    void flush() {
        writeOut(buffer_.data(), buffer_.size());
        buffer_.clear();
    }

    std::string path_;
    FileAccess access_;
    std::optional<WholeFile> file_;
    std::string buffer_;
    std::string error_;
};

// One writer per output: a run holds a lock file beside its output (".NAME.lock") from
// its start to its end, so that a second run into the same output is refused at once
// instead of replacing the first run's lines with its own. The lock file names the run
// that holds it. The holder removes it before it lets go; a run that locked a file
// already removed that way tries again with the file now under the name.
class ExtractionRun::OutputLock {
public:
    // Empty `problem()` when held.
    explicit OutputLock(const std::string& output) {
        std::filesystem::path target(output);
        path_ = target.parent_path() / ("." + target.filename().string() + ".lock");
        for (int attempt = 0; attempt < 100 && !lock(output); ++attempt) {
        }
    }
    ~OutputLock() {
        if (fd_ < 0) return;
        ::unlink(path_.c_str());
        ::close(fd_);
    }
    OutputLock(const OutputLock&) = delete;
    OutputLock& operator=(const OutputLock&) = delete;
    const std::string& problem() const { return problem_; }

private:
    // False when the file locked was removed by the run that held it before: try again.
    bool lock(const std::string& output) {
        int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        // A folder where no lock can be made is one where the output cannot be made
        // either: the output's own writer names the reason.
        if (fd < 0) return true;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            char holder[512] = {};
            ssize_t n = ::pread(fd, holder, sizeof holder - 1, 0);
            std::string who = n > 0 ? std::string(holder, static_cast<std::size_t>(n)) : std::string("another run");
            problem_ = "The output file " + output + " is being written by another extraction (" + who +
                       "). The extraction was not started.";
            ::close(fd);
            return true;
        }
        struct stat held {
        }, named{};
        if (::fstat(fd, &held) != 0 || ::stat(path_.c_str(), &named) != 0 || held.st_ino != named.st_ino ||
            held.st_dev != named.st_dev) {
            ::close(fd);
            return false;
        }
        char host[256] = {};
        ::gethostname(host, sizeof host - 1);
        std::string who = "process " + std::to_string(::getpid()) + " on " + host + ", started " + startTime();
        // The holder's name is only for the message of a refused run.
        if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, who.data(), who.size(), 0) < 0) who.clear();
        fd_ = fd;
        return true;
    }
    static std::string startTime();

    std::filesystem::path path_;
    int fd_ = -1;
    std::string problem_;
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

// "YYYY-MM-DD HH:MM:SS" of the local time now, as the ledger records a run.
std::string ledgerTimeStamp() {
    std::string stamp = logTimeStamp();
    return stamp.replace(10, 2, " ");
}

const char* const kSetAsideExtension = ".setaside.tsv";

// Outputs that are not a file of their own: the store goes beside the log then.
bool isStreamPath(const std::string& path) {
    return path == "-" || path.rfind("/dev/", 0) == 0 || path.rfind("/proc/", 0) == 0;
}

// The text with its control characters shown as \r, \n or \xNN, so that a refused
// value is visible in one line of a message.
std::string visible(std::string_view text) {
    static const char* hex = "0123456789ABCDEF";
    std::string shown;
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (c == '\r')
            shown += "\\r";
        else if (c == '\n')
            shown += "\\n";
        else if (byte < 0x20 || byte == 0x7F)
            shown.append("\\x").append(1, hex[byte >> 4]).append(1, hex[byte & 15]);
        else
            shown += c;
    }
    return shown;
}

}  // namespace

std::string codePrefixProblem(std::string_view prefix) {
    if (prefix.size() <= 4 && allDigits(prefix)) return {};
    return "The Code Prefix for CDOT is at most 4 digits, not '" + visible(prefix) + "'.";
}

std::string dataYearProblem(std::string_view caption, std::string_view year) {
    if (!year.empty() && allDigits(year)) return {};
    return "The " + std::string(caption) + " is a year in digits, not '" + visible(year) + "'.";
}

std::string optionsProblem(const ExtractionOptions& options) {
    std::string problem = codePrefixProblem(options.cdotPrefix);
    if (problem.empty()) problem = dataYearProblem("E10B Data Year", options.e10bYear);
    if (problem.empty()) problem = dataYearProblem("CDOT Data Year", options.cdotYear);
    return problem;
}

std::string ExtractionRun::OutputLock::startTime() { return ledgerTimeStamp(); }

std::string setAsidePathFor(const std::string& outputPath, const std::string& logPath) {
    const std::string& beside = isStreamPath(outputPath) ? logPath : outputPath;
    std::filesystem::path path(beside);
    return (path.parent_path() / path.stem()).string() + kSetAsideExtension;
}

ExtractionRun::ExtractionRun(ExtractionOptions options, ExtractionView& view, DecoderMemory& memory)
    : options_(std::move(options)), view_(view), memory_(memory) {
    setAsidePath_ =
        options_.setAsidePath.empty() ? setAsidePathFor(options_.outputPath, options_.logPath) : options_.setAsidePath;
    transitFilter_.store(options_.transitFilter);
    lacFromFolder_.store(options_.lacFromFolder);
}

ExtractionRun::~ExtractionRun() = default;

void ExtractionRun::flushOutput() {
    const std::size_t size = static_cast<std::size_t>(outputNext_ - outputBuffer_.data());
    output_->writeOut(outputBuffer_.data(), size);
    // The fingerprint under which the import's ledger knows the file it loads, taken
    // from the bytes just written while they are still in the cache.
    if (outputFingerprint_) outputFingerprint_->add(reinterpret_cast<const unsigned char*>(outputBuffer_.data()), size);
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

void ExtractionRun::setAside(std::string_view reason, uint64_t offset, const unsigned char* bytes, std::size_t size) {
    // A tab or line end in a path would split the line: such bytes are shown as \xNN.
    std::string line = currentFile_ ? visible(currentFile_->path) : std::string();
    line += '\t';
    appendDecimal(line, static_cast<int64_t>(offset));
    line += '\t';
    line += currentFile_ ? familyName(currentFile_->family) : "Unknown";
    line += '\t';
    line += reason;
    line += '\t';
    appendHexDigits(line, bytes, 1, size);
    setAside_->appendLine(line);
    noteWriteFailure(*setAside_);
    ++fileSetAside_[std::string(reason)];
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
    for (const std::string* other : {&options_.outputPath, &options_.logPath})
        if (same(setAsidePath_, *other))
            return "The file of records set aside and the " +
                   std::string(other == &options_.logPath ? "log" : "output") + " file are the same file " +
                   setAsidePath_ + ".";
    for (const std::string* written : {&options_.outputPath, &options_.logPath, &setAsidePath_})
        for (const ExtractionFile& file : files)
            if (same(*written, file.path))
                return "The file " + *written + " is listed for extraction and cannot be written by it.";
    return {};
}

// Empty when the files are open; otherwise why the run cannot start, with nothing open.
std::string ExtractionRun::openFiles(const std::vector<ExtractionFile>& files) {
    if (std::string clash = clashingFile(files); !clash.empty()) return clash + " The extraction was not started.";
    if (!isStreamPath(options_.outputPath)) {
        outputLock_ = std::make_unique<OutputLock>(options_.outputPath);
        if (std::string problem = outputLock_->problem(); !problem.empty()) {
            outputLock_.reset();
            return problem;
        }
    }
    // The output and the store of records set aside hold calls; the log only names
    // files and counts.
    output_ = std::make_unique<Writer>(options_.outputPath, FileAccess::OwnerOnly);
    log_ = std::make_unique<Writer>(options_.logPath, FileAccess::Usual);
    setAside_ = std::make_unique<Writer>(setAsidePath_, FileAccess::OwnerOnly);
    for (Writer* writer : {output_.get(), log_.get(), setAside_.get()}) {
        if (!writer->open()) {
            std::string problem = "Cannot create the file " + writer->path() + ": " + writer->error() +
                                  ". The extraction was not started.";
            output_.reset();
            log_.reset();
            setAside_.reset();
            outputLock_.reset();
            return problem;
        }
    }
    // Only the extraction ledger names the output by its fingerprint.
    if (!options_.ledgerFolder.empty()) outputFingerprint_ = std::make_unique<ContentHash>();
    writeFailed_ = false;
    outputBuffer_.assign(kBufferSize, '\0');
    outputNext_ = outputBuffer_.data();
    outputEnd_ = outputNext_ + outputBuffer_.size();
    return {};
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

// Ends the log with the run's outcome and closes the files. When all were written, the
// output and its store of records set aside replace their targets, and the log its own;
// when one was not, the run has failed: the failure is shown, the log records it if it
// can, and no file is replaced but that log. `keepOutput`: no file was decoded, so the
// previous output and store stay as they were. Returns the failures shown, a line each;
// empty when every file was written.
std::string ExtractionRun::closeFiles(const std::string& total, bool keepOutput) {
    flushOutput();
    // The ledger's entries go to the disk while the output does; they take their place in
    // the ledger only once the output has taken its own (run). A file written directly
    // holds more than this run's lines: it has no fingerprint.
    if (ledger_ && !keepOutput && !output_->failed())
        ledger_->prepare(output_->direct() ? std::string() : outputFingerprint_->digest());
    if (output_->failed()) {
        writeOvenLog(writeFailureText(*output_));
    } else if (setAside_->failed()) {
        writeOvenLog(writeFailureText(*setAside_));
    } else {
        if (keepOutput) writeOvenLog("No File Decoded: the Output File " + options_.outputPath + " Is Left As It Was");
        writeOvenLog("Completing Extraction with " + total + " Records");
    }
    writeOvenLog("Oven Stopped");
    output_->finish();
    log_->finish();
    // A store that holds nothing is not kept: it need not wait for the disk.
    if (recordsSetAside() > 0) setAside_->finish();
    bool whole = !output_->failed() && !log_->failed() && !setAside_->failed();
    bool written = whole && (keepOutput || (output_->replaceTarget() && replaceSetAside()));
    if (written || !log_->failed()) log_->replaceTarget();
    std::string failures;
    for (Writer* writer : {output_.get(), log_.get(), setAside_.get()}) {
        if (!writer->failed()) continue;
        const std::string failure = writeFailureText(*writer);
        view_.showMessage(MessageIcon::Critical, kProgramTitle, failure);
        failures += (failures.empty() ? "" : "\n") + failure;
    }
    outputFingerprint_.reset();
    output_.reset();
    log_.reset();
    setAside_.reset();
    outputLock_.reset();
    outputBuffer_ = {};
    outputNext_ = outputEnd_ = nullptr;
    return failures;
}

// The store goes in place with the output it belongs to. A run that set nothing aside
// makes none, and removes the store of an earlier run, which would belong to no output.
bool ExtractionRun::replaceSetAside() {
    if (recordsSetAside() > 0) return setAside_->replaceTarget();
    std::error_code ignored;
    if (!setAside_->direct()) std::filesystem::remove(setAsidePath_, ignored);
    return true;
}

int64_t ExtractionRun::recordsSetAside() const {
    int64_t count = 0;
    for (const auto& [reason, n] : runSetAside_) count += n;
    return count;
}

// The closing report: the count, then the files skipped and the records set aside when
// there were any.
std::string ExtractionRun::reportText(const std::string& total, bool keptOutput) const {
    std::string text = total + " Records Written";
    if (filesSkipped_ > 0)
        text += "\n" + std::to_string(filesSkipped_) + (filesSkipped_ == 1 ? " File" : " Files") +
                " Skipped  -  Extracted Before";
    if (keptOutput) text += "\nNo file was decoded: the output file " + options_.outputPath + " is left as it was.";
    if (int64_t setAside = recordsSetAside(); setAside > 0)
        text += "\n" + std::to_string(setAside) + " Records Set Aside in " + setAsidePath_;
    return text;
}

// A member of a compressed file is unpacked first and read under its name; one that
// cannot be unpacked at all is said, like a file that cannot be opened.
void ExtractionRun::decodeListed(const ExtractionFile& file) {
    std::unique_ptr<UnpackedMember> unpacked;
    if (!file.archive.empty()) {
        try {
            unpacked = std::make_unique<UnpackedMember>(file);
        } catch (const std::exception& error) {
            view_.showMessage(MessageIcon::Critical, kProgramTitle, error.what());
            return;
        }
        archiveDamage_ = unpacked->damage();
    }
    if (ledger_)
        decodeWithLedger(file);
    else
        decodeFile(file);
    archiveDamage_.clear();
}

void ExtractionRun::decodeFile(const ExtractionFile& file) {
    currentFile_ = &file;
    fileSetAside_.clear();
    fileDamaged_ = false;
    // A decoder reports the errors it expects itself; anything else thrown out of one
    // is shown here and the run goes on with the next file.
    try {
        if (Decoder decode = decoderOf(file.family)) {
            ++filesDecoded_;
            decode(file.path, *this);
        } else {
            writeOvenLog("File " + file.path + " Skipped  -  File Type Unknown");
        }
    } catch (const std::exception& error) {
        reportFileError(error);
    }
    // The records before an archive's damage are decoded and counted; the file is not whole.
    if (!archiveDamage_.empty()) {
        fileDamaged_ = true;
        noteAtEnd(archiveDamage_);
    }
    for (const auto& [reason, count] : fileSetAside_) runSetAside_[reason] += count;
    currentFile_ = nullptr;
}

// The file's fingerprint is taken around its decoding; a file extracted before is
// logged, and skipped (not counted) when the run skips such files.
void ExtractionRun::decodeWithLedger(const ExtractionFile& file) {
    RunLedger::Check check = ledger_->beforeDecode(file);
    if (!check.logLine.empty()) writeOvenLog(check.logLine);
    if (check.skip) {
        ++filesSkipped_;
        return;
    }
    const uint32_t before = static_cast<uint32_t>(recordsWritten_);
    const std::size_t unreadBefore = filesNotReadWhole_.size();
    const bool stoppedBefore = stopRequested();
    span_ = &ledger_->span();
    BlockObserver* previous = observeBlockReads(ledger_.get());
    decodeFile(file);
    observeBlockReads(previous);
    span_ = nullptr;
    // A file ended by a stop or a read error is not whole in the output, nor one given
    // up at damage.
    LedgerStatus status = LedgerStatus::Whole;
    if (fileDamaged_)
        status = LedgerStatus::Damaged;
    else if (filesNotReadWhole_.size() != unreadBefore || stopRequested() != stoppedBefore)
        status = LedgerStatus::Partial;
    std::string found =
        ledger_->afterDecode(file, static_cast<uint32_t>(recordsWritten_) - before, status, fileSetAside_);
    if (!found.empty()) writeOvenLog(found);
}

// The message lists the files extracted before, and a ledger that could not be used is
// said so.
void ExtractionRun::finishLedger() {
    if (!ledger_) return;
    if (std::string before = ledger_->extractedBeforeText(); !before.empty())
        view_.showMessage(MessageIcon::Information, kProgramTitle, before);
    if (!ledger_->problem().empty()) view_.showMessage(MessageIcon::Critical, kProgramTitle, ledger_->problem());
    ledger_.reset();
}

// A read error cuts the file short; any other error ended it at damage.
void ExtractionRun::reportFileError(const std::exception& error) {
    view_.showMessage(MessageIcon::Critical, kProgramTitle, error.what());
    if (auto* readError = dynamic_cast<const FileReadError*>(&error))
        filesNotReadWhole_.push_back(readError->path());
    else
        fileDamaged_ = true;
}

// The lines decoded from a file before its read error stay in the output (uncounted):
// the output is not the whole of the listed files.
std::string ExtractionRun::readFailureText() const {
    std::string names;
    for (const std::string& path : filesNotReadWhole_) names += (names.empty() ? "" : ", ") + path;
    bool one = filesNotReadWhole_.size() == 1;
    return std::string("The extraction failed: the file") + (one ? " " : "s ") + names +
           " could not be read whole. The output holds the lines decoded from " + (one ? "it" : "them") +
           " before the read error; they are not counted in the records written.";
}

ExtractionResult ExtractionRun::run(const std::vector<ExtractionFile>& files) {
    stopRequested_.store(false);
    if (files.empty()) return {RunOutcome::Completed};
    recordsWritten_ = 0;
    filesNotReadWhole_.clear();
    runSetAside_.clear();
    notes_.clear();
    filesDecoded_ = filesSkipped_ = 0;
    std::string problem = optionsProblem(options_);
    if (problem.empty()) problem = openFiles(files);
    if (!problem.empty()) {
        view_.showMessage(MessageIcon::Critical, kProgramTitle, problem);
        return {{RunOutcome::Failed, problem}};
    }
    inProgress_.store(true);
    view_.setRunning(true);
    if (!options_.ledgerFolder.empty())
        ledger_ = std::make_unique<RunLedger>(options_.ledgerFolder, options_.skipExtracted, options_.outputPath,
                                              ledgerTimeStamp());
    writeOvenLog("Starting Oven");
    writeOvenLog("Automatic Mode Set For Extraction");
    bool stopLogged = false;
    for (std::size_t row = 0; row < files.size(); ++row) {
        view_.setStatus("Processing File  " + files[row].path);
        view_.selectRow(static_cast<int>(row));
        setProgressValue(0);
        // A face without a way into the decoders stops the run here, between files.
        if (view_.stopRequested()) requestStop();
        if (stopRequested()) {
            if (!writeFailed_) writeOvenLog("Oven Stopped by User");
            stopLogged = true;
            break;
        }
        decodeListed(files[row]);
    }
    const bool stopped = stopRequested() && !writeFailed_;
    if (!stopLogged && stopped) writeOvenLog("Oven Stopped by User");
    inProgress_.store(false);
    stopRequested_.store(false);
    if (!filesNotReadWhole_.empty()) writeOvenLog(readFailureText());
    std::string total;
    appendDecimal(total, recordsWritten_);
    // A run that skipped every file it could decode has nothing to put in place of the
    // output of the run that extracted them.
    const bool keepOutput = filesDecoded_ == 0 && filesSkipped_ > 0;
    std::string failure = closeFiles(total, keepOutput);
    // The files decoded go into the ledger once the output is in place, and before the
    // closing messages, which wait for the face: the ledger's lock is held until then.
    if (ledger_ && failure.empty() && !keepOutput) ledger_->record();
    view_.setStatus("");
    view_.setRunning(false);
    if (!notes_.empty()) {
        std::string text;
        for (const std::string& note : notes_) text += (text.empty() ? "" : "\n\n") + note;
        view_.showMessage(MessageIcon::Information, kProgramTitle, text);
    }
    const std::string report = failure.empty() ? reportText(total, keepOutput) : std::string();
    if (failure.empty()) view_.showReport(report);
    finishLedger();
    if (!filesNotReadWhole_.empty()) {
        view_.showMessage(MessageIcon::Critical, kProgramTitle, readFailureText());
        failure += (failure.empty() ? "" : "\n") + readFailureText();
    }
    view_.selectRow(-1);
    setProgressValue(0);
    if (!failure.empty()) return {{RunOutcome::Failed, failure}, recordsWritten_};
    return {{stopped ? RunOutcome::Cancelled : RunOutcome::Completed, report}, recordsWritten_};
}

}  // namespace tevra
