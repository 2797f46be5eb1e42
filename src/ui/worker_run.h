#pragma once
// The one plumbing of a window that runs long work: the work runs on a worker thread
// while the window repaints; the window's view reaches the window through the bridge
// (post without waiting, call and wait); Stop sets a flag the work reads and cancels
// the statement on every connection the run opened through it (the one cancel rule of
// session/cancel.h), so a statement held up on the server ends at once. A window
// keeps one WorkerRun as its last member, so that it goes first: when the window is
// destroyed during a run, the run is asked to stop, nothing more reaches the window,
// and the window waits for the worker before the run's state goes. A window that
// ShowForm unloads during a run deletes itself once the run has ended.

#include "session/db.h"
#include "ui/ui_thread_bridge.h"

#include <QObject>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

class QThread;

namespace tevra::ui {

class WorkerRun : public QObject {
    Q_OBJECT
public:
    // `window` is the window the run belongs to; it lives on the UI thread.
    explicit WorkerRun(QObject* window);
    ~WorkerRun() override;
    WorkerRun(const WorkerRun&) = delete;
    WorkerRun& operator=(const WorkerRun&) = delete;

    // Starts `work` on a worker thread. `stop` is what Stop does besides raising the
    // flag (a run with a stop flag of its own passes its requestStop); it is called on
    // the UI thread, also when the window goes during the run. Returns false, doing
    // nothing, while a run goes on.
    bool start(std::function<void()> work, std::function<void()> stop = {});
    // The same for work on the server: the run gets a connection of its own, opened on
    // the worker with `signIn` and closed at the run's end, so that the window's
    // connection stays free; Stop cancels its statement. A `Failure` thrown while
    // opening it or by `work` goes to `failed`, on the worker (DbException unless the
    // window takes more). A window whose run is built on the connection beforehand
    // passes it.
    template <class Failure = DbException>
    bool startOnConnection(SignIn signIn, std::function<void(DbConnection&)> work,
                           std::function<void(const std::type_identity_t<Failure>&)> failed,
                           // NOLINTNEXTLINE(performance-unnecessary-value-param): moved into start() below
                           std::function<void()> stop = {},
                           std::shared_ptr<DbConnection> connection = std::make_shared<DbConnection>()) {
        return start(
            [this, signIn = std::move(signIn), work = std::move(work), failed = std::move(failed),
             connection = std::move(connection)] {
                // Closed on every way out: a Stop's cancel repeats while the connection lasts.
                struct Closer {
                    DbConnection& connection;
                    ~Closer() { connection.close(); }
                } closer{*connection};
                try {
                    connection->connect(signIn);
                    cancelOnStop(signIn, connection);
                    work(*connection);
                } catch (const Failure& failure) {
                    failed(failure);
                }
            },
            std::move(stop));
    }
    // From the worker: a further connection of the run, opened with `signIn`; Stop
    // cancels its statement until the run ends or the connection is gone. Throws
    // DbException.
    std::shared_ptr<DbConnection> openRunConnection(const SignIn& signIn);
    // From the UI thread, before start(): what the window shows when the server does
    // not answer a Stop's cancel within a few seconds (nothing when not set).
    void setNoAnswer(std::function<void()> noAnswer) { noAnswer_ = std::move(noAnswer); }
    // From the UI thread, before start(): false for a run that stops between two of its
    // rows and whose statement is never cut (the export: the rows sent are the file).
    void setCancelOnStop(bool cancel) { cancelOnStop_ = cancel; }
    // True from start() until finished() has been signalled.
    bool running() const { return thread_ != nullptr; }

    // The way from the worker to the window's thread.
    UiThreadBridge& bridge() { return bridge_; }

    // From the UI thread: the Stop button.
    void requestStop();
    // From any thread: Stop was pressed during this run.
    bool stopRequested() const { return stopRequested_.load(); }

    // For ToolWindow::unloadWindow(): true when no run goes on; otherwise false, and
    // the window is deleted (deleteLater) once its run has ended.
    bool unloadWhenDone();
    // For ToolWindow::takeBack(): true when a run goes on, and the window, opened
    // again, is then no longer deleted when the run ends.
    bool keepWhenDone();

signals:
    // On the UI thread, once the worker has ended and its thread is gone.
    void finished();

private:
    // A connection whose statement Stop cancels.
    struct RunConnection {
        SignIn signIn;
        std::weak_ptr<DbConnection> connection;
        unsigned long id = 0;
    };
    void cancelOnStop(const SignIn& signIn, const std::shared_ptr<DbConnection>& connection);
    void cancel(const RunConnection& connection);
    void stopRun();
    void onThreadFinished();
    void reportEscapedFailure(const std::string& text);

    QObject* window_;
    UiThreadBridge bridge_{this};
    std::unique_ptr<QThread> thread_;
    std::function<void()> stop_;
    std::function<void()> noAnswer_;
    bool cancelOnStop_ = true;
    std::atomic<bool> stopRequested_{false};
    // The run's connections; the Stop and the worker's registrations meet under it.
    std::mutex connectionsMutex_;
    std::vector<RunConnection> connections_;
    std::mutex ended_;
    bool deleteWhenDone_ = false;
};

}  // namespace tevra::ui
