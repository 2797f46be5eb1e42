// The server's own report of a running statement, as the progress line shows it.

#include "session/statement_progress.h"
#include "support/test_server.h"

#include <gtest/gtest.h>

#include <regex>
#include <thread>

namespace tevra {
namespace {

TEST(ServerProgress, IndexBuildReportsItsStageAndAnIdleConnectionNothing) {
    auto builder = test::connectTestConnection();
    builder->execute("drop database if exists progress_test");
    builder->execute("create database progress_test");
    builder->execute("create table progress_test.t(a varchar(10), b int) engine=MyISAM");
    // seq_1_to_1000000 is a virtual table of MariaDB's Sequence engine. A million rows keep the
    // index build going long enough to be polled.
    builder->execute("insert into progress_test.t select concat('n',seq),seq from progress_test.seq_1_to_1000000");
    // A second connection must do the asking, as the builder's is taken up by its own statement.
    auto watcher = test::connectTestConnection();
    EXPECT_EQ(serverProgress(*watcher, builder->connectionId()), "") << "nothing runs";

    unsigned long id = builder->connectionId();
    std::thread build([&] { builder->execute("create index ab on progress_test.t(a,b)"); });
    std::string reported;
    // Sleeps up to 5 seconds in all (1000 times 5 ms) and stops at the first report, such as
    // "stage 1 of 2  40 %".
    for (int i = 0; i < 1000 && reported.empty(); ++i) {
        reported = serverProgress(*watcher, id);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    build.join();

    EXPECT_TRUE(std::regex_match(reported, std::regex("stage [12] of 2  [0-9]+ %"))) << reported;
    watcher->execute("drop database progress_test");
}

}  // namespace
}  // namespace tevra
