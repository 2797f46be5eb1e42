#include "ui/run_progress.h"

#include <QLabel>
#include <QProgressBar>

#include <gtest/gtest.h>

namespace tevra::ui {
namespace {

// The line's last word is how the job ended, and its bar shows a figure only where it
// says where a job stopped or failed: never "0 %" beside "Completed".
TEST(RunProgress, EndsInTheJobsOutcome) {
    struct Case {
        const char* rule;
        bool counted;
        int reached;  // -1: the bar stayed busy
        RunOutcome::Kind ended;
        const char* state;
        bool figureShown;
    };
    const Case cases[] = {
        {"busy bar completed", false, -1, RunOutcome::Completed, "Completed", false},
        {"busy bar failed", false, -1, RunOutcome::Failed, "Failed", false},
        {"busy bar stopped", false, -1, RunOutcome::Cancelled, "Stopped", false},
        {"count completed, set back to 0", true, 0, RunOutcome::Completed, "Completed", false},
        {"count completed at 100", true, 100, RunOutcome::Completed, "Completed", false},
        {"count stopped where it stopped", true, 40, RunOutcome::Cancelled, "Stopped at 40 %", true},
        {"count failed where it failed", true, 40, RunOutcome::Failed, "Failed at 40 %", true},
        {"busy, then a count, failed", false, 25, RunOutcome::Failed, "Failed at 25 %", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        QWidget window;
        RunProgress progress(&window);
        progress.start(c.counted);
        if (c.reached >= 0) progress.setPercent(c.reached);
        progress.finish(c.ended);
        const auto* bar = progress.findChild<QProgressBar*>("runBar");
        EXPECT_EQ(progress.findChild<QLabel*>("runState")->text().toStdString(), c.state);
        EXPECT_EQ(bar->maximum(), 100) << "a bar at rest, not busy";
        EXPECT_EQ(bar->isTextVisible(), c.figureShown);
        progress.start(c.counted);
        EXPECT_TRUE(bar->isTextVisible()) << "a new run shows its figure again";
    }
}

// A box the job waits on pauses its clock; a stopped clock stays stopped.
TEST(ElapsedLabel, PausesForABoxAndStaysStoppedAfterTheEnd) {
    QWidget window;
    ElapsedLabel clock(&window);
    EXPECT_TRUE(clock.text().isEmpty()) << "nothing before the first start";
    clock.resume();
    EXPECT_FALSE(clock.counting()) << "a clock never started does not start on resume";
    clock.start();
    EXPECT_TRUE(clock.counting());
    {
        const ElapsedLabel::Paused waiting(&clock);
        EXPECT_FALSE(clock.counting());
    }
    EXPECT_TRUE(clock.counting());
    clock.stop();
    EXPECT_EQ(clock.text(), "00:00:00");
    { const ElapsedLabel::Paused waiting(&clock); }
    EXPECT_FALSE(clock.counting()) << "a box after the end starts no clock";
}

}  // namespace
}  // namespace tevra::ui
