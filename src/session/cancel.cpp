/*
 * Sends KILL QUERY from detached threads and counts those threads until they finish.
 * cancelStatement makes one request and waits a limited time for its answer; repeatCancel holds
 * the repeat rule, and cancelWhileRunning runs that rule on a thread of its own. The shared count,
 * guarded by its mutex, lets waitForCancelRequests hold the program's end until the threads are
 * done.
 */
#include "session/cancel.h"

#include <algorithm>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>

namespace tevra {

namespace {

// The cancel requests whose threads are still under way.
struct RequestsInFlight {
    std::mutex mutex;
    std::condition_variable none;
    int count = 0;
};

RequestsInFlight& requestsInFlight() {
    static RequestsInFlight* requests = new RequestsInFlight;  // outlives every late thread
    return *requests;
}

// Counts one request thread for as long as it lasts.
class InFlight {
public:
    InFlight() {
        std::lock_guard lock(requestsInFlight().mutex);
        ++requestsInFlight().count;
    }
    ~InFlight() {
        RequestsInFlight& requests = requestsInFlight();
        std::lock_guard lock(requests.mutex);
        if (--requests.count == 0) requests.none.notify_all();
    }
    InFlight(const InFlight&) = delete;
    InFlight& operator=(const InFlight&) = delete;
};

}  // namespace

CancelResult cancelStatement(const SignIn& signIn, unsigned long connectionId, std::chrono::milliseconds answerWithin) {
    if (connectionId == 0) return CancelResult::Failed;
    // The request runs on a thread of its own, so that an unreachable server costs the
    // caller no more than `answerWithin`; a late thread finishes on its own.
    auto outcome = std::make_shared<std::promise<CancelResult>>();
    std::future<CancelResult> answer = outcome->get_future();
    // The InFlight is made on the calling thread, so the request is counted before this function
    // returns. The closure holds it until the thread's work is over and the connection is closed.
    // The promise is shared because the thread may outlast the caller's wait.
    std::thread([signIn, connectionId, outcome, inFlight = std::make_shared<InFlight>()] {
        try {
            DbConnection connection;
            connection.connect(signIn);
            connection.execute("KILL QUERY " + std::to_string(connectionId));
            outcome->set_value(CancelResult::Cancelled);
        } catch (const DbException&) {
            outcome->set_value(CancelResult::Failed);
        }
    }).detach();
    if (answer.wait_for(answerWithin) != std::future_status::ready) return CancelResult::NoAnswer;
    return answer.get();
}

void repeatCancel(const std::function<CancelResult()>& send, const std::function<bool()>& stillRunning,
                  const std::function<void(std::chrono::milliseconds)>& pause,
                  const std::function<void(CancelResult)>& firstAnswer) {
    CancelResult answer = send();
    if (firstAnswer) firstAnswer(answer);
    auto interval = std::chrono::milliseconds(50);
    while (answer != CancelResult::Failed && stillRunning()) {
        pause(interval);
        // A statement that ended during the pause gets no further request.
        if (!stillRunning()) break;
        answer = send();
        // The pauses run 50, 100, 200, 400, 800, 1600 and then 2000 ms.
        interval = std::min(interval * 2, std::chrono::milliseconds(2000));
    }
}

void cancelWhileRunning(const SignIn& signIn, unsigned long connectionId, std::function<bool()> stillRunning,
                        std::function<void(CancelResult)> firstAnswer) {
    // This thread counts as one request for the whole series, pauses included, and each
    // cancelStatement adds its own, so waitForCancelRequests also waits while `stillRunning` keeps
    // the repeats going.
    std::thread([signIn, connectionId, stillRunning = std::move(stillRunning), firstAnswer = std::move(firstAnswer),
                 inFlight = std::make_shared<InFlight>()] {
        repeatCancel([&] { return cancelStatement(signIn, connectionId); }, stillRunning,
                     [](std::chrono::milliseconds interval) { std::this_thread::sleep_for(interval); }, firstAnswer);
    }).detach();
}

bool waitForCancelRequests(std::chrono::milliseconds within) {
    RequestsInFlight& requests = requestsInFlight();
    std::unique_lock lock(requests.mutex);
    // The predicate is tested first, so a count of zero returns true at once.
    return requests.none.wait_for(lock, within, [&] { return requests.count == 0; });
}

}  // namespace tevra
