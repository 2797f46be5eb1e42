#pragma once
// Test helpers for the extraction engine: a view that records what the run shows, a
// temporary folder for CDR files, and runs of one decoder or a whole file list that
// hand back the output text and the log messages.

#include "extraction/extraction_run.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace tevra::test {

using Bytes = std::vector<unsigned char>;

struct RecordedMessage {
    MessageIcon icon;
    std::string title;
    std::string text;
    // The closing report (showReport), kept in order among the messages as the box a
    // face of messages shows for it.
    bool report = false;
};

// Records every call of the run; asks the run to stop at the pumpEvents call number
// `stopAfterPumps` (1-based) when `run` is set.
class RecordingView : public ExtractionView {
public:
    void setProgress(int value) override { progress.push_back(value); }
    void setStatus(const std::string& text) override { statuses.push_back(text); }
    void selectRow(int row) override { rows.push_back(row); }
    void showMessage(MessageIcon icon, const std::string& title, const std::string& text) override {
        messages.push_back({icon, title, text});
    }
    void showReport(const std::string& text) override {
        messages.push_back({MessageIcon::Information, kOvenReportTitle, text, true});
    }
    void pumpEvents() override {
        ++pumps;
        if (run != nullptr && stopAfterPumps > 0 && pumps == stopAfterPumps) run->requestStop();
    }

    std::vector<int> progress;
    std::vector<std::string> statuses;
    std::vector<int> rows;
    std::vector<RecordedMessage> messages;
    int pumps = 0;
    int stopAfterPumps = 0;
    ExtractionRun* run = nullptr;
};

// A folder of the test's own (support/temp_folder.h) that the test writes its CDR files into.
class CdrFolder : public TempFolder {
public:
    CdrFolder() : TempFolder("tevra-test-") {}

    const std::filesystem::path& root() const { return TempFolder::path(); }
    std::string path(std::string_view name) const { return (root() / name).string(); }

    // Writes `bytes` to root/folder/file (folder may be empty) and returns the full path.
    std::string writeFile(std::string_view folder, std::string_view file, const Bytes& bytes) const {
        std::filesystem::path dir = folder.empty() ? root() : root() / folder;
        std::filesystem::create_directories(dir);
        std::filesystem::path full = dir / file;
        std::ofstream out(full, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return full.string();
    }
    std::string writeFile(std::string_view file, const Bytes& bytes) const { return writeFile("", file, bytes); }
};

inline std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The messages of a log, time stamps checked ("YYYY-MM-dd  HH:mm:ss" and eight spaces)
// and removed, CR LF checked and removed.
inline std::vector<std::string> logMessages(const std::string& logText) {
    std::vector<std::string> messages;
    std::size_t start = 0;
    while (start < logText.size()) {
        std::size_t end = logText.find("\r\n", start);
        if (end == std::string::npos) {
            ADD_FAILURE() << "log line without CR LF: " << logText.substr(start);
            break;
        }
        std::string line = logText.substr(start, end - start);
        bool stamped = line.size() >= 28 && line[4] == '-' && line[7] == '-' && line.substr(10, 2) == "  " &&
                       line[14] == ':' && line[17] == ':' && line.substr(20, 8) == std::string(8, ' ');
        if (!stamped) ADD_FAILURE() << "log line without its time stamp: " << line;
        messages.push_back(stamped ? line.substr(28) : line);
        start = end + 2;
    }
    return messages;
}

// Output lines without their CR LF (a missing CR LF is reported).
inline std::vector<std::string> outputLines(const std::string& outputText) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < outputText.size()) {
        std::size_t end = outputText.find("\r\n", start);
        if (end == std::string::npos) {
            ADD_FAILURE() << "output line without CR LF: " << outputText.substr(start);
            break;
        }
        lines.push_back(outputText.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// True unless the run failed: it completed, or a Stop ended it.
inline bool notFailed(const ExtractionResult& result) { return result.outcome != RunOutcome::Failed; }

struct RunResult {
    bool started = false;  // notFailed
    RunOutcome outcome;
    std::string output;                     // the output file's text
    std::vector<std::string> lines;         // output lines without CR LF
    std::vector<std::string> log;           // every log message, time stamps removed
    std::vector<std::string> decoderLog;    // the log without the run's two start and two end lines
    std::vector<RecordedMessage> messages;  // message boxes, the end message included
    int32_t recordsWritten = 0;
    RecordingView view;
};

// Options with the output and log files in `folder`.
inline ExtractionOptions optionsIn(const CdrFolder& folder, ExtractionOptions options = {}) {
    options.outputPath = folder.path("morvil.txt");
    options.logPath = folder.path("morvil.log");
    return options;
}

// Runs a list of files; `stopAfterPumps` > 0 requests a stop at that pumpEvents call.
inline RunResult runFiles(const std::vector<ExtractionFile>& files, const ExtractionOptions& options,
                          DecoderMemory& memory, int stopAfterPumps = 0) {
    RunResult result;
    ExtractionRun run(options, result.view, memory);
    result.view.run = &run;
    result.view.stopAfterPumps = stopAfterPumps;
    const ExtractionResult ended = run.run(files);
    result.view.run = nullptr;
    result.started = notFailed(ended);
    result.recordsWritten = ended.recordsWritten;
    result.output = readText(options.outputPath);
    result.lines = outputLines(result.output);
    result.log = logMessages(readText(options.logPath));
    result.messages = result.view.messages;
    if (result.log.size() >= 4) result.decoderLog.assign(result.log.begin() + 2, result.log.end() - 2);
    return result;
}

// Runs the decoder of `type` ("EWSD", "CDOT38", ...) on one file. The end message box of
// the run is left out of `messages`, so only the decoder's own boxes remain.
inline RunResult runDecoder(const std::string& type, const std::string& path, const CdrFolder& folder,
                            ExtractionOptions options = {}, DecoderMemory* memory = nullptr) {
    DecoderMemory fresh;
    RunResult result = runFiles({{path, type}}, optionsIn(folder, std::move(options)), memory ? *memory : fresh);
    if (!result.messages.empty() && result.messages.back().report) result.messages.pop_back();
    return result;
}

// The store of records set aside beside the folder's output, split into lines of
// tab-separated fields (no store: none).
inline std::vector<std::vector<std::string>> setAsideLines(const CdrFolder& folder,
                                                           const std::string& name = "morvil.setaside.tsv") {
    std::vector<std::vector<std::string>> lines;
    for (const std::string& line : outputLines(readText(folder.path(name)))) {
        std::vector<std::string> fields;
        std::size_t start = 0;
        for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
            fields.push_back(line.substr(start, tab - start));
        fields.push_back(line.substr(start));
        lines.push_back(std::move(fields));
    }
    return lines;
}

// Bytes from a list of byte values, for fixtures written as readable lines.
inline Bytes bytes(std::initializer_list<int> values) {
    Bytes out;
    for (int v : values) out.push_back(static_cast<unsigned char>(v));
    return out;
}

inline Bytes& operator+=(Bytes& a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline Bytes operator+(Bytes a, const Bytes& b) {
    a += b;
    return a;
}

}  // namespace tevra::test
