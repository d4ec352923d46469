// Feature engine and training sample records.
#include <gtest/gtest.h>

#include <opencv2/features2d.hpp>

#include "nalvex/KeyPointEngine.h"
#include "nalvex/MultiImage.h"
#include "ui/RecordingDisplay.h"

namespace {

// Detector, extractor and matcher are the same kinds for every name, so a difference between two
// engines made here can come from the name alone.
KeyPointEngine engineNamed(const std::string& name) {
    return KeyPointEngine(cv::ORB::create(), cv::ORB::create(),
                          cv::makePtr<cv::BFMatcher>(cv::NORM_HAMMING, false), name,
                          cv::Scalar(1, 2, 3, 4), true);
}

}  // namespace

// The lookup is exact and case-sensitive: "ORB" gets 15, while "orb" counts as unknown, gets 0 and
// prints the warning.
TEST(KeyPointEngine, MinAllowedDistanceFromName) {
    const struct { const char* name; float distance; bool warns; } cases[] = {
        {"ORB", 15.0f, false},  {"BRISK", 15.0f, false}, {"SURF", 0.15f, false},
        {"SIFT", 30.0f, false}, {"FREAK", 3.0f, false},  {"orb", 0.0f, true},
        {"AKAZE", 0.0f, true},  {"", 0.0f, true},
    };
    for (const auto& c : cases) {
        // The capture must start before the engine is built, because the constructor prints the
        // warning. It also has to be ended in each round, as gtest allows one stdout capture at a
        // time.
        testing::internal::CaptureStdout();
        const KeyPointEngine engine = engineNamed(c.name);
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_FLOAT_EQ(engine.minAllowedDistance, c.distance) << c.name;
        const std::string warning =
            c.warns ? "Warning, minAllowedDistance default value not found for " +
                          std::string(c.name) + "\n"
                    : "";
        // The whole output is compared, so a known name must print nothing at all. For the empty
        // name the warning ends in a space and the newline.
        EXPECT_EQ(printed, warning) << c.name;
    }
}

TEST(KeyPointEngine, StoresArgumentsAndCopiesShareAlgorithms) {
    const KeyPointEngine engine = engineNamed("ORB");
    EXPECT_EQ(engine.name, "ORB");
    EXPECT_EQ(engine.color, cv::Scalar(1, 2, 3, 4));
    EXPECT_TRUE(engine.useGrid);
    EXPECT_NE(engine.detector.get(), engine.extractor.get());
    // Copying an engine copies its cv::Ptr members, so both engines drive the same algorithm
    // objects. Train descriptors added through the matcher of one copy are seen by the other.
    const KeyPointEngine copy = engine;
    EXPECT_EQ(copy.detector.get(), engine.detector.get());
    EXPECT_EQ(copy.extractor.get(), engine.extractor.get());
    EXPECT_EQ(copy.matcher.get(), engine.matcher.get());
}

TEST(MultiImage, FreshSample) {
    cv::Mat image(60, 100, CV_8UC1, cv::Scalar(7));
    const MultiImage sample(image, 2);
    // The sample keeps a cv::Mat header on the caller's pixels, so a later write to the image
    // would show in the sample.
    EXPECT_EQ(sample.image.data, image.data);
    // The corners run from the origin along the top edge and back along the bottom. They use the
    // full size, x 100 and not the last pixel column 99.
    const std::vector<cv::Point2f> corners{{0, 0}, {100, 0}, {100, 60}, {0, 60}};
    EXPECT_EQ(sample.corners, corners);
    // The outer lists have one slot per engine from the start, so an engine index can be used
    // before anything is added. The ASSERT lines stop the test before the loop could index a
    // shorter list.
    ASSERT_EQ(sample.keypoints.size(), 2u);
    ASSERT_EQ(sample.descriptors.size(), 2u);
    ASSERT_EQ(sample.goodMatches.size(), 2u);
    ASSERT_EQ(sample.engineDescriptors.size(), 2u);
    for (size_t e = 0; e < 2; ++e) {
        EXPECT_TRUE(sample.keypoints[e].empty());
        EXPECT_TRUE(sample.descriptors[e].empty());
        EXPECT_TRUE(sample.goodMatches[e].empty());
        EXPECT_TRUE(sample.engineDescriptors[e].empty());
    }
    EXPECT_EQ(sample.engineCount, 2u);
    EXPECT_FALSE(sample.negative);
    EXPECT_FALSE(sample.keySample);
    EXPECT_EQ(sample.usage, 0);
    EXPECT_EQ(sample.addedAt, 1);
    EXPECT_TRUE(sample.label.empty());
}

TEST(MultiImage, AddFeatureSharesDescriptorsWithTheMatcherList) {
    MultiImage sample(cv::Mat(20, 30, CV_8UC1), 2);
    cv::Mat descriptors(3, 32, CV_8UC1, cv::Scalar(5));
    const std::vector<cv::KeyPoint> keypoints(3, cv::KeyPoint(1, 2, 7));
    sample.addFeature(1, keypoints, descriptors);

    EXPECT_EQ(sample.keypoints[1].size(), 3u);
    EXPECT_TRUE(sample.keypoints[0].empty());
    EXPECT_EQ(sample.descriptors[1].data, descriptors.data);
    // Each engine's descriptors are also held as a list of one matrix, the form that
    // cv::DescriptorMatcher::add takes. Both places share one buffer.
    const std::vector<cv::Mat>& list = sample.getEngineDescriptors(1);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].data, descriptors.data);
    EXPECT_TRUE(sample.getEngineDescriptors(0).empty());

    // A copy of the sample still shares the matrices.
    const MultiImage copy = sample;
    EXPECT_EQ(copy.engineDescriptors[1][0].data, descriptors.data);
}

TEST(MultiImage, UsageAndGoodMatches) {
    MultiImage sample(cv::Mat(20, 30, CV_8UC1), 2);
    for (int i = 0; i < 5; ++i) sample.incrementUsage();
    EXPECT_EQ(sample.usage, 5);

    sample.addGoodMatch(1, cv::DMatch(0, 1, 2.f));
    // The two overloads differ: with an index, the match joins that engine's list, while a whole
    // vector is appended as a new list. Two slots therefore become three, the last with 4 matches.
    sample.addGoodMatch(std::vector<cv::DMatch>(4));
    ASSERT_EQ(sample.goodMatches.size(), 3u);
    EXPECT_EQ(sample.goodMatches[1].size(), 1u);
    EXPECT_EQ(sample.goodMatches[2].size(), 4u);

    // Clearing does not leave the outer list empty: it returns to one empty slot per engine, so
    // the indices 0 and 1 stay valid.
    sample.clear();
    ASSERT_EQ(sample.goodMatches.size(), 2u);
    EXPECT_TRUE(sample.goodMatches[0].empty());
    EXPECT_TRUE(sample.goodMatches[1].empty());
}

TEST(MultiImage, ShowTitlesPositiveAndNegativeSamples) {
    ScopedRecordingDisplay display;
    MultiImage sample(cv::Mat(20, 30, CV_8UC1, cv::Scalar(9)), 2);
    sample.show(3);
    sample.negative = true;
    sample.show(4);
    ASSERT_EQ(display->shown.size(), 2u);
    EXPECT_EQ(display->shown[0].window, "Training #3");
    EXPECT_EQ(display->shown[1].window, "Negative Training #4");
    // The comparison yields 255 for each pixel that differs from 9, so a count of 0 means the
    // sample's pixels reached the display unchanged.
    EXPECT_EQ(cv::countNonZero(display->shown[1].image != 9), 0);
}
