#include "session/cancel.h"

#include <algorithm>
#include <future>
#include <string>
#include <thread>

namespace tevra {

CancelResult cancelStatement(const SignIn& signIn, unsigned long connectionId, std::chrono::milliseconds answerWithin) {
    if (connectionId == 0) return CancelResult::Failed;
    // The request runs on a thread of its own, so that an unreachable server costs the
    // caller no more than `answerWithin`; a late thread finishes on its own.
    auto outcome = std::make_shared<std::promise<CancelResult>>();
    std::future<CancelResult> answer = outcome->get_future();
    std::thread([signIn, connectionId, outcome] {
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
        if (!stillRunning()) break;
        answer = send();
        interval = std::min(interval * 2, std::chrono::milliseconds(2000));
    }
}

void cancelWhileRunning(const SignIn& signIn, unsigned long connectionId, std::function<bool()> stillRunning,
                        std::function<void(CancelResult)> firstAnswer) {
    std::thread([signIn, connectionId, stillRunning = std::move(stillRunning), firstAnswer = std::move(firstAnswer)] {
        repeatCancel([&] { return cancelStatement(signIn, connectionId); }, stillRunning,
                     [](std::chrono::milliseconds interval) { std::this_thread::sleep_for(interval); }, firstAnswer);
    }).detach();
}

}  // namespace tevra
