// Construction, default configuration, default engines and the diagnostic helpers.

#include <gtest/gtest.h>

#include "NalvexTestSupport.h"
#include "features/Surf.h"
#include "matching/PoolMatcher.h"
#include "ui/RecordingDisplay.h"

using nalvextest::ConsoleCapture;

namespace {

// Every configuration member with its default, so that one table drives
// both the check of the defaults and the check that they are restored.
void expectDefaultConfig(const Nalvex& t) {
    // LoadDefaultConfigRestoresOnlyConfiguration first moves each member checked here off its
    // default. A new configuration member needs a line in both places, or a forgotten reset goes
    // unnoticed.
    EXPECT_TRUE(t.learnPositive);
    EXPECT_TRUE(t.learnNegative);
    EXPECT_TRUE(t.filterPositiveKeypoints);
    EXPECT_EQ(t.negativeMaskMargin, cv::Size(10, 10));
    EXPECT_EQ(t.positiveLearningPeriod, 1);
    EXPECT_EQ(t.backgroundNegativePeriod, 75);
    EXPECT_EQ(t.adjacentNegativePeriod, 10);
    EXPECT_EQ(t.configRatio, 0.8f);
    EXPECT_TRUE(t.pruningEnabled);
    EXPECT_EQ(t.maxTrainingKeypoints, 25000);
    EXPECT_EQ(t.protectedSamples, 15u);
    EXPECT_TRUE(t.useSearchWindow);
    EXPECT_EQ(t.searchWindowMargin, cv::Size(100, 60));
    EXPECT_TRUE(t.usePreviousVote);
    EXPECT_EQ(t.minRequiredVotes, 3u);
    EXPECT_EQ(t.maxPreviousVotes, 2u);
    EXPECT_EQ(t.houghBinSize, 35);
    // This side also drives the enlargement tested in loop_test.cpp: a shorter side of 30 is
    // enlarged by 2, one of 14 by 3 and one of 5 by 8, while 40 stays as it is.
    EXPECT_EQ(t.minObjectSide, 40);
    EXPECT_FALSE(t.intelligentFallback);
    EXPECT_FALSE(t.estimateScale);
    EXPECT_EQ(t.gridCellSide, 250);
    EXPECT_EQ(t.gridKeypointsPerCell, 400);
    EXPECT_TRUE(t.skipIdleFenwix);
}

}  // namespace

TEST(NalvexState, FreshTracker) {
    Nalvex t;
    expectDefaultConfig(t);
    // Debugging starts switched on, and debugShowImage displays images while it is, so tests that
    // run the tracker turn it off first.
    EXPECT_TRUE(t.debug);
    EXPECT_EQ(t.debugLevel, 0);
    EXPECT_FALSE(t.debugScale || t.drawKeyPoint || t.drawKPNegativeDiscarded || t.houghDebug ||
                 t.learningDebug);
    EXPECT_TRUE(t.trainingPool.empty());
    // One sum stands for nine counters. A failure reports only the total, so look at the members
    // one by one to find the one that is off.
    EXPECT_EQ(t.detectionCount + t.consecutiveDetections + t.lastNegativePruneFrame +
                  t.keySampleCount + t.negativeSampleCount + t.totalKeypoints +
                  t.negativeKeypoints + t.initialKeypoints + t.frameCount,
              0);
    // The neutral value is 1, not 0, because the frame size is multiplied by it.
    EXPECT_EQ(t.frameScale, 1);
    EXPECT_FALSE(t.objectFound);
    EXPECT_FALSE(t.useFenwix);
    EXPECT_FALSE(t.fenwixIdle);
    EXPECT_EQ(t.objectBB, cv::Rect());
    EXPECT_EQ(t.lastBestBucket.votes, 0u);
    EXPECT_TRUE(t.detectionMask.empty());
    EXPECT_TRUE(t.positiveImageFiles.empty() && t.negativeImageFiles.empty());
}

