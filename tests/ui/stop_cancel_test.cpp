// Stop's cancel of a run's statement, sent off the window's thread, against a server
// that takes the connection and never answers.

#include "ui/stop_cancel.h"

#include "session/cancel.h"

#include <QObject>
#include <QTest>

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>

namespace tevra::ui {
namespace {

// A port that takes connections but never says a word: no greeting ever comes.
class SilentServer {
public:
    // Nothing here calls accept: the kernel completes the connection from the listen queue, so a
    // client connects and then waits for a greeting.
    SilentServer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        // The zeroed address leaves the port at 0, which lets the system choose a free one;
        // getsockname then tells which.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 8);
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    // Closing the listener also ends the connections still in its queue, and with them the wait of
    // their clients.
    ~SilentServer() { ::close(listener_); }
    SignIn signIn() const { return {"127.0.0.1", port_, "clerk", "secret"}; }

private:
    int listener_ = -1;
    unsigned port_ = 0;
};

TEST(StopCancel, ASilentServerIsReportedToTheWindowOnlyWhileItExists) {
    auto server = std::make_unique<SilentServer>();
    QObject kept;
    auto* gone = new QObject;
    bool keptTold = false;
    bool goneTold = false;
    const auto started = std::chrono::steady_clock::now();
    cancelRunStatement(&kept, server->signIn(), 12, [&] { keptTold = true; });
    cancelRunStatement(gone, server->signIn(), 13, [&] { goneTold = true; });
    // Goes right after its request was started, long before an answer can be due.
    delete gone;
    // qWaitFor keeps handling events while it waits, so a callback queued to this thread can run.
    const bool told = QTest::qWaitFor([&] { return keptTold; }, 15000);
    const auto waited = std::chrono::steady_clock::now() - started;
    ASSERT_TRUE(told) << "no answer within the cancel's few seconds is told";
    // The lower bound tells a timeout from a connection refused at once.
    EXPECT_GE(waited, std::chrono::seconds(4)) << "the server is given its few seconds first";
    // The second request started a little after the first, so its callback gets time to show up if
    // it were still to come.
    QTest::qWait(200);
    EXPECT_FALSE(goneTold) << "a window that went is not reached";
    // Ends the connections first, so that the wait below is for requests that can finish.
    server.reset();
    EXPECT_TRUE(tevra::waitForCancelRequests(std::chrono::seconds(30))) << "the late requests end with the server";
}

}  // namespace
}  // namespace tevra::ui
