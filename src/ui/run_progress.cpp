/*
 * Shows a running job's progress, state and time taken beside a Stop button, and keeps the last
 * figures once the job has ended. The time has two parts: milliseconds banked at each pause, and a
 * clock running since the last start or resume; the one-second timer only renews the text. A job
 * goes through start, then percentages or a busy bar, perhaps a stop request, and finish, which
 * words the outcome from the value the bar has reached. The Stop button only marks the request and
 * emits a signal; ending the work is up to the receiver.
 */
#include "ui/run_progress.h"

#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>

namespace tevra::ui {

QString formatElapsed(qint64 milliseconds) {
    // Rounded down to whole seconds: 65,999 ms gives 65, shown as "00:01:05". Hours do not wrap at
    // 24 and take a third digit from 100 on.
    const qint64 seconds = milliseconds / 1000;
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

ElapsedLabel::ElapsedLabel(QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("runElapsed"));
    setToolTip(QStringLiteral("Time taken"));
    tick_.setInterval(1000);
    connect(&tick_, &QTimer::timeout, this, &ElapsedLabel::showElapsed);
}

void ElapsedLabel::start() {
    banked_ = 0;
    started_ = true;
    clock_.start();
    tick_.start();
    showElapsed();
}

void ElapsedLabel::stop() {
    pause();
    started_ = false;
}

void ElapsedLabel::pause() {
    // The running stretch is banked before the clock is invalidated, and an invalid clock adds
    // nothing, so stop() after pause() counts no time twice.
    if (clock_.isValid()) banked_ += clock_.elapsed();
    clock_.invalidate();
    tick_.stop();
    showElapsed();
}

void ElapsedLabel::resume() {
    // A clock that is already running must not be started again: the stretch since its last start
    // is not banked yet and would be lost.
    if (!started_ || clock_.isValid()) return;
    clock_.start();
    tick_.start();
}

qint64 ElapsedLabel::elapsed() const { return banked_ + (clock_.isValid() ? clock_.elapsed() : 0); }

void ElapsedLabel::showElapsed() { setText(formatElapsed(elapsed())); }

RunProgress::RunProgress(QWidget* parent, QProgressBar* bar) : QWidget(parent), bar_(bar) {
    setObjectName(QStringLiteral("runProgress"));
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(0, 0, 0, 0);
    if (bar_ == nullptr) {
        bar_ = new QProgressBar(this);
        bar_->setObjectName(QStringLiteral("runBar"));
        bar_->setRange(0, 100);
        bar_->setValue(0);
        line->addWidget(bar_, 1);
    }
    state_ = new QLabel(this);
    state_->setObjectName(QStringLiteral("runState"));
    elapsed_ = new ElapsedLabel(this);
    stop_ = new QPushButton(QStringLiteral("Stop"), this);
    stop_->setObjectName(QStringLiteral("runStop"));
    stop_->setAutoDefault(false);
    line->addWidget(state_);
    // Tests the parameter, since bar_ is set by now in either case. Without a bar in this row
    // nothing else stretches, so the space pushes the time and "Stop" to the right.
    if (bar != nullptr) line->addStretch(1);
    line->addWidget(elapsed_);
    line->addWidget(stop_);
    connect(stop_, &QPushButton::clicked, this, [this] {
        if (stopping_ || !running_) return;
        // Marked before the signal goes out, so a directly connected receiver already finds
        // stopping() true.
        stopAsked();
        emit stopClicked();
    });
    setVisible(false);
}

void RunProgress::start(bool counted) {
    stopping_ = false;
    // QProgressBar shows a range of 0 to 0 as busy; setPercent() and finish() recognise a busy bar
    // by that maximum of 0.
    bar_->setRange(0, counted ? 100 : 0);
    bar_->setValue(0);
    bar_->setTextVisible(true);
    state_->setText(QStringLiteral("Running"));
    stop_->setVisible(true);
    stop_->setEnabled(true);
    running_ = true;
    elapsed_->start();
    setVisible(true);
}

void RunProgress::setPercent(int percent) {
    if (bar_->maximum() == 0) bar_->setRange(0, 100);
    bar_->setValue(percent);
}

void RunProgress::stopAsked() {
    stopping_ = true;
    stop_->setEnabled(false);
    state_->setText(QStringLiteral("Stopping"));
}

// A busy bar has no place to show at the end: it stands still, empty. A finished job's
// bar shows a figure only where it says where the job stopped or failed; beside
// "Completed" a figure could only read as work left undone.
void RunProgress::finish(RunOutcome::Kind ended) {
    running_ = false;
    elapsed_->stop();
    if (bar_->maximum() == 0) bar_->setRange(0, 100);
    // A value of 42 reads "Stopped at 42 %"; at 0, as after a busy run, the text names no figure.
    const int reached = bar_->value();
    switch (ended) {
    case RunOutcome::Completed:
        state_->setText(QStringLiteral("Completed"));
        break;
    case RunOutcome::Cancelled:
        state_->setText(reached > 0 ? QStringLiteral("Stopped at %1 %").arg(reached) : QStringLiteral("Stopped"));
        break;
    case RunOutcome::Failed:
        state_->setText(reached > 0 ? QStringLiteral("Failed at %1 %").arg(reached) : QStringLiteral("Failed"));
        break;
    }
    bar_->setTextVisible(ended != RunOutcome::Completed && reached > 0);
    stop_->setVisible(false);
    stopping_ = false;
}

}  // namespace tevra::ui
