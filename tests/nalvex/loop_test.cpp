// The frame loop: enlargement of small objects, the first-frame decision,
// search windows, the Hough decision and template recovery. Dot engines make
// every keypoint and match known in advance.

#include <gtest/gtest.h>

#include "NalvexTestSupport.h"
#include "host/Log.h"

using namespace nalvextest;

namespace {

const cv::Size kFrame(320, 240);

class NalvexLoop : public ::testing::Test {
protected:
    void SetUp() override { t.debug = false; }
    void TearDown() override { Log::setLevel(0); }

    // Engine 0 ("ORB") sees every dot, engine 1 ("SURF") those of at least surfMin.
    void engines(int surfMin = 1) { dots = useDotEngines(t, {"ORB", "SURF"}, {}, {1, surfMin}); }
    void feed(const cv::Mat& frame) {
        t.frame = frame.clone();
        t.track();
    }
    void start(const cv::Rect& box, const cv::Mat& frame) {
        t.firstBB = box;
        feed(frame);
    }

    Nalvex t;
    ConsoleCapture console;
    std::vector<cv::Ptr<DotFeature>> dots;
};

}  // namespace

TEST_F(NalvexLoop, PrepareEnlargesSmallObjectsAndGetObjectROIUndoesIt) {
    const struct {
        cv::Rect box;
        int scale;
        cv::Rect objectBB;
    } cases[] = {
        {{10, 20, 30, 50}, 2, {13, 33, 67, 107}},
        {{10, 20, 40, 60}, 1, {3, 13, 47, 67}},
        {{10, 20, 10, 200}, 4, {33, 73, 47, 807}},
        {{5, 5, 39, 80}, 2, {3, 3, 85, 167}},
        {{5, 5, 19, 80}, 3, {8, 8, 64, 247}},
        {{5, 5, 0, 60}, 1, {}},
        {{5, 5, -50, -60}, 1, {}},  // positive product, no pixels
        {{5, 5, -10, 60}, 1, {}},
    };
    for (const auto& c : cases) {
        Nalvex n;
        n.firstBB = c.box;
        n.frame = cv::Mat(kFrame, CV_8UC3, cv::Scalar::all(9));
        n.prepare();
        EXPECT_EQ(n.frameScale, c.scale) << c.box;
        EXPECT_EQ(n.objectBB, c.objectBB) << c.box;
        EXPECT_EQ(n.originalFirstBB, c.box);
        EXPECT_EQ(n.originalFrame.size(), kFrame);
        EXPECT_EQ(n.frame.size(), kFrame * c.scale);
        EXPECT_EQ(n.firstFrame.size(), kFrame * c.scale);
        if (c.objectBB.width > 0) {
            EXPECT_EQ(n.getObjectROI(), c.box) << c.box;
        }
    }
    Nalvex n;
    n.frameScale = 2;
    n.objectBB = cv::Rect(93, 53, 67, 107);
    EXPECT_EQ(n.getObjectROI(), cv::Rect(50, 30, 30, 50));
}

TEST_F(NalvexLoop, EnlargementStaysWithinTheWorkingFrameBound) {
    // The enlarged frame may hold 1920 x 1080 x 4 x 4 pixels; beyond that the
    // largest factor that fits is taken, with a warning.
    const struct {
        cv::Size frame;
        int side, scale;
        bool limited;
    } cases[] = {
        {{1920, 1080}, 14, 3, false},
        {{1920, 1080}, 10, 4, false},
        {{1920, 1080}, 9, 4, true},   // 5 wanted
        {{1921, 1080}, 10, 3, true},  // 4 would pass the bound by 17280 pixels
        {{1280, 720}, 1, 6, true},    // 40 wanted; 6 fills the bound exactly
        {{640, 480}, 5, 8, false},
    };
    for (const auto& c : cases) {
        Nalvex n;
        n.firstBB = cv::Rect(100, 100, c.side, c.side);
        n.frame = cv::Mat(c.frame, CV_8UC1, cv::Scalar(9));
        ConsoleCapture local;
        n.prepare();
        EXPECT_EQ(n.frameScale, c.scale) << c.frame << ", side " << c.side;
        EXPECT_EQ(n.frame.size(), c.frame * c.scale);
        EXPECT_EQ(local.contains("[WARNING] Frame enlargement limited to " +
                                 std::to_string(c.scale) + " by the frame size\n"),
                  c.limited)
            << c.frame << ", side " << c.side;
    }
}

