// The run plumbing of the windows: the bridge from a worker to the UI thread, and the
// worker run with its Stop flag, its end and the window's going.

#include "ui/worker_run.h"
#include "session/cancel.h"
#include "support/test_server.h"
#include "ui/message_box.h"
#include "ui/ui_thread_bridge.h"

#include <QApplication>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using tevra::ui::UiThreadBridge;
using tevra::ui::WorkerRun;

// The UI thread is the one the application object lives in, here the thread that runs the tests.
bool onUiThread() { return QThread::currentThread() == QApplication::instance()->thread(); }

TEST(UiThreadBridge, PostRunsLaterOnTheUiThreadInOrder) {
    QObject context;
    UiThreadBridge bridge(&context);
    std::vector<int> seen;
    std::atomic<bool> allOnUiThread{true};
    // Each job takes its own copy of i, since the loop has moved on by the time the job runs; the
    // rest is by reference and outlives the jobs.
    std::thread worker([&] {
        for (int i = 0; i < 50; ++i)
            bridge.post([&, i] {
                allOnUiThread = allOnUiThread && onUiThread();
                seen.push_back(i);
            });
    });
    // Joining before any event is handled shows that post does not wait: if it did, the worker
    // would never end. For the same reason nothing has been seen yet.
    worker.join();
    EXPECT_TRUE(seen.empty());
    // qWaitFor handles events while it waits, and that is what runs the posted jobs.
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.size() == 50; }, 5000));
    for (int i = 0; i < 50; ++i) EXPECT_EQ(seen[i], i);
    EXPECT_TRUE(allOnUiThread);
}

TEST(UiThreadBridge, CallWaitsForItsEndAndRunsDirectlyOnTheUiThread) {
    QObject context;
    UiThreadBridge bridge(&context);
    int value = 0;
    std::atomic<bool> returned{false};
    std::atomic<int> seenAfterReturn{-1};
    std::thread worker([&] {
        // The plain int is enough because call returns to the worker only after the job has set
        // it. A result of -2 means the job ran on the wrong thread, -1 that the worker never got
        // past the call.
        bridge.call([&] { value = onUiThread() ? 42 : -2; });
        seenAfterReturn = value;
        returned = true;
    });
    // The wait has to come before the join: the job needs this thread's events, and a join here
    // would leave both threads waiting for each other.
    ASSERT_TRUE(QTest::qWaitFor([&] { return returned.load(); }, 5000));
    worker.join();
    EXPECT_EQ(seenAfterReturn, 42);

    bool ran = false;
    // On the UI thread itself the job must run inside the call, as waiting for a later event would
    // block the thread that handles it.
    bridge.call([&] { ran = true; });
    EXPECT_TRUE(ran);
}

TEST(UiThreadBridge, HoldKeepsTheWorkerAtItsNextWaitUntilRelease) {
    QObject context;
    UiThreadBridge bridge(&context);
    // Held before the worker starts, so its first waitWhileHeld already finds the bridge closed to
    // it.
    bridge.hold();
    std::atomic<bool> passed{false};
    std::thread worker([&] {
        bridge.waitWhileHeld();
        passed = true;
    });
    QTest::qWait(100);
    EXPECT_FALSE(passed);
    bridge.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return passed.load(); }, 5000));
    worker.join();
}

TEST(UiThreadBridge, CloseReleasesAWaitingWorkerAndDropsWhatIsStillToRun) {
    QObject context;
    UiThreadBridge bridge(&context);
    std::atomic<bool> ran{false};
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        bridge.post([&] { ran = true; });
        bridge.call([&] { ran = true; });
        returned = true;
    });
    // The UI thread handles no events meanwhile: the call waits until the bridge closes.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(returned);
    // Both jobs are still queued here. Closing lets the blocked call return without its job having
    // run, so the join can end.
    bridge.close();
    worker.join();
    EXPECT_TRUE(returned);
    // Handling events now would run a job left in the queue; the later post checks that a closed
    // bridge takes no new ones either.
    QTest::qWait(50);
    EXPECT_FALSE(ran);
    bridge.post([&] { ran = true; });
    QTest::qWait(50);
    EXPECT_FALSE(ran);
}

