// Geometry of one vote and the box of a bucket.
#include <gtest/gtest.h>

#include <sstream>

#include "nalvex/LHTBucket.h"
#include "nalvex/Localizer.h"

// cv::Mat takes rows before columns, so Mat(60, 100) is 100 wide and its centre is x 50, y 30. The
// size 101 by 31 must give 50.5 and 15.5, which integer division would cut to 50 and 15.
TEST(Localizer, TrainCenterIsHalfTheImageSize) {
    EXPECT_EQ(Localizer(cv::Mat(60, 100, CV_8UC1)).trainCenter, cv::Point2f(50, 30));
    EXPECT_EQ(Localizer(cv::Mat(31, 101, CV_8UC1)).trainCenter, cv::Point2f(50.5f, 15.5f));
}

// The expected centre is the query point plus the offset from the train point to the image centre,
// turned by d = trainAngle - queryAngle. Offset (x, y) becomes (x cos d + y sin d, y cos d - x sin
// d): with d = 90, (10, 0) becomes (0, -10), so a query at (200, 100) votes for (200, 90).
TEST(Localizer, VoteGeometry) {
    const cv::Mat image(60, 100, CV_8UC1);  // centre (50, 30)
    const struct {
        float trainX, trainY, trainAngle, queryX, queryY, queryAngle;
        cv::Point2f center;
        float angle;
    } cases[] = {
        // Same orientation: the offset to the centre is carried over.
        {40, 20, 0, 200, 100, 0, {210, 110}, 0},
        {50, 30, 33, 7, 9, 33, {7, 9}, 0},
        // Offset (10, 0) turned by +90 degrees about the frame keypoint.
        {40, 30, 90, 200, 100, 0, {200, 90}, 90},
        {40, 30, 0, 200, 100, 90, {200, 110}, -90},
        // No normalisation of the angle difference.
        {40, 30, 10, 200, 100, 350, {209.396926f, 96.579799f}, -340},
    };
    for (const auto& c : cases) {
        Localizer localizer(image);
        const cv::KeyPoint train(c.trainX, c.trainY, 10, c.trainAngle);
        const cv::KeyPoint query(c.queryX, c.queryY, 10, c.queryAngle);
        localizer.useKeyPointMatch(train, query, 1.0f);
        // The tolerance absorbs the rounding of sine and cosine, since 90 degrees has no exact
        // value in radians.
        EXPECT_NEAR(localizer.voteCenter.x, c.center.x, 1e-3) << c.trainAngle << " " << c.queryAngle;
        EXPECT_NEAR(localizer.voteCenter.y, c.center.y, 1e-3) << c.trainAngle << " " << c.queryAngle;
        EXPECT_FLOAT_EQ(localizer.voteAngle, c.angle);
    }
}

TEST(Localizer, ExplicitAngleAndScale) {
    // The keypoint angles 5 and 80 would give -75, but the explicit angle 0 takes their place. The
    // offset (10, 10) is then doubled to (20, 20), which puts the centre at (220, 120).
    Localizer localizer(cv::Mat(60, 100, CV_8UC1));
    const cv::Point2f center = localizer.useKeyPointMatch(cv::KeyPoint(40, 20, 10, 5),
                                                          cv::KeyPoint(200, 100, 10, 80), 0.f, 2.f);
    EXPECT_EQ(center, cv::Point2f(220, 120));
    EXPECT_EQ(localizer.voteCenter, center);
    EXPECT_EQ(localizer.voteAngle, 0.f);
}

TEST(LHTBucket, VotesAndImagePoints) {
    LHTBucket bucket;
    EXPECT_EQ(bucket.votes, 0u);
    // The returned count includes the vote just added. Entry i of centers, angles and trainCenters
    // belongs to the same vote, so the three lists must grow together.
    EXPECT_EQ(bucket.addVote({1, 2}, 10.f, {50, 30}), 1u);
    EXPECT_EQ(bucket.addVote({3, 4}, 20.f, {20, 10}), 2u);
    EXPECT_EQ(bucket.centers, (std::vector<cv::Point2f>{{1, 2}, {3, 4}}));
    EXPECT_EQ(bucket.angles, (std::vector<float>{10.f, 20.f}));
    EXPECT_EQ(bucket.trainCenters, (std::vector<cv::Point2f>{{50, 30}, {20, 10}}));

    // A negative image index leaves both maps untouched, while index 0 counts as a real image.
    bucket.addImagePoints(-1, {9, 9}, {9, 9});
    EXPECT_TRUE(bucket.imagePoints.empty());
    EXPECT_TRUE(bucket.imageVotes.empty());
    bucket.addImagePoints(3, {1, 1}, {10, 10});
    bucket.addImagePoints(0, {5, 5}, {50, 50});
    bucket.addImagePoints(3, {2, 2}, {20, 20});
    EXPECT_EQ(bucket.imageVotes, (std::map<size_t, unsigned>{{0, 1}, {3, 2}}));
    EXPECT_EQ(bucket.imagePoints[3].first, (std::vector<cv::Point2f>{{1, 1}, {2, 2}}));
    EXPECT_EQ(bucket.imagePoints[3].second, (std::vector<cv::Point2f>{{10, 10}, {20, 20}}));
}

// The box is built from rounded corners, not from a rounded size, so a side can change by one:
// width 41 gives 40 and height 31 gives 32.
TEST(LHTBucket, RectIgnoresTheAngle) {
    const struct { cv::Point2f center; cv::Size2f size; float angle; cv::Rect box; } cases[] = {
        {{100.2f, 80}, {40, 30}, 0, {80, 65, 40, 30}},
        {{100.2f, 80}, {40, 30}, 37.5f, {80, 65, 40, 30}},
        {{100.2f, 80}, {40, 30}, -300, {80, 65, 40, 30}},
        // Corners at halves round to even: 79.5 -> 80, 120.5 -> 120, 64.5 -> 64, 95.5 -> 96.
        {{100, 80}, {41, 31}, 0, {80, 64, 40, 32}},
        {{0, 0}, {0, 0}, 0, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        LHTBucket bucket;
        bucket.meanQueryCenter = c.center;
        bucket.meanTrainSize = c.size;
        bucket.meanAngle = c.angle;
        EXPECT_EQ(bucket.getRect(), c.box) << c.center << " " << c.size << " " << c.angle;
    }
}

TEST(LHTBucket, TextForm) {
    LHTBucket bucket;
    bucket.votes = 4;
    bucket.meanQueryCenter = {100.2f, 80};
    bucket.meanTrainSize = {40, 30.5f};
    bucket.meanTrainCenter = {20, 15.25f};
    bucket.meanAngle = -12.5f;
    std::ostringstream text;
    text << bucket;
    EXPECT_EQ(text.str(),
              "LHTBucket, votes: 4\nmeanQueryCenter: [100.2, 80]\n"
              "meanTrainSize: [40 x 30.5], meanTrainCenter: [20, 15.25]\nmeanAngle: -12.5\n");
}
