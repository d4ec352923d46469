// Online learning periods and the two prunings; the pool stays in step.

#include <gtest/gtest.h>

#include "NalvexTestSupport.h"
#include "host/Log.h"

using namespace nalvextest;

namespace {

class NalvexLearning : public ::testing::Test {
protected:
    void SetUp() override {
        t.debug = false;
        useDotEngines(t, {"DOT"});
    }
    void TearDown() override { Log::setLevel(0); }

    // n samples of one dot each (distinct values); negative where `negative` says.
    void fillPool(int n, bool (*negative)(int)) {
        // The filter is off only while the pool is filled, so that each dot is taken as it is. The
        // values fit a byte up to i = 35 (10 + 7 x 35 = 255); a larger pool would wrap them.
        t.filterPositiveKeypoints = false;
        for (int i = 0; i < n; ++i) {
            ASSERT_TRUE(t.addTrainingSample(dotImage(50, 50, {{5, 5, 10 + 7 * i}}), negative(i)));
            // Pruning shifts the indices, so the label keeps the number a sample was created with.
            t.trainingPool.back().label = std::to_string(i);
        }
        t.filterPositiveKeypoints = true;
    }
    std::vector<std::string> labels() const {
        std::vector<std::string> out;
        for (const MultiImage& s : t.trainingPool) out.push_back(s.label);
        return out;
    }

    Nalvex t;
    ConsoleCapture console;
};

}  // namespace

TEST_F(NalvexLearning, PositivePeriodAppliesOnlyToConfidentLaterDetections) {
    // At period 5, frame 33 is skipped and 35 learns. The period does not hold back early frames
    // (24 learns, 26 does not), a weak detection (5 votes instead of 6) or a lost object. The area
    // must equal the crop's 50 x 50 = 2500 even when the period is due: 2501 means that part of
    // the box was cut off.
    const struct {
        int frame;
        unsigned votes;
        bool found;
        int unclippedArea;
        bool learns;
    } cases[] = {
        {33, 6, true, 2500, false}, {35, 6, true, 2500, true},  {20, 6, true, 2500, true},
        {24, 6, true, 2500, true},  {26, 6, true, 2500, false}, {33, 5, true, 2500, true},
        {33, 6, false, 2500, true}, {35, 6, true, 2501, false},  // box partly outside
    };
    for (const auto& c : cases) {
        Nalvex n;
        n.debug = false;
        useDotEngines(n, {"DOT"});
        // Negatives are off and the tracker is new, so the pool size is 1 exactly when the
        // positive crop was learned.
        n.learnNegative = false;
        n.positiveLearningPeriod = 5;
        n.frameCount = c.frame;
        n.lastBestBucket.votes = c.votes;
        n.objectFound = c.found;
        n.onlineLearning(cv::Mat(200, 300, CV_8UC1, cv::Scalar(0)),
                         dotImage(50, 50, {{5, 5, 10}}), c.unclippedArea);
        EXPECT_EQ(n.trainingPool.size(), c.learns ? 1u : 0u)
            << "frame " << c.frame << " votes " << c.votes;
    }
}

TEST_F(NalvexLearning, NegativePeriods) {
    // Dots around the object only: the positive crop is never learned here.
    const cv::Mat frame = dotImage(300, 200, {{20, 20, 50}, {150, 40, 60}, {280, 180, 70}});
    t.learnPositive = false;
    t.objectBB = cv::Rect(120, 60, 60, 60);
    // A streak of 10 detections brings an adjacent sample, 75 a background sample and 150 both.
    // Frame 1 brings an adjacent one without such a streak, frame 5 does not. The dot at (150,
    // 40), 20 px above the box, gives the adjacent sample its keypoint.
    const struct {
        int frame, consecutive;
        int adjacent, background;
    } cases[] = {{5, 1, 0, 0}, {1, 1, 1, 0}, {40, 10, 1, 0}, {90, 75, 0, 1}, {200, 150, 1, 1}};
    for (const auto& c : cases) {
        const size_t before = t.trainingPool.size();
        t.frameCount = c.frame;
        t.consecutiveDetections = c.consecutive;
        Log::setLevel(2);
        ConsoleCapture local;
        t.onlineLearning(frame, frame(t.objectBB), 3600);
        Log::setLevel(0);
        EXPECT_EQ(local.contains("Adiacent Negative learning..."), c.adjacent == 1) << c.frame;
        ASSERT_EQ(t.trainingPool.size(), before + size_t(c.adjacent + c.background));
        for (size_t i = before; i < t.trainingPool.size(); ++i) EXPECT_TRUE(t.trainingPool[i].negative);
        if (c.background) {
            // The background sample is the whole frame and is added last, after an adjacent one.
            EXPECT_EQ(t.trainingPool.back().image.size(), frame.size());
        }
        expectPoolInStep(t);
    }
    // Frame 200 with a streak of 150 added two samples just above; with the switch off the same
    // state must add none.
    t.learnNegative = false;
    t.consecutiveDetections = 150;
    const size_t before = t.trainingPool.size();
    t.onlineLearning(frame, frame(t.objectBB), 3600);
    EXPECT_EQ(t.trainingPool.size(), before);
}

