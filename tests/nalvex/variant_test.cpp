// Where the two programs' frame loops differ: the Fenwix fallback and the
// empty training pool. Built into both test programs; NALVEX_FENWIX_FALLBACK
// says which loop is linked.

#include <stdexcept>

#include <gtest/gtest.h>

#include "NalvexTestSupport.h"
#include "host/Log.h"

using namespace nalvextest;

namespace {

// Known at build time, so the same tests can expect a different outcome in each of the two
// programs.
constexpr bool kHybrid = NALVEX_FENWIX_FALLBACK;
const cv::Size kFrame(320, 240);

}  // namespace

TEST(NalvexVariant, EarlyLossHandsOverToFenwix) {
    // The two values lie on either side of the last frame, 19, at which a loss still hands over.
    for (const int lostAt : {15, 20}) {
        Nalvex t;
        t.debug = false;
        ConsoleCapture console;
        auto dots = useDotEngines(t, {"ORB", "SURF"});
        t.firstBB = cv::Rect(100, 60, 70, 90);
        t.frame = dotScene(kFrame, {100, 60}, 40);
        t.track();
        ASSERT_FALSE(t.useFenwix);
        // track() counts the frame itself, so the counter is set one short to make the next call
        // frame lostAt.
        t.frameCount = lostAt - 1;
        // A black frame has no dots to detect, so the object is certain to be lost.
        t.frame = cv::Mat(kFrame, CV_8UC3, cv::Scalar::all(0));
        t.track();
        EXPECT_FALSE(t.objectFound);
        // The flag depends on the frame number alone and is set in both programs; only the hybrid
        // loop acts on it.
        EXPECT_EQ(t.useFenwix, lostAt <= 19) << lostAt;

        const size_t detections = dots[0]->detectedSizes.size();
        const size_t samples = t.trainingPool.size();
        // The scene moves by (4, 2), so a tracker that finds the dots again must report (104, 62)
        // with the size unchanged.
        t.frame = dotScene(kFrame, {104, 62}, 40);
        t.track();
        const bool fenwixAnswers = kHybrid && lostAt <= 19;
        // An unchanged detection count shows that the keypoint engines were not run for this
        // frame, so the box cannot come from them.
        EXPECT_EQ(dots[0]->detectedSizes.size() == detections, fenwixAnswers) << lostAt;
        EXPECT_TRUE(t.objectFound);
        if (fenwixAnswers) {
            EXPECT_EQ(t.currentBB, t.fenwix.currentBB);
            // Once Fenwix answers, the loop also stops learning samples.
            EXPECT_EQ(t.trainingPool.size(), samples);
        } else {
            EXPECT_EQ(t.currentBB, cv::Rect(104, 62, 70, 90));
        }
    }
}

TEST(NalvexVariant, InitialBoxWithoutArea) {
    // No size at all, only the width zero, and negative sizes: none of them yields a sample to
    // learn from.
    const cv::Rect boxes[] = {{0, 0, 0, 0}, {40, 40, 0, 50}, {200, 150, -50, -60}};
    for (const cv::Rect& box : boxes) {
        Nalvex t;
        t.debug = false;
        ConsoleCapture console;
        // Raised so that the stand-alone program prints the message looked for below; the hybrid
        // one throws it as a fatal instead.
        Log::setLevel(2);
        t.firstBB = box;
        bool fatal = false;
        for (int i = 0; i < 3 && !fatal; ++i) {
            t.frame = dotScene(kFrame, {100, 60}, 40);
            try {
                t.track();
            } catch (const std::runtime_error& e) {
                fatal = true;
                EXPECT_EQ(std::string(e.what()),
                          "[FATAL] Empty train. Are you trying to track a texture-less object?");
            }
        }
        // Reached in both programs, since the fatal is caught inside the loop, so the level never
        // leaks into the next box.
        Log::setLevel(0);
        EXPECT_EQ(fatal, kHybrid) << box;
        // A box without area must not lead to any enlargement of the frame.
        EXPECT_EQ(t.frameScale, 1);
        EXPECT_TRUE(t.trainingPool.empty());
        if (!kHybrid) {
            // The stand-alone loop carries on through all three frames, answering with an empty
            // box and the object not found.
            EXPECT_EQ(t.frameCount, 3);
            EXPECT_FALSE(t.objectFound);
            EXPECT_EQ(t.currentBB, cv::Rect());
            EXPECT_TRUE(console.contains(
                "Empty train. Are you trying to track a texture-less object?\n"));
            EXPECT_EQ(t.frame.size(), kFrame);
        }
    }
}

