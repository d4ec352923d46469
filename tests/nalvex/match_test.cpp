// Matching frame keypoints against the pool: negatives absorb their matches.

#include <gtest/gtest.h>

#include "NalvexTestSupport.h"
#include "host/Log.h"

using namespace nalvextest;

namespace {

// Pool of dot samples: a positive at value 103, a negative at 100, a positive
// at 200 (descriptors are the values, no minimum distance).
class NalvexMatch : public ::testing::Test {
protected:
    void SetUp() override {
        t.debug = false;
        useDotEngines(t, {"DOT"});
        // The order of these additions fixes the pool indices the tests rely on: 0 is the positive
        // 103, 1 the negative 100, 2 the positive 200. A refused sample would shift the later
        // ones, so ASSERT stops the test there.
        ASSERT_TRUE(t.addTrainingSample(dotImage(50, 50, {{5, 5, 103}}), false));
        ASSERT_TRUE(t.addNegativeROI(dotImage(50, 50, {{5, 5, 100}})));
        ASSERT_TRUE(t.addTrainingSample(dotImage(50, 50, {{5, 5, 200}}), false));
    }

    // Frame keypoints at (10 i, 7) with the given descriptor values.
    void frameDots(const std::vector<float>& values) {
        keypoints.clear();
        descriptors = cv::Mat(int(values.size()), 1, CV_32F);
        for (size_t i = 0; i < values.size(); ++i) {
            // x encodes the index, so a matched point identifies its query: index 6 lies at (60,
            // 7).
            keypoints.emplace_back(cv::Point2f(10.f * float(i), 7.f), 1.f);
            descriptors.at<float>(int(i)) = values[i];
        }
    }

    Nalvex t;
    ConsoleCapture console;
    std::vector<cv::KeyPoint> keypoints;
    cv::Mat descriptors;
    std::vector<cv::DMatch> good;
    std::vector<cv::KeyPoint> matched;
};

}  // namespace

TEST_F(NalvexMatch, NearestNegativeWinsOverAnAlmostAsClosePositive) {
    // 101 is 1 from the negative and 2 from the positive: dropped.
    frameDots({101, 104, 190, 99, 100, 100.5f, 180});
    t.match(t.engines[0], descriptors, good, matched, keypoints);
    ASSERT_EQ(good.size(), 3u);
    // 104 is 1 from 103 and 4 from 100, so it goes to image 0. 190 and 180 are 10 and 20 away from
    // 200 and still stay, because no distance limit applies. Indices 0, 3, 4 and 5 are nearest to
    // image 1.
    const int expectedQuery[] = {1, 2, 6};
    const int expectedImage[] = {0, 2, 2};
    for (size_t i = 0; i < good.size(); ++i) {
        EXPECT_EQ(good[i].queryIdx, expectedQuery[i]);
        EXPECT_EQ(good[i].imgIdx, expectedImage[i]);
        EXPECT_EQ(matched[i].pt, keypoints[size_t(good[i].queryIdx)].pt);
    }
    // 101, 99, 100 and 100.5 fell on the negative.
    EXPECT_EQ(t.trainingPool[1].usage, 4);
    EXPECT_EQ(t.trainingPool[0].usage + t.trainingPool[2].usage, 0);
}

TEST_F(NalvexMatch, EveryDiscardedMatchCountsInUsage) {
    // Five equal descriptors land on the same negative, so usage must rise once per match, not
    // once per call.
    frameDots({100, 100, 100, 100, 100});
    t.match(t.engines[0], descriptors, good, matched, keypoints);
    EXPECT_TRUE(good.empty() && matched.empty());
    EXPECT_EQ(t.trainingPool[1].usage, 5);
}

TEST_F(NalvexMatch, NothingToMatch) {
    Nalvex empty;
    useDotEngines(empty, {"DOT"});
    ConsoleCapture console;
    // The log level outlives a test and this fixture has no TearDown, so a test that raises it
    // must set it back itself.
    Log::setLevel(2);
    frameDots({});
    t.match(t.engines[0], descriptors, good, matched, keypoints);
    frameDots({5, 6});
    empty.match(empty.engines[0], descriptors, good, matched, keypoints);
    Log::setLevel(0);
    EXPECT_TRUE(good.empty() && matched.empty());
    EXPECT_EQ(console.text(),
              "Parsing 0 matches\nGood match discarded (on negative samples): 0\n"
              "Parsing 0 matches\nGood match discarded (on negative samples): 0\n");
}

TEST_F(NalvexMatch, PositivesOnlyKeepEveryMatchAndMarksShowDiscards) {
    Log::setLevel(2);
    frameDots({103, 200, 210});
    t.match(t.engines[0], descriptors, good, matched, keypoints);
    EXPECT_EQ(good.size(), 3u);
    EXPECT_TRUE(console.contains("Good match discarded (on negative samples): 0\n"));
    Log::setLevel(0);

    t.frame = cv::Mat(20, 40, CV_8UC3, cv::Scalar(255, 255, 255));
    t.drawKPNegativeDiscarded = true;
    // The timing line expected below depends on this level; the log level is already back at 0.
    t.debugLevel = 1;
    // Value 200 is kept at (0, 7) and value 100 discarded at (10, 7). at() takes the row first,
    // hence (7, 10) below, and red is (0, 0, 255) in BGR order.
    frameDots({200, 100});
    good.clear();
    matched.clear();
    t.match(t.engines[0], descriptors, good, matched, keypoints);
    EXPECT_EQ(t.frame.at<cv::Vec3b>(7, 10), cv::Vec3b(0, 0, 255));  // the discarded one
    EXPECT_EQ(t.frame.at<cv::Vec3b>(7, 0), cv::Vec3b(255, 255, 255));
    EXPECT_TRUE(console.contains("Matching (good match found: 1)) Time elapsed: "));
}
