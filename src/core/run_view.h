#pragma once
// The contract between a long job (an extraction, a CDR table build, a report, an
// update, an import or export, a check) and its face: the window implements the view
// with widgets, the command line with lines on stdout and stderr, the tests with a
// recorder. A job reports through the view as it goes and returns one RunOutcome.

#include "core/message.h"

#include <string>
#include <utility>

namespace tevra {

// How a job ended, with the text its face shows for it: the closing message of a
// completed or cancelled job, the failure of a failed one.
class RunOutcome {
public:
    enum Kind { Completed, Cancelled, Failed };

    // Before a job has ended it has not succeeded.
    RunOutcome() = default;
    // Implicit, so that a kind reads as the outcome it names (`return RunOutcome::Failed;`).
    RunOutcome(Kind kind, std::string text = {}) : kind_(kind), text_(std::move(text)) {}

    Kind kind() const { return kind_; }
    const std::string& text() const { return text_; }
    // Outcomes compare by how the job ended; the texts are for the faces.
    friend bool operator==(const RunOutcome& outcome, Kind kind) { return outcome.kind_ == kind; }
    friend bool operator==(const RunOutcome& a, const RunOutcome& b) { return a.kind_ == b.kind_; }

private:
    Kind kind_ = Failed;
    std::string text_;
};

// What every long job needs from its face beyond its messages. The job calls it from
// the thread it runs on; a window hands each call over to its own thread.
class RunView : public MessageSink {
public:
    // The job's place in its work, 0 to the maximum the job names.
    virtual void setProgress(int value) { (void)value; }
    // One line of what the job does now ("Processing File  a.dat"); empty at its end.
    virtual void setStatus(const std::string& text) { (void)text; }
    // The job started (true) or ended (false): the face sets its run button and its
    // pointer (runButtonCaption).
    virtual void setRunning(bool running) { (void)running; }
    // Asked between the job's steps (records, rows, statements): true ends the job
    // there, as Cancelled. A face whose Stop has its own path into the job (a flag the
    // job holds) keeps the default.
    virtual bool stopRequested() const { return false; }
};

// The caption of a job's run button: "Stop" while it runs, else the window's own
// ("Execute", "Extract Data", ...).
inline const char* runButtonCaption(bool running, const char* idleCaption) { return running ? "Stop" : idleCaption; }

}  // namespace tevra
