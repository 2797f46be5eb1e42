#include "ui/worker_run.h"

#include "platform/program.h"
#include "ui/message_box.h"
#include "ui/stop_cancel.h"

#include <QPointer>
#include <QThread>
#include <QWidget>

#include <exception>
#include <string>

namespace tevra::ui {

WorkerRun::WorkerRun(QObject* window) : QObject(nullptr), window_(window) {}

WorkerRun::~WorkerRun() {
    if (!thread_) return;
    // The window is going away during a run: no one is left to answer the run, so it
    // is stopped at its next stop point and waited for.
    bridge_.close();
    stopRun();
    thread_->wait();
    std::lock_guard ended(ended_);
}

bool WorkerRun::start(std::function<void()> work, std::function<void()> stop) {
    if (thread_) return false;
    stopRequested_ = false;
    stop_ = std::move(stop);
    thread_.reset(QThread::create([this, work = std::move(work)] {
        try {
            work();
        } catch (const std::exception& e) {
            reportEscapedFailure(e.what());
        } catch (...) {
            reportEscapedFailure("The run ended on an unknown failure.");
        }
        // What the run leaves for the window is handed over here (see onThreadFinished).
        std::lock_guard ended(ended_);
    }));
    connect(thread_.get(), &QThread::finished, this, &WorkerRun::onThreadFinished, Qt::QueuedConnection);
    thread_->start();
    return true;
}

// A failure that no step of the run caught would end the whole program on the
// worker thread; it ends only the run, and the window shows what it was.
void WorkerRun::reportEscapedFailure(const std::string& text) {
    QPointer<QWidget> window = qobject_cast<QWidget*>(window_);
    bridge_.call([window, text] {
        messageBox(window, MessageIcon::Critical, QString::fromUtf8(kProgramTitle), QString::fromStdString(text));
    });
}

std::shared_ptr<DbConnection> WorkerRun::openRunConnection(const SignIn& signIn) {
    std::shared_ptr<DbConnection> connection = openConnection(signIn);
    cancelOnStop(signIn, connection);
    return connection;
}

void WorkerRun::cancelOnStop(const SignIn& signIn, const std::shared_ptr<DbConnection>& connection) {
    RunConnection added{signIn, connection, connection->connectionId()};
    bool stopped = false;
    {
        std::lock_guard lock(connectionsMutex_);
        connections_.push_back(added);
        stopped = stopRequested_.load();
    }
    // A Stop pressed while the connection was being opened found nothing to cancel.
    if (stopped && cancelOnStop_) bridge_.post([this, added] { cancel(added); });
}

// The cancel repeats while the connection has the id it had: the run closes it at its end.
void WorkerRun::cancel(const RunConnection& connection) {
    cancelRunStatement(
        window_, connection.signIn, connection.id, noAnswer_ ? noAnswer_ : [] {},
        [weak = connection.connection, id = connection.id] {
            std::shared_ptr<DbConnection> open = weak.lock();
            return open && open->connectionId() == id;
        });
}

void WorkerRun::requestStop() {
    if (thread_) stopRun();
}

// The flag, the run's own stop, and the cancel on every connection the run opened.
void WorkerRun::stopRun() {
    std::vector<RunConnection> running;
    {
        std::lock_guard lock(connectionsMutex_);
        stopRequested_ = true;
        running = connections_;
    }
    if (stop_) stop_();
    if (!cancelOnStop_) return;
    for (const RunConnection& connection : running) cancel(connection);
}

bool WorkerRun::unloadWhenDone() {
    if (!thread_) return true;
    deleteWhenDone_ = true;
    return false;
}

bool WorkerRun::keepWhenDone() {
    if (!thread_) return false;
    deleteWhenDone_ = false;
    return true;
}

void WorkerRun::onThreadFinished() {
    thread_->wait();
    // Taken after the worker let it go: what the run wrote is published to this thread
    // by a lock that a thread checker sees, besides Qt's own wait.
    { std::lock_guard ended(ended_); }
    thread_.reset();
    stop_ = nullptr;
    {
        std::lock_guard lock(connectionsMutex_);
        connections_.clear();
    }
    emit finished();
    if (deleteWhenDone_ && window_) window_->deleteLater();
}

}  // namespace tevra::ui
