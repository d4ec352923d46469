// The simulated camera of the real-time experiments: which frames a slow
// tracker is not sent, and which answer they repeat.
#include "eval/experiments/RealtimeClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace {

// Plays one run of `frames` frames. `times[m]` is how long message m takes (message 0 is the
// initialise, then one per sent frame). Returns, per frame, the message whose answer it shows.
std::vector<int> playRun(RealtimeClock& clock, int frames, const std::vector<double>& times)
{
    std::vector<int> shown(frames, 0);
    clock.startRun();
    int message = 0;
    int held = clock.answered(times.at(0)) ? 0 : -1;
    for (int k = 1; k < frames; ++k) {
        if (clock.skipNext()) {
            EXPECT_TRUE(clock.holding()) << "frame " << k;
            shown[k] = held;
            continue;
        }
        shown[k] = ++message;
        held = clock.answered(times.at(message)) ? message : -1;
    }
    return shown;
}

// The frames that were not sent.
std::vector<int> skippedFrames(const std::vector<int>& shown)
{
    std::vector<int> skipped;
    int sent = 0;
    for (int k = 1; k < static_cast<int>(shown.size()); ++k) {
        if (shown[k] == sent + 1) ++sent;
        else skipped.push_back(k);
    }
    return skipped;
}

TEST(RealtimeClock, LateWithinTwoIntervalsCostsNothing) {
    // 30 fps, grace 3: initialise and frames 1-4 take 50 ms, the rest 10 ms.
    RealtimeClock clock(1.0 / 30, 3);
    clock.startRun();
    EXPECT_FALSE(clock.answered(0.050));  // forgiven
    EXPECT_EQ(clock.countdown, 2);
    for (int k = 1; k <= 2; ++k) {
        EXPECT_FALSE(clock.skipNext());
        EXPECT_FALSE(clock.answered(0.050));  // forgiven
    }
    EXPECT_EQ(clock.countdown, 0);
    EXPECT_FALSE(clock.skipNext());
    EXPECT_TRUE(clock.answered(0.050));  // frame 3: no longer forgiven
    EXPECT_NEAR(clock.lateness, 0.050 - 1.0 / 30, 1e-12);
    EXPECT_FALSE(clock.skipNext());  // 16.7 ms behind is not a whole interval: frame 4 is sent
    EXPECT_FALSE(clock.holding());
    EXPECT_TRUE(clock.answered(0.050));
    EXPECT_NEAR(clock.lateness, 0.050 - 1.0 / 30, 1e-12);
    for (int k = 5; k < 12; ++k) {
        EXPECT_FALSE(clock.skipNext()) << "frame " << k;
        EXPECT_FALSE(clock.answered(0.010));
    }
}

TEST(RealtimeClock, SlowAnswerRepeatsOnFollowingFrames) {
    // As above but frame 3 takes 120 ms: frames 4 and 5 show frame 3's answer, frame 6 is sent.
    RealtimeClock clock(1.0 / 30, 3);
    const std::vector<double> times = {0.050, 0.050, 0.050, 0.120, 0.010, 0.010, 0.010, 0.010};
    EXPECT_EQ(playRun(clock, 8, times), (std::vector<int>{0, 1, 2, 3, 3, 3, 4, 5}));

    clock.startRun();
    for (int m = 0; m < 3; ++m) {
        if (m > 0) {
            EXPECT_FALSE(clock.skipNext());
        }
        EXPECT_FALSE(clock.answered(0.050));
    }
    EXPECT_FALSE(clock.skipNext());
    EXPECT_TRUE(clock.answered(0.120));
    EXPECT_NEAR(clock.lateness, 0.120 - 1.0 / 30, 1e-12);
    EXPECT_TRUE(clock.skipNext());  // frame 4
    EXPECT_NEAR(clock.lateness, 0.120 - 2.0 / 30, 1e-12);
    EXPECT_TRUE(clock.skipNext());  // frame 5
    EXPECT_NEAR(clock.lateness, 0.120 - 3.0 / 30, 1e-12);
    EXPECT_FALSE(clock.skipNext());  // frame 6
    EXPECT_FALSE(clock.holding());
    EXPECT_EQ(clock.lateness, 0.0);
}