TEST(NalvexState, DefaultEngines) {
    Nalvex t;
    // The order matters: the norms and the distance cases further down address ORB as engine 0 and
    // SURF as engine 1.
    ASSERT_EQ(t.engines.size(), 2u);
    const KeyPointEngine& orbEngine = t.engines[0];
    const KeyPointEngine& surfEngine = t.engines[1];
    EXPECT_EQ(orbEngine.name, "ORB");
    EXPECT_EQ(surfEngine.name, "SURF");
    // Colours are in BGR order, so ORB is blue and SURF red.
    EXPECT_EQ(orbEngine.color, cv::Scalar(255, 0, 0, 0));
    EXPECT_EQ(surfEngine.color, cv::Scalar(0, 0, 255, 0));
    EXPECT_TRUE(orbEngine.useGrid && surfEngine.useGrid);
    // The two limits are in different units: 15 is a number of differing bits in a 256-bit ORB
    // descriptor, 0.15 a Euclidean distance between SURF vectors.
    EXPECT_FLOAT_EQ(orbEngine.minAllowedDistance, 15.0f);
    EXPECT_FLOAT_EQ(surfEngine.minAllowedDistance, 0.15f);

    // Detector and extractor are two objects built with the same parameters.
    for (const KeyPointEngine& e : t.engines) EXPECT_NE(e.detector.get(), e.extractor.get());
    for (const cv::Ptr<cv::FeatureDetector>& f : {orbEngine.detector, orbEngine.extractor}) {
        // dynamicCast gives an empty pointer for another type, so the ASSERT must come before the
        // getters are called.
        auto orb = f.dynamicCast<cv::ORB>();
        ASSERT_TRUE(orb);
        EXPECT_EQ(orb->getMaxFeatures(), 500);
        // The getter returns a double that was set from a float. 1.2f widens to about 1.20000005,
        // so comparing with the double 1.2 would fail.
        EXPECT_DOUBLE_EQ(orb->getScaleFactor(), 1.2f);
        EXPECT_EQ(orb->getNLevels(), 8);
        // ORB takes no keypoints this close to the border. On the first pyramid level a side of 40
        // pixels leaves 40 - 2 x 14 = 12 usable ones; OpenCV's default of 31 would leave none.
        EXPECT_EQ(orb->getEdgeThreshold(), 14);
        EXPECT_EQ(orb->getFirstLevel(), 0);
        EXPECT_EQ(orb->getWTA_K(), 2);
        EXPECT_EQ(orb->getScoreType(), cv::ORB::HARRIS_SCORE);
        EXPECT_EQ(orb->getPatchSize(), 14);
    }
    for (const cv::Ptr<cv::FeatureDetector>& f : {surfEngine.detector, surfEngine.extractor}) {
        auto surf = f.dynamicCast<Surf>();
        ASSERT_TRUE(surf);
        EXPECT_EQ(surf->hessianThreshold, 200.0);
        EXPECT_EQ(surf->nOctaves, 2);
        EXPECT_EQ(surf->nOctaveLayers, 2);
        // Extended descriptors have 128 values instead of 64, the length of the vectors matched
        // below.
        EXPECT_TRUE(surf->extended);
        EXPECT_FALSE(surf->upright);
    }
    const int norms[] = {cv::NORM_HAMMING, cv::NORM_L2};
    for (size_t e = 0; e < 2; ++e) {
        auto matcher = t.engines[e].matcher.dynamicCast<PoolMatcher>();
        ASSERT_TRUE(matcher);
        EXPECT_EQ(matcher->getNormType(), norms[e]);
    }
    // Brute force in the engine's norm, without cross-check: identical
    // descriptors at distance 0, Hamming counts bits, L2 is not squared.
    const cv::Mat zeroBits(1, 32, CV_8U, cv::Scalar(0)), zeroVec(1, 128, CV_32F, cv::Scalar(0));
    // Copying a cv::Mat shares its pixels. Without clone() the writes below would change the
    // training rows too, and both distances would come out as 0.
    cv::Mat bits = zeroBits.clone(), vec = zeroVec.clone();
    // 0x0F sets four bits, so the Hamming distance to zero is 4. The vector (3, 4, 0, ...) lies
    // sqrt(9 + 16) = 5 from zero; a squared norm would give 25.
    bits.at<uchar>(0) = 0x0F;
    vec.at<float>(0) = 3;
    vec.at<float>(1) = 4;
    const struct {
        size_t engine;
        cv::Mat train, query;
        float distance;
    } cases[] = {{0, zeroBits, bits, 4.f}, {1, zeroVec, vec, 5.f}};
    for (const auto& c : cases) {
        const cv::Ptr<cv::DescriptorMatcher>& matcher = t.engines[c.engine].matcher;
        matcher->add(std::vector<cv::Mat>{c.train});
        std::vector<cv::DMatch> matches;
        matcher->match(c.query, matches);
        ASSERT_EQ(matches.size(), 1u);
        EXPECT_FLOAT_EQ(matches[0].distance, c.distance) << "engine " << c.engine;
        matcher->clear();
    }
}