TEST(WorkerRun, RunsTheWorkOffTheUiThreadAndSignalsItsEndOnTheUiThread) {
    QWidget window;
    WorkerRun run(&window);
    std::atomic<bool> workOnUiThread{true};
    std::atomic<bool> release{false};
    bool finishedOnUiThread = false;
    // Connected without a receiver object, the lambda runs on the thread that emits the signal, so
    // it records where finished was emitted.
    QObject::connect(&run, &WorkerRun::finished, [&] { finishedOnUiThread = onUiThread(); });
    QSignalSpy finished(&run, &WorkerRun::finished);
    ASSERT_TRUE(run.start([&] {
        workOnUiThread = onUiThread();
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }));
    EXPECT_TRUE(run.running());
    // A second start is refused while the work goes on, and its work is not run; after finished
    // the same object can start again.
    EXPECT_FALSE(run.start([] {}));
    release = true;
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_EQ(finished.count(), 1);
    EXPECT_FALSE(run.running());
    EXPECT_FALSE(workOnUiThread);
    EXPECT_TRUE(finishedOnUiThread);
    EXPECT_TRUE(run.start([] {}));
    ASSERT_TRUE(finished.wait(5000));
}

TEST(WorkerRun, StopRaisesTheFlagAndCallsTheRunsOwnStop) {
    QWidget window;
    WorkerRun run(&window);
    std::atomic<bool> ownStop{false};
    std::atomic<bool> sawFlag{false};
    QSignalSpy finished(&run, &WorkerRun::finished);
    run.start(
        [&] {
            while (!ownStop) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // The work leaves its loop on ownStop and only then reads the flag, so this holds only
            // if requestStop raises the flag before it calls the run's own stop.
            sawFlag = run.stopRequested();
        },
        [&] { ownStop = true; });
    EXPECT_FALSE(run.stopRequested());
    run.requestStop();
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_TRUE(sawFlag);
}

// Stop is the flag and the cancel of the statement on every connection the run opened
// through it: two statements held up by another client's lock both end at once, long
// before the lock wait would give up.
TEST(WorkerRun, StopCancelsTheStatementOnEveryConnectionOfTheRun) {
    auto holder = tevra::test::connectTestConnection();
    holder->execute("create database if not exists worker_cancel");
    holder->execute("create table if not exists worker_cancel.t(a int)");
    // The write lock makes every other connection's select on the table wait until the holder
    // unlocks it.
    holder->execute("lock tables worker_cancel.t write");
    const tevra::test::ServerParams& server = tevra::test::testServer();
    const tevra::SignIn signIn{server.host, server.port, server.user, server.password};

    QWidget window;
    WorkerRun run(&window);
    QSignalSpy finished(&run, &WorkerRun::finished);
    std::atomic<int> cancelled{0};
    // Only a failure recognised as a cancelled statement counts; a select that ends in another way
    // leaves the count below 2. Catching here also keeps a DbException from leaving the second
    // thread, which would end the program.
    auto countCancelled = [&cancelled](tevra::DbConnection& connection, const char* statement) {
        try {
            connection.execute(statement);
        } catch (const tevra::DbException& failure) {
            if (tevra::isCancelledStatement(failure)) ++cancelled;
        }
    };
    ASSERT_TRUE(run.start([&] {
        std::shared_ptr<tevra::DbConnection> first = run.openRunConnection(signIn);
        std::shared_ptr<tevra::DbConnection> second = run.openRunConnection(signIn);
        // execute blocks, so the second select needs a thread of its own for both to wait at once.
        // The conditions 1 = 1 and 2 = 2 change no result; they let the watcher tell the two
        // statements apart.
        std::thread other([&] { countCancelled(*second, "select count(*) from worker_cancel.t where 2 = 2"); });
        countCancelled(*first, "select count(*) from worker_cancel.t where 1 = 1");
        other.join();
    }));
    auto watcher = tevra::test::connectTestConnection();
    ASSERT_TRUE(tevra::test::waitForRunningStatement(*watcher, "%where 1 = 1%", std::chrono::seconds(10)));
    ASSERT_TRUE(tevra::test::waitForRunningStatement(*watcher, "%where 2 = 2%", std::chrono::seconds(10)));
    // Stop comes only once both selects are seen on the server, so it meets each of them in the
    // middle of its wait.
    run.requestStop();
    // Expected rather than asserted, so that on a timeout the test still goes on to unlock the
    // table, which frees the selects, and to drop the database.
    EXPECT_TRUE(finished.wait(10000)) << "a statement still waits for the lock";
    EXPECT_EQ(cancelled.load(), 2);
    holder->execute("unlock tables");
    holder->execute("drop database worker_cancel");
}