TEST(RealtimeClock, OnTimeTrackerIsNeverSkippedNorUsesGrace) {
    // Exactly one interval is still on time.
    const std::vector<double> times = {0.25, 0.1, 0.25, 0.0, 0.2, 0.25, 0.25, 0.25, 0.25, 0.25};
    RealtimeClock clock(0.25, 2);
    const std::vector<int> shown = playRun(clock, 10, times);
    EXPECT_TRUE(skippedFrames(shown).empty());
    EXPECT_EQ(clock.countdown, 2);
    EXPECT_FALSE(clock.holding());
}

TEST(RealtimeClock, GraceZeroHoldsTheInitialiseAnswer) {
    RealtimeClock clock(1.0 / 30, 0);
    const std::vector<double> times(20, 0.010);
    std::vector<double> slowStart = times;
    slowStart[0] = 0.120;
    EXPECT_EQ(playRun(clock, 6, slowStart), (std::vector<int>{0, 0, 0, 1, 2, 3}));
    // A new run starts on time again.
    EXPECT_EQ(playRun(clock, 4, times), (std::vector<int>{0, 1, 2, 3}));
}

TEST(RealtimeClock, StartRunForgetsThePreviousRun) {
    RealtimeClock clock(0.25, 1);
    clock.startRun();
    clock.answered(1.0);
    clock.skipNext();
    clock.answered(2.0);
    ASSERT_TRUE(clock.holding());
    clock.startRun();
    EXPECT_FALSE(clock.holding());
    EXPECT_EQ(clock.lateness, 0.0);
    EXPECT_EQ(clock.countdown, 1);
    EXPECT_FALSE(clock.answered(2.0));  // forgiven again
}

TEST(RealtimeClock, ConstantAnswerTimeOverTwentyFrames) {
    struct Case {
        double interval;
        int grace;
        double seconds;
        std::vector<int> skipped;
    };
    const Case cases[] = {
        {1.0 / 30, 3, 0.010, {}},
        {1.0 / 30, 3, 0.050, {}},
        {1.0 / 30, 3, 0.080, {4, 6, 8, 10, 12, 14, 16, 18}},
        {1.0 / 30, 3, 0.120, {4, 5, 7, 8, 10, 11, 13, 14, 16, 17, 19}},
        {1.0 / 30, 3, 0.210, {4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 16, 17, 18, 19}},
        {1.0 / 30, 0, 0.080, {1, 3, 5, 7, 9, 11, 13, 15, 17, 19}},
        // Exact multiples of the interval fall on the lower count.
        {0.25, 0, 0.50, {}},
        {0.25, 0, 0.75, {1, 3, 5, 7, 9, 11, 13, 15, 17, 19}},
        {0.25, 0, 1.00, {1, 2, 4, 5, 7, 8, 10, 11, 13, 14, 16, 17, 19}},
        {0.25, 18, 1.00, {19}},
    };
    for (const Case& c : cases) {
        RealtimeClock clock(c.interval, c.grace);
        const std::vector<int> shown = playRun(clock, 20, std::vector<double>(20, c.seconds));
        EXPECT_EQ(skippedFrames(shown), c.skipped) << "interval " << c.interval << ", t " << c.seconds;

        // After each unforgiven late answer, ceil(t / interval) - 2 frames repeat it (unless the run ends).
        const int burst = std::max(0, static_cast<int>(std::ceil(c.seconds / c.interval)) - 2);
        for (int k = 1; k < 20; ++k) {
            if (shown[k] != shown[k - 1] && shown[k] >= c.grace) {
                int repeats = 0;
                for (int n = k + 1; n < 20 && shown[n] == shown[k]; ++n) ++repeats;
                EXPECT_EQ(repeats, std::min(burst, 19 - k)) << "frame " << k << ", t " << c.seconds;
            }
        }
    }
}

TEST(RealtimeClock, RejectsBadInput) {
    for (double interval : {0.0, -0.1, std::nan(""), HUGE_VAL})
        EXPECT_THROW(RealtimeClock(interval, 3), std::invalid_argument) << "interval " << interval;
    EXPECT_THROW((RealtimeClock{0.05, -1}), std::invalid_argument);
    RealtimeClock clock(0.05, 3);
    clock.startRun();
    EXPECT_THROW(clock.answered(-0.01), std::invalid_argument);
    EXPECT_THROW(clock.answered(std::nan("")), std::invalid_argument);
}

}  // namespace
