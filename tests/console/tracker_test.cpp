/*
 * Checks the base tracker's initial state, its frame preparation and its clean-up. A minimal
 * subclass runs the preparation through track(), and the tests compare the frames it leaves with
 * untouched copies of the input.
 */
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "host/Tracker.h"
#include "ui/RecordingDisplay.h"

namespace {

// Lets a test run prepare() with no tracking step after it.
struct PreparingTracker : Tracker {
    void track() override { prepare(); }
};

}  // namespace

TEST(Tracker, FreshState) {
    PreparingTracker t;
    EXPECT_TRUE(t.debug);
    EXPECT_TRUE(t.objectFound);
    EXPECT_EQ(t.frameCount, 0);
    EXPECT_EQ(t.firstBB, cv::Rect());
    EXPECT_EQ(t.currentBB, cv::Rect());
    EXPECT_TRUE(t.firstCorners.empty());
    EXPECT_TRUE(t.counter.counts.empty());
}

TEST(Tracker, PrepareGreyAndColour) {
    PreparingTracker t;
    cv::Mat grey(6, 8, CV_8UC1);
    // The upper bound is exclusive, so values span 0 to 255.
    cv::randu(grey, 0, 256);
    // prepare() replaces the grey frame by a three-channel one; the clone keeps the original for
    // comparison.
    t.frame = grey.clone();
    t.track();
    EXPECT_EQ(t.frame.type(), CV_8UC3);
    EXPECT_EQ(cv::norm(t.frameGray, grey, cv::NORM_INF), 0);
    std::vector<cv::Mat> channels;
    cv::split(t.frame, channels);
    for (const cv::Mat& c : channels) EXPECT_EQ(cv::norm(c, grey, cv::NORM_INF), 0);

    cv::Mat colour(6, 8, CV_8UC3);
    cv::randu(colour, 0, 256);
    t.frame = colour.clone();
    t.track();
    cv::Mat expected;
    cv::cvtColor(colour, expected, cv::COLOR_BGR2GRAY);
    EXPECT_EQ(cv::norm(t.frame, colour, cv::NORM_INF), 0);
    EXPECT_EQ(cv::norm(t.frameGray, expected, cv::NORM_INF), 0);
    t.track();
    // Counts calls, even with an unchanged frame.
    EXPECT_EQ(t.frameCount, 3);
}

TEST(Tracker, DestructionClosesWindows) {
    ScopedRecordingDisplay display;
    { cv::Ptr<Tracker> t = cv::makePtr<PreparingTracker>(); }
    EXPECT_EQ(display->destroyCalls, 1);
}