TEST(NalvexVariant, ExtremeInitialBoxes) {
    // Boxes as far out as a host hands them over, and a box too small to be
    // enlarged to 40 pixels within the working-frame limit.
    const int huge = 1 << 30;
    // The scale is the smallest factor that brings the shorter side to 40: 10 needs 4, 30 needs 2
    // (60), and a huge side needs none. A side of 1 would need 40 and is held at 6. In the fourth
    // row x + width is exactly the largest int.
    const struct {
        cv::Rect box;
        cv::Size frame;
        int scale;
    } cases[] = {
        {{huge, huge, 10, 10}, kFrame, 4},
        {{-huge, -huge, huge, huge}, kFrame, 1},
        {{0, 0, huge, huge}, kFrame, 1},
        {{huge - 1, 5, huge, 30}, kFrame, 2},
        {{600, 300, 1, 1}, {1280, 720}, 6},  // 40 would make 51200 x 28800
    };
    for (const auto& c : cases) {
        Nalvex t;
        t.debug = false;
        ConsoleCapture console;
        t.firstBB = c.box;
        for (int i = 0; i < 3; ++i) {
            t.frame = dotScene(c.frame, {100, 60}, 40);
            try {
                t.track();
            } catch (const std::runtime_error& e) {
                ADD_FAILURE() << c.box << ": " << e.what();
                break;
            }
            // The enlargement is internal: after each call the host's frame must have its own size
            // again.
            EXPECT_EQ(t.frame.size(), c.frame);
        }
        EXPECT_EQ(t.frameScale, c.scale) << c.box;
        // Only the 1280 x 720 case reaches the limit, so the other cases must not print the
        // warning.
        EXPECT_EQ(console.contains("[WARNING] Frame enlargement limited to 6 by the frame size"),
                  c.frame.width == 1280);
    }
}

TEST(NalvexVariant, FenwixRunsWhileItsWorkCanBeUsedOrSeen) {
    // The hybrid loop may still report Fenwix's box up to frame 19 or once it
    // handed over; the stand-alone loop never reports it.
    const struct {
        int frame;
        bool handedOver, skip, debug, fenwixDebug;
        int logLevel;
        bool runs;
    } cases[] = {
        {2, false, true, false, false, 0, kHybrid},
        {19, false, true, false, false, 0, kHybrid},
        {20, false, true, false, false, 0, false},
        {20, true, true, false, false, 0, kHybrid},
        {20, false, true, false, false, 1, false},
        {20, false, true, false, false, 2, true},
        {20, false, true, true, false, 0, true},
        {20, false, true, false, true, 0, true},
        {20, false, false, false, false, 0, true},
    };
    for (const auto& c : cases) {
        Nalvex t;
        t.debug = false;
        ConsoleCapture console;
        useDotEngines(t, {"ORB", "SURF"});
        t.firstBB = cv::Rect(100, 60, 70, 90);
        t.frame = dotScene(kFrame, {100, 60}, 40);
        t.track();
        // Both programs start Fenwix on the first frame, whatever they do with it later.
        ASSERT_EQ(t.fenwix.frameCount, 1);
        // Only the loop's counter jumps ahead. Fenwix counts its own calls, so its counter tells
        // whether it ran: 2 after this frame if it did, still 1 if it was left out.
        t.frameCount = c.frame - 1;
        t.useFenwix = c.handedOver;
        t.skipIdleFenwix = c.skip;
        t.debug = c.debug;
        t.fenwix.debug = c.fenwixDebug;
        Log::setLevel(c.logLevel);
        t.frame = dotScene(kFrame, {102, 61}, 40);
        t.track();
        EXPECT_EQ(t.fenwix.frameCount, c.runs ? 2 : 1) << "frame " << c.frame;

        // Once left out, Fenwix stays out even when its lines could be seen.
        Log::setLevel(2);
        t.frame = dotScene(kFrame, {104, 62}, 40);
        t.track();
        Log::setLevel(0);
        // A tracker that kept running reaches 3. One that was left out stays at 1, because it has
        // missed a frame and is not started again.
        EXPECT_EQ(t.fenwix.frameCount, c.runs ? 3 : 1) << "frame " << c.frame + 1;
    }
}