// The window goes while its run goes on: the run is stopped, waited for, and what it
// still sends to the window never arrives.
TEST(WorkerRun, DestroyingTheRunStopsAndWaitsForTheWorker) {
    auto* window = new QWidget;
    auto* run = new WorkerRun(window);
    std::atomic<bool> stopCalled{false};
    std::atomic<bool> workEnded{false};
    std::atomic<int> arrived{0};
    std::atomic<bool> started{false};
    run->start(
        [&, run] {
            started = true;
            while (!run->stopRequested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // Gives the delete below time to be waiting for the worker, so that the post and the
            // call meet a run that is already going.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            run->bridge().post([&] { ++arrived; });
            // The UI thread sits in the destructor and handles no events, so this call must return
            // without running its job; otherwise the two threads would wait for each other.
            run->bridge().call([&] { ++arrived; });
            workEnded = true;
        },
        [&] { stopCalled = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return started.load(); }, 5000));
    // The delete returns only after the work has ended, so workEnded and the captured locals can
    // be relied on right after it.
    delete run;
    EXPECT_TRUE(stopCalled);
    EXPECT_TRUE(workEnded);
    delete window;
    QTest::qWait(50);
    EXPECT_EQ(arrived, 0);
}

TEST(WorkerRun, AnUnloadedWindowGoesOnceItsRunHasEnded) {
    QPointer<QWidget> window = new QWidget;
    auto* run = new WorkerRun(window);
    QObject::connect(window, &QObject::destroyed, [run] { delete run; });
    // With no run going the answer is true and the window stays, so the caller may let it go
    // itself. During a run the answer is false, and the window is deleted when the run ends.
    EXPECT_TRUE(run->unloadWhenDone());
    std::atomic<bool> release{false};
    run->start([&] {
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    EXPECT_FALSE(run->unloadWhenDone());
    QTest::qWait(50);
    EXPECT_FALSE(window.isNull());
    release = true;
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }, 5000));
}

// A failure that no step caught ends the run, not the program: the window shows it
// and the run ends as any other.
TEST(WorkerRun, AFailureThatEscapesTheWorkIsShownAndEndsOnlyTheRun) {
    QWidget window;
    WorkerRun run(&window);
    std::vector<QString> shown;
    // The hook answers in place of the box, so no box waits for a click. It refers to the local
    // list and is taken out again before that list goes.
    tevra::ui::setMessageHook([&](tevra::MessageIcon icon, const QString& title, const QString& text, bool) {
        if (icon == tevra::MessageIcon::Critical) shown.push_back(title + ": " + text);
        return QMessageBox::Ok;
    });
    QSignalSpy finished(&run, &WorkerRun::finished);
    ASSERT_TRUE(run.start([] { throw std::runtime_error("Lost connection to server during query"); }));
    ASSERT_TRUE(finished.wait(5000));
    tevra::ui::setMessageHook(nullptr);
    EXPECT_EQ(shown, std::vector<QString>{"Tevra: Lost connection to server during query"});
    EXPECT_FALSE(run.running());
}

}  // namespace
