// Scale estimation from the distances of consecutive vote pairs.

#include <cmath>

#include <gtest/gtest.h>

#include "NalvexTestSupport.h"
#include "host/Log.h"

using namespace nalvextest;

namespace {

using Points = std::vector<cv::Point2f>;

struct Votes {
    size_t image;
    Points train, frame;
};

class NalvexScale : public ::testing::Test {
protected:
    void SetUp() override {
        // cv::Mat takes rows before columns, so image 0 is 50 wide and 40 high. The pixels stay
        // unset; the expected results depend on the sizes alone.
        t.trainingPool.emplace_back(cv::Mat(40, 50, CV_8UC1), 2);   // 50 x 40
        t.trainingPool.emplace_back(cv::Mat(80, 100, CV_8UC1), 2);  // 100 x 80
    }
    LHTBucket bucket(const std::vector<Votes>& votes) {
        LHTBucket b;
        // 77 x 55 matches no sample and no accepted result, so finding it afterwards means that
        // calcScale left the size alone.
        b.meanTrainSize = cv::Size2f(77, 55);
        for (const Votes& v : votes)
            for (size_t i = 0; i < v.train.size(); ++i)
                b.addImagePoints(int(v.image), v.train[i], v.frame[i]);
        return b;
    }
    Nalvex t;
};

}  // namespace

TEST_F(NalvexScale, PairRules) {
    const Points train{{0, 0}, {10, 0}};
    const struct {
        Points frame;
        cv::Size2f size;  // 77 x 55: no pair accepted
    } cases[] = {
        {{{0, 0}, {12, 0}}, {60, 48}},    // r = 1.2
        {{{0, 0}, {3.9f, 0}}, {77, 55}},  // frame distance below 4 px
        {{{0, 0}, {4, 0}}, {20, 16}},     // r = 0.4, accepted
        {{{0, 0}, {3.99f, 0}}, {77, 55}},
        {{{0, 0}, {14, 0}}, {70, 56}},    // r = 1.4, accepted
        {{{0, 0}, {15, 0}}, {77, 55}},    // r = 1.5
    };
    for (const auto& c : cases) {
        LHTBucket b = bucket({{0, train, c.frame}});
        // calcScale writes the new size into the bucket and returns new width over old. For r =
        // 1.2 the size becomes 50 x 1.2 by 40 x 1.2, and both members of the result hold 60 / 77 =
        // 0.779, although the heights give 48 / 55 = 0.873.
        const cv::Size2f ratio = t.calcScale(b);
        EXPECT_NEAR(b.meanTrainSize.width, c.size.width, 1e-4) << c.frame[1];
        EXPECT_NEAR(b.meanTrainSize.height, c.size.height, 1e-4) << c.frame[1];
        EXPECT_FLOAT_EQ(ratio.width, c.size.width / 77.f);
        EXPECT_EQ(ratio.width, ratio.height);
    }
    // Training points closer than 4 px.
    LHTBucket b = bucket({{0, {{0, 0}, {3.9f, 0}}, {{0, 0}, {4, 0}}}});
    t.calcScale(b);
    EXPECT_EQ(b.meanTrainSize, cv::Size2f(77, 55));
}

TEST_F(NalvexScale, OnlyConsecutiveVotesPair) {
    // Pairs (0,1): 12/10 and (1,2): 13/sqrt(200); the pair (0,2), 5/10, does not count.
    LHTBucket b = bucket({{0, {{0, 0}, {10, 0}, {0, 10}}, {{0, 0}, {12, 0}, {0, 5}}}});
    t.calcScale(b);
    // The mean is (1.2 + 0.919) / 2 = 1.06, a width of about 53. Counting the pair (0,2) as well
    // would pull it down to about 43.7.
    const float mean = (1.2f + 13.f / std::sqrt(200.f)) / 2.f;
    EXPECT_NEAR(b.meanTrainSize.width, 50 * mean, 1e-3);
    EXPECT_NEAR(b.meanTrainSize.height, 40 * mean, 1e-3);
}

TEST_F(NalvexScale, SizesOfImagesAreAveraged) {
    // Image 0 gives 50 x 40 times 1.2 = 60 x 48, image 1 gives 100 x 80 times 20 / 20, and their
    // mean is 80 x 64. Averaging ratios and sizes separately would give 1.1 x 75 = 82.5 for the
    // width.
    LHTBucket b = bucket({{0, {{0, 0}, {10, 0}}, {{0, 0}, {12, 0}}},
                          {1, {{5, 5}, {5, 25}}, {{50, 50}, {50, 70}}}});
    Log::setLevel(2);
    ConsoleCapture console;
    t.calcScale(b);
    Log::setLevel(0);
    EXPECT_NEAR(b.meanTrainSize.width, 80, 1e-4);
    EXPECT_NEAR(b.meanTrainSize.height, 64, 1e-4);
    EXPECT_EQ(console.text(), "Final Size: [80 x 64] with count: 2\n\n");
}

TEST_F(NalvexScale, SingleVotesLeaveTheSize) {
    LHTBucket b = bucket({{0, {{0, 0}}, {{0, 0}}}, {1, {{5, 5}}, {{50, 50}}}});
    b.addVote({1, 1}, 0, {2, 2});  // a carried-over vote has no points
    Log::setLevel(2);
    ConsoleCapture console;
    // With no pair the width is divided by itself, so the ratio is exactly 1 and can be compared
    // without a tolerance.
    EXPECT_EQ(t.calcScale(b), cv::Size2f(1, 1));
    Log::setLevel(0);
    EXPECT_EQ(b.meanTrainSize, cv::Size2f(77, 55));
    EXPECT_EQ(console.text(), "Final Size: [77 x 55] with count: 0\n\n");
}
