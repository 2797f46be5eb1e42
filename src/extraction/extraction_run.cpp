#include "extraction/extraction_run.h"

#include "core/text.h"
#include "extraction/block_reader.h"
#include "extraction/decode_helpers.h"
#include "extraction/run_ledger.h"
#include "platform/program.h"
#include "platform/whole_file.h"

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

ExtractionRun::ExtractionRun(ExtractionOptions options, ExtractionView& view, DecoderMemory& memory)
    : options_(std::move(options)), view_(view), memory_(memory) {
    transitFilter_.store(options_.transitFilter);
    lacFromFolder_.store(options_.lacFromFolder);
}

ExtractionRun::~ExtractionRun() = default;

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
    // The output holds every call of the files; the log only names files and counts.
    output_ = std::make_unique<Writer>(options_.outputPath, FileAccess::OwnerOnly);
    log_ = std::make_unique<Writer>(options_.logPath, FileAccess::Usual);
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
    if (written || !log_->failed()) log_->replaceTarget();
    for (Writer* writer : {output_.get(), log_.get()}) {
        if (writer->failed()) view_.showMessage(MessageIcon::Critical, kProgramTitle, writeFailureText(*writer));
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

// The file's fingerprint is taken around its decoding; a file extracted before is
// logged, and skipped (not counted) when the run skips such files.
void ExtractionRun::decodeWithLedger(const ExtractionFile& file) {
    RunLedger::Check check = ledger_->beforeDecode(file);
    if (!check.logLine.empty()) writeOvenLog(check.logLine);
    if (check.skip) return;
    const uint32_t before = static_cast<uint32_t>(recordsWritten_);
    const std::size_t unreadBefore = filesNotReadWhole_.size();
    const bool stoppedBefore = stopRequested();
    span_ = &ledger_->span();
    BlockObserver* previous = observeBlockReads(ledger_.get());
    decodeFile(file);
    observeBlockReads(previous);
    span_ = nullptr;
    // A file ended by a stop or a read error is not whole in the output.
    const bool whole = filesNotReadWhole_.size() == unreadBefore && stopRequested() == stoppedBefore;
    std::string found = ledger_->afterDecode(file, static_cast<uint32_t>(recordsWritten_) - before, whole);
    if (!found.empty()) writeOvenLog(found);
}

// The files decoded whole go into the ledger once the output is in place; the message
// lists the files extracted before, and a ledger that could not be used is said so.
void ExtractionRun::finishLedger(bool outputWritten) {
    if (!ledger_) return;
    if (outputWritten) ledger_->record();
    if (std::string before = ledger_->extractedBeforeText(); !before.empty())
        view_.showMessage(MessageIcon::Information, kProgramTitle, before);
    if (!ledger_->problem().empty()) view_.showMessage(MessageIcon::Critical, kProgramTitle, ledger_->problem());
    ledger_.reset();
}

void ExtractionRun::reportFileError(const std::exception& error) {
    view_.showMessage(MessageIcon::Critical, kProgramTitle, error.what());
    if (auto* readError = dynamic_cast<const FileReadError*>(&error)) filesNotReadWhole_.push_back(readError->path());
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

bool ExtractionRun::run(const std::vector<ExtractionFile>& files) {
    stopRequested_.store(false);
    if (files.empty()) return true;
    if (std::string problem = optionsProblem(options_); !problem.empty()) {
        view_.showMessage(MessageIcon::Critical, kProgramTitle, problem);
        return false;
    }
    recordsWritten_ = 0;
    filesNotReadWhole_.clear();
    if (!openFiles(files)) return false;
    inProgress_.store(true);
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
        if (stopRequested()) {
            if (!writeFailed_) writeOvenLog("Oven Stopped by User");
            stopLogged = true;
            break;
        }
        if (ledger_)
            decodeWithLedger(files[row]);
        else
            decodeFile(files[row]);
    }
    if (!stopLogged && stopRequested() && !writeFailed_) writeOvenLog("Oven Stopped by User");
    inProgress_.store(false);
    stopRequested_.store(false);
    if (!filesNotReadWhole_.empty()) writeOvenLog(readFailureText());
    std::string total;
    appendDecimal(total, recordsWritten_);
    bool succeeded = closeFiles(total);
    view_.setStatus("");
    if (succeeded) view_.showReport(total + " Records Written");
    finishLedger(succeeded);
    if (!filesNotReadWhole_.empty()) {
        view_.showMessage(MessageIcon::Critical, kProgramTitle, readFailureText());
        succeeded = false;
    }
    view_.selectRow(-1);
    setProgressValue(0);
    return succeeded;
}

}  // namespace tevra