TEST_F(NalvexLoop, LearnsA14PixelObjectOnA1080pFrame) {
    // Enlarged by 3, the object's box reaches 42 pixels, enough to be learned
    // with the real engines.
    Nalvex n;
    n.debug = false;
    cv::Mat frame(1080, 1920, CV_8UC3, cv::Scalar::all(128));
    cv::RNG rng(14);
    texturedObject(cv::Size(14, 14), rng).copyTo(frame(cv::Rect(900, 500, 14, 14)));
    n.firstBB = cv::Rect(900, 500, 14, 14);
    n.frame = frame;
    n.track();
    EXPECT_EQ(n.frameScale, 3);
    EXPECT_TRUE(console.contains("Engine: ORB keypoints: ")) << console.text();
    EXPECT_FALSE(n.trainingPool.empty());
    EXPECT_GT(n.initialKeypoints, 0);
}

TEST_F(NalvexLoop, FirstFrameTracksAnEnlargedObject) {
    engines();
    Log::setLevel(1);
    start({50, 40, 30, 36}, dotScene(kFrame, {45, 35}, 20));
    EXPECT_EQ(t.frameScale, 2);
    EXPECT_TRUE(console.contains("Scale to be applied: 2\n"));
    EXPECT_TRUE(console.contains("First BB: [67 x 79 from (93, 73)] [ENLARGED!] \n"))
        << console.text();
    EXPECT_TRUE(console.contains("Engine: ORB keypoints: "));
    EXPECT_EQ(t.frame.size(), kFrame);  // handed back at the host's size
    EXPECT_TRUE(t.objectFound);
    EXPECT_EQ(t.currentBB, cv::Rect(50, 40, 30, 36));
    // Learned crops own compact copies of their pixels.
    ASSERT_FALSE(t.trainingPool.empty());
    for (const MultiImage& s : t.trainingPool) EXPECT_FALSE(s.image.isSubmatrix());
}

TEST_F(NalvexLoop, InitialKeypointsDecideFenwix) {
    const struct {
        int dots, surfMin;
        int total;
        bool fenwix;
    } cases[] = {
        {20, 26, 36, true},    // 20 + 16
        {20, 22, 37, false},   // 20 + 17
        {60, 10, 120, true},   // SURF alone more than 50
        {60, 50, 110, false},  // SURF exactly 50
    };
    for (const auto& c : cases) {
        Nalvex n;
        n.debug = false;
        useDotEngines(n, {"ORB", "SURF"}, {}, {1, c.surfMin});
        n.firstBB = cv::Rect(100, 60, 70, 90);
        n.frame = dotScene(kFrame, {100, 60}, c.dots);
        ConsoleCapture local;
        n.track();
        EXPECT_EQ(n.initialKeypoints, c.total);
        EXPECT_TRUE(local.contains("Total positive keypoints: " + std::to_string(c.total) + "\n"));
        EXPECT_EQ(n.useFenwix, c.fenwix) << c.dots << " dots, SURF from " << c.surfMin;
    }
}

TEST_F(NalvexLoop, IntelligentFallbackDecidesAfterTheFirstEngineWithEnoughVotes) {
    // Frame 2 keeps only the dots below SURF's threshold: ORB gives 5 votes,
    // SURF none.
    for (const bool fallback : {false, true}) {
        Nalvex n;
        n.debug = false;
        auto d = useDotEngines(n, {"ORB", "SURF"}, {}, {1, 100});
        n.usePreviousVote = false;
        n.intelligentFallback = fallback;
        n.firstBB = cv::Rect(100, 60, 70, 90);
        n.frame = dotScene(kFrame, {100, 60}, 40);
        n.track();
        ASSERT_FALSE(n.useFenwix);
        const size_t surfCalls = d[1]->detectedSizes.size();
        n.frame = dotScene(kFrame, {100, 60}, 5);
        Log::setLevel(2);
        ConsoleCapture local;
        n.track();
        Log::setLevel(0);
        EXPECT_EQ(d[1]->detectedSizes.size(), surfCalls + (fallback ? 0 : 1));
        const std::string decision = "BestLHT entry votes: 5, min required: 3\n";
        const size_t at = local.text().find(decision);
        EXPECT_NE(at, std::string::npos) << local.text();
        EXPECT_EQ(local.text().find(decision, at + 1), std::string::npos);
        EXPECT_TRUE(n.objectFound);
    }
}

