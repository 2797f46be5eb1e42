#include "ui/worker_run.h"

#include <QThread>

namespace tevra::ui {

WorkerRun::WorkerRun(QObject* window) : QObject(nullptr), window_(window) {}

WorkerRun::~WorkerRun() {
    if (!thread_)
        return;
    // The window is going away during a run: no one is left to answer the run, so it
    // is stopped at its next stop point and waited for.
    bridge_.close();
    stopRequested_ = true;
    if (stop_)
        stop_();
    thread_->wait();
}

bool WorkerRun::start(std::function<void()> work, std::function<void()> stop) {
    if (thread_)
        return false;
    stopRequested_ = false;
    stop_ = std::move(stop);
    thread_.reset(QThread::create(std::move(work)));
    connect(thread_.get(), &QThread::finished, this, &WorkerRun::onThreadFinished, Qt::QueuedConnection);
    thread_->start();
    return true;
}

void WorkerRun::requestStop() {
    if (!thread_)
        return;
    stopRequested_ = true;
    if (stop_)
        stop_();
}

bool WorkerRun::unloadWhenDone() {
    if (!thread_)
        return true;
    deleteWhenDone_ = true;
    return false;
}

void WorkerRun::onThreadFinished() {
    thread_->wait();
    thread_.reset();
    stop_ = nullptr;
    emit finished();
    if (deleteWhenDone_ && window_)
        window_->deleteLater();
}

}  // namespace tevra::ui
