#include "session/cancel.h"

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

}  // namespace tevra
