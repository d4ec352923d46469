// Pacing a file's frames by the wall clock, on a clock the test moves.

#include <gtest/gtest.h>

#include "host/FramePacer.h"

// Each step: the tracker works `workMs`, the wait asked for is `waitMs`, and
// the wait lasts `waitedMs` (a wait may end late).
TEST(FramePacer, WaitsWhatIsLeftOfEachPeriodAndRestartsWhenFarBehind) {
    const struct { double workMs; int waitMs; double waitedMs; } steps[] = {
        {10, 30, 30},  // 25 frames a second: 40 ms a frame
        {39, 1, 1},
        {50, 1, 1},    // 10 ms late ...
        {10, 19, 19},  // ... and the next frame makes it up
        {12, 28, 31},  // a wait that ends 3 ms late ...
        {10, 27, 27},  // ... is made up as well
        {100, 1, 1},   // more than a period behind (a slow frame, a pause) ...
        {10, 30, 30},  // ... the rhythm starts again, with no rush to catch up
        {0.4, 40, 40},
    };
    double now = 1000;
    FramePacer pacer(25, [&] { return now; });
    pacer.start();
    int step = 0;
    for (const auto& s : steps) {
        now += s.workMs / 1000;
        EXPECT_EQ(pacer.remainingMs(), s.waitMs) << "step " << step;
        now += s.waitedMs / 1000;
        pacer.next();
        ++step;
    }
}

TEST(FramePacer, WithoutARateEveryWaitIsTheShortest) {
    double now = 0;
    FramePacer pacer(0, [&] { return now; });
    pacer.start();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(pacer.remainingMs(), 1);
        now += 0.0001;
        pacer.next();
    }
}
