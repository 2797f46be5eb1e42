#pragma once
// What every long job of a window shows while it runs: its progress (a count where the
// work gives one, a busy bar where the server gives none), the time it has taken and
// "Stop". It lives in the window, so a window opened again during its run shows them
// again as they are. At the end it keeps the time taken and says how the job ended:
// "Completed", "Stopped" with the bar where the job stopped, or "Failed".

#include "core/run_view.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QString>
#include <QTimer>
#include <QWidget>

class QProgressBar;
class QPushButton;

namespace tevra::ui {

// The time a job has taken, "00:01:05", counting each second from start() to stop() and
// kept after it; empty before the first start (objectName "runElapsed").
class ElapsedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElapsedLabel(QWidget* parent);
    void start();
    void stop();
    // A message or a question the job waits on: the time the user takes to answer is
    // not the job's. Resumed after a stop it stays stopped.
    void pause();
    void resume();
    bool counting() const { return clock_.isValid(); }

    // Pauses the label for as long as it lives (a box the job waits on).
    class Paused {
    public:
        explicit Paused(ElapsedLabel* label) : label_(label) { label_->pause(); }
        ~Paused() { label_->resume(); }
        Paused(const Paused&) = delete;
        Paused& operator=(const Paused&) = delete;

    private:
        ElapsedLabel* label_;
    };

private:
    void showElapsed();
    qint64 elapsed() const;

    // The time counted before the last pause, and the clock since it (invalid while
    // paused or stopped).
    qint64 banked_ = 0;
    QElapsedTimer clock_;
    bool started_ = false;
    QTimer tick_;
};

class RunProgress : public QWidget {
    Q_OBJECT
public:
    // `bar`: a progress bar the window shows already (it stays where the window put
    // it); without one the widget has its own. Hidden until the first start().
    explicit RunProgress(QWidget* parent, QProgressBar* bar = nullptr);

    // A job begins: the time from 0, "Stop" usable; `counted`: the bar shows a
    // percentage (setPercent), else it is busy.
    void start(bool counted);
    void setPercent(int percent);
    // The job was asked to stop: said at once, while the job comes to its next stop.
    void stopAsked();
    // The job has ended as `ended` says (Cancelled: it was stopped).
    void finish(RunOutcome::Kind ended);

    bool stopping() const { return stopping_; }
    QProgressBar* bar() const { return bar_; }

signals:
    void stopClicked();

private:
    QProgressBar* bar_;
    ElapsedLabel* elapsed_;
    QLabel* state_;
    QPushButton* stop_;
    bool running_ = false;
    bool stopping_ = false;
};

// "00:01:05"
QString formatElapsed(qint64 milliseconds);

}  // namespace tevra::ui
