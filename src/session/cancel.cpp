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

void cancelWhileRunning(const SignIn& signIn, unsigned long connectionId, std::function<bool()> stillRunning,
                        std::function<void(CancelResult)> firstAnswer) {
    std::thread([signIn, connectionId, stillRunning = std::move(stillRunning), firstAnswer = std::move(firstAnswer)] {
        CancelResult answer = cancelStatement(signIn, connectionId);
        if (firstAnswer) firstAnswer(answer);
        auto pause = std::chrono::milliseconds(50);
        while (answer != CancelResult::Failed && stillRunning()) {
            std::this_thread::sleep_for(pause);
            if (!stillRunning()) break;
            answer = cancelStatement(signIn, connectionId);
            pause = std::min(pause * 2, std::chrono::milliseconds(2000));
        }
    }).detach();
}

}  // namespace tevra