TEST(NalvexState, LoadDefaultConfigRestoresOnlyConfiguration) {
    Nalvex t;
    // Each value here differs from its default, otherwise the check after the reload would pass
    // even if the member were never restored.
    t.learnPositive = t.learnNegative = t.filterPositiveKeypoints = false;
    t.negativeMaskMargin = t.searchWindowMargin = cv::Size(1, 2);
    t.positiveLearningPeriod = t.backgroundNegativePeriod = t.adjacentNegativePeriod = 7;
    t.configRatio = 0.1f;
    t.pruningEnabled = t.useSearchWindow = t.usePreviousVote = false;
    t.intelligentFallback = t.estimateScale = true;
    t.skipIdleFenwix = false;
    t.maxTrainingKeypoints = t.houghBinSize = t.minObjectSide = t.gridCellSide =
        t.gridKeypointsPerCell = 3;
    t.protectedSamples = 99;
    t.minRequiredVotes = t.maxPreviousVotes = 9;
    // State that must survive.
    t.debugLevel = 2;
    t.drawKeyPoint = true;
    t.totalKeypoints = 5;
    t.frameScale = 3;
    t.objectBB = cv::Rect(1, 2, 3, 4);
    // The engines count as state: reloading the configuration must leave the list empty and not
    // build the default engines again.
    t.clearTechniquePool();

    t.loadDefaultConfig();
    expectDefaultConfig(t);
    EXPECT_EQ(t.debugLevel, 2);
    EXPECT_TRUE(t.drawKeyPoint);
    EXPECT_EQ(t.totalKeypoints, 5);
    EXPECT_EQ(t.frameScale, 3);
    EXPECT_EQ(t.objectBB, cv::Rect(1, 2, 3, 4));
    EXPECT_TRUE(t.engines.empty());
}

TEST(NalvexState, SetDebugSwitchesAllThree) {
    Nalvex t;
    // Starting from 3 shows that setDebug(true) sets the level to 1 whatever it was before, rather
    // than only raising it.
    t.debugLevel = 3;
    t.setDebug(true);
    EXPECT_EQ(t.debugLevel, 1);
    EXPECT_TRUE(t.drawKeyPoint && t.debug);
    t.setDebug(false);
    EXPECT_EQ(t.debugLevel, 0);
    EXPECT_FALSE(t.drawKeyPoint || t.debug);
}

TEST(NalvexState, ProfilingIsGatedByDebugLevel) {
    Nalvex t;
    {
        ConsoleCapture console;
        EXPECT_EQ(t.profileStart(1), 0);
        // The start value is not zero, so a result of 0 shows that a closed gate returns 0 and
        // does not hand the argument back.
        EXPECT_EQ(t.profileDebug(12345, "Hough", 1), 0);
        EXPECT_EQ(console.text(), "");
    }
    t.debugLevel = 1;
    ConsoleCapture console;
    const long start = t.profileStart(1);
    // An open gate returns a time no earlier than the start passed in. Level 2 stays closed at
    // debugLevel 1: it returns 0 and prints nothing.
    EXPECT_GE(t.profileDebug(start, "Hough", 1), start);
    EXPECT_EQ(t.profileDebug(start, "Deeper", 2), 0);
    // rfind with position 0 tests for a prefix. The elapsed time differs from run to run, so only
    // the text before it can be compared.
    EXPECT_EQ(console.text().rfind("Hough) Time elapsed: ", 0), 0u) << console.text();
    EXPECT_EQ(console.text().find("Deeper"), std::string::npos);
}

TEST(NalvexState, DebugShowImageOnlyWithDebug) {
    // Declared before the tracker, so the recording display is destroyed after it. debugLevel
    // stays 0 throughout, which shows that the debug flag alone decides here.
    ScopedRecordingDisplay display;
    Nalvex t;
    const cv::Mat image(10, 10, CV_8UC1, cv::Scalar(7));
    t.debug = false;
    t.debugShowImage(image, "Learning: Positive");
    EXPECT_TRUE(display->shown.empty());
    t.debug = true;
    t.debugShowImage(image, "Learning: Positive");
    ASSERT_EQ(display->shown.size(), 1u);
    EXPECT_EQ(display->shown[0].window, "Learning: Positive");
}