TEST_F(NalvexLoop, TooFewVotesLosesTheObjectAndKeepsTheBox) {
    engines();
    t.usePreviousVote = false;
    start({100, 60, 70, 90}, dotScene(kFrame, {100, 60}, 40));
    t.frameCount = 30;  // past the early-loss hand-over to Fenwix
    const cv::Rect box = t.currentBB;
    feed(dotScene(kFrame, {100, 60}, 1));  // one vote per engine
    EXPECT_FALSE(t.objectFound);
    EXPECT_EQ(t.consecutiveDetections, 0);
    EXPECT_EQ(t.currentBB, box);
    EXPECT_FALSE(t.useFenwix);
}

TEST_F(NalvexLoop, CentralWindowOnlyForFramesWiderThan200) {
    const struct {
        cv::Size frame;
        cv::Size searched;
    } cases[] = {{{200, 150}, {200, 150}}, {{201, 150}, {160, 112}}};
    for (const auto& c : cases) {
        Nalvex n;
        n.debug = false;
        auto d = useDotEngines(n, {"ORB", "SURF"});
        n.firstBB = cv::Rect(60, 40, 70, 90);
        n.frame = dotScene(c.frame, {60, 40}, 40);
        n.track();
        n.frameCount = 30;
        n.frame = cv::Mat(c.frame, CV_8UC3, cv::Scalar::all(0));
        n.track();  // lost
        ASSERT_FALSE(n.objectFound);
        n.frame = cv::Mat(c.frame, CV_8UC3, cv::Scalar::all(0));
        n.track();
        EXPECT_EQ(d[0]->detectedSizes.back(), c.searched) << c.frame;
    }
}

TEST_F(NalvexLoop, GreyFrameComesBackWithThreeChannels) {
    engines();
    cv::Mat grey;
    cv::cvtColor(dotScene(kFrame, {100, 60}, 40), grey, cv::COLOR_BGR2GRAY);
    start({100, 60, 30, 36}, grey);  // enlarged by 2 as well
    EXPECT_EQ(t.frame.type(), CV_8UC3);
    EXPECT_EQ(t.frame.size(), kFrame);
}

TEST_F(NalvexLoop, TemplateRecoveryAfterFrame100) {
    // The object jumps out of the search window: the keypoints miss it, the
    // template of the last detection finds it.
    for (const int frame : {100, 150}) {
        Nalvex n;
        n.debug = false;
        useDotEngines(n, {"ORB", "SURF"});
        n.firstBB = cv::Rect(40, 60, 70, 90);
        n.frame = dotScene(kFrame, {40, 60}, 40);
        n.track();
        ASSERT_FALSE(n.objectTemplate.empty());
        n.frameCount = frame - 1;
        n.frame = dotScene(kFrame, {200, 100}, 40);
        n.track();
        EXPECT_EQ(n.objectFound, frame > 100) << frame;
        if (frame > 100) {
            EXPECT_EQ(n.objectBB.size(), n.objectTemplate.size());
            EXPECT_EQ(n.currentBB, cv::Rect(200, 100, 70, 90));
        }
    }
}

TEST_F(NalvexLoop, DetectionFollowsTranslation) {
    engines();
    start({60, 50, 70, 90}, dotScene(kFrame, {60, 50}, 40));
    for (int step = 1; step <= 8; ++step) {
        feed(dotScene(kFrame, {60 + 5 * step, 50 + 2 * step}, 40));
        ASSERT_TRUE(t.objectFound) << step;
        // The votes carried over from the previous position pull by under a pixel.
        const cv::Rect expected(60 + 5 * step, 50 + 2 * step, 70, 90);
        EXPECT_LE(cv::norm(t.currentBB.tl() - expected.tl()), 1.0) << t.currentBB;
        EXPECT_EQ(t.currentBB.size(), expected.size());
        expectPoolInStep(t);
    }
    EXPECT_EQ(t.detectionCount, 9);
}

TEST_F(NalvexLoop, BoxClippedBelowMinObjectSideIsNotADetection) {
    // A 200-pixel wide frame is searched whole; the object moves to where the
    // frame's right edge clips its box to 39 pixels.
    engines();
    t.useSearchWindow = false;
    const cv::Size frame(200, 150);
    start({20, 20, 70, 90}, dotScene(frame, {20, 20}, 40));
    const int detections = t.consecutiveDetections;
    const size_t samples = t.trainingPool.size();
    feed(dotScene(frame, {168, 20}, 40));
    EXPECT_TRUE(console.contains("[WARNING] Object ROI too small: [39 x 97 from (161, 13)]"))
        << console.text();
    EXPECT_TRUE(t.objectFound);  // as on the previous frame
    EXPECT_EQ(t.consecutiveDetections, detections);
    EXPECT_EQ(t.trainingPool.size(), samples);
    EXPECT_EQ(t.currentBB, cv::Rect(168, 20, 32, 90));
}