TEST_F(NalvexLearning, PruneNegativeKeepsIndexOneAndWaits25Frames) {
    // 20 samples, negatives at 1, 3, 5, 7, 9 and 11.
    fillPool(20, [](int i) { return i % 2 == 1 && i <= 11; });
    ASSERT_EQ(t.negativeSampleCount, 6);
    t.frameCount = 30;
    Log::setLevel(2);
    // ceil(6 x 0.3) = 2 go, the oldest first but never the one at index 1: 3 and 5 leave, and 1,
    // 7, 9 and 11 stay.
    EXPECT_TRUE(t.pruneNegative());
    EXPECT_TRUE(console.contains("Pruned 2\n"));
    EXPECT_EQ(t.negativeSampleCount, 4);
    EXPECT_EQ(t.trainingPool[1].label, "1");
    EXPECT_EQ(t.trainingPool[2].label, "2");
    EXPECT_EQ(t.trainingPool[3].label, "4");  // 3 and 5 were the oldest removable
    EXPECT_EQ(t.lastNegativePruneFrame, 30);
    expectPoolInStep(t);

    // 54 - 30 = 24 frames since the last pruning is one too few; 55 is the first frame allowed. A
    // refused call must not move lastNegativePruneFrame, or the wait would start again.
    t.frameCount = 54;
    EXPECT_FALSE(t.pruneNegative());
    EXPECT_EQ(t.negativeSampleCount, 4);
    EXPECT_EQ(t.lastNegativePruneFrame, 30);
    t.frameCount = 55;
    EXPECT_TRUE(t.pruneNegative());  // ceil(4 x 0.3) = 2
    EXPECT_EQ(t.negativeSampleCount, 2);
    EXPECT_EQ(t.trainingPool[1].label, "1");
    expectPoolInStep(t);

    // Only index 1 left besides one other: it is never removed.
    t.frameCount = 100;
    // ceil(2 x 0.3) = 1, so sample 11 goes and only the protected one is left.
    EXPECT_TRUE(t.pruneNegative());
    EXPECT_EQ(t.negativeSampleCount, 1);
    t.frameCount = 200;
    // 100 frames have passed since the last pruning, so it is the count that refuses here, not the
    // wait.
    EXPECT_FALSE(t.pruneNegative());  // a single negative
    expectPoolInStep(t);
}

TEST_F(NalvexLearning, PruneRemovesTheOldestUnprotectedOfEachKind) {
    // 30 samples of one keypoint; negatives at 1, 4, 7, ...: 20 positive
    // keypoints (quota 6) and 10 negative ones (quota 3).
    fillPool(30, [](int i) { return i % 3 == 1; });
    t.trainingPool[20].keySample = true;
    t.trainingPool[26].keySample = true;
    t.prune();
    std::vector<std::string> expected;
    // The first 15 samples are protected. After them the oldest go until each quota is filled:
    // positives 15, 17, 18, 20, 21 and 23, negatives 16, 19 and 22. A key sample gets no
    // protection.
    for (int i : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 24, 25, 26, 27, 28, 29})
        expected.push_back(std::to_string(i));
    EXPECT_EQ(labels(), expected);
    // The flags were set directly and the counter was still 0, so prune() must count the samples
    // that remain rather than subtract the pruned one.
    EXPECT_EQ(t.keySampleCount, 1);  // 20 was pruned, 26 stays
    expectPoolInStep(t);
}

TEST_F(NalvexLearning, PruneOfAProtectedPoolOnlyRebuildsTheMatchers) {
    fillPool(15, [](int i) { return i == 3; });
    // All 15 samples lie in the protected head, so nothing can be removed; the emptied matcher
    // shows that prune() refills it from the pool even then.
    t.engines[0].matcher->clear();  // out of step on purpose
    t.prune();
    EXPECT_EQ(t.trainingPool.size(), 15u);
    expectPoolInStep(t);
}

TEST_F(NalvexLearning, NegativeShareLimitIsStrict) {
    // The limit is 80 percent: 16000 of 20000 is exactly on it and already refused, 15999 passes.
    // With an empty pool 0 is not below 0, so the answer is false there too.
    const struct {
        int total, negative;
        bool within;
    } cases[] = {{20000, 16001, false}, {20000, 16000, false}, {20000, 15999, true}, {0, 0, false}};
    for (const auto& c : cases) {
        t.totalKeypoints = c.total;
        t.negativeKeypoints = c.negative;
        EXPECT_EQ(t.areNegativesWithinLimit(), c.within) << c.negative << " of " << c.total;
    }
}

TEST_F(NalvexLearning, AFullPoolRefusesSamplesAndIsPrunedByTheFrameLoop) {
    // Samples of one keypoint each stay far below the keypoint budget, so
    // only the sample count can bound the pool.
    t.filterPositiveKeypoints = false;
    const cv::Mat sample = dotImage(40, 40, {{5, 5, 100}});
    for (size_t i = 0; i < Nalvex::maxPoolSamples; ++i)
        ASSERT_TRUE(t.addTrainingSample(sample, false));
    // Both ways into the pool must respect the bound, for positive and for negative samples.
    EXPECT_FALSE(t.addTrainingSample(sample, false));
    EXPECT_FALSE(t.addNegativeROI(sample));
    EXPECT_EQ(t.trainingPool.size(), Nalvex::maxPoolSamples);
    // Shows that the refusals above came from the number of samples and not from the keypoint
    // budget.
    EXPECT_LT(t.totalKeypoints, t.maxTrainingKeypoints);

    t.frameCount = 40;  // a later frame on which the object is lost
    // A black frame gives the stub engine no keypoints, as 0 is below its minimum of 1, so no
    // detection can succeed; track() must prune the full pool all the same.
    t.frame = cv::Mat(100, 100, CV_8UC3, cv::Scalar::all(0));
    t.track();
    EXPECT_LT(t.trainingPool.size(), Nalvex::maxPoolSamples);
    expectPoolInStep(t);
}
