// Keypoint detection and description with one engine.

#include <gtest/gtest.h>

#include "NalvexTestSupport.h"
#include "host/Log.h"

using namespace nalvextest;

namespace {

// Level 2 makes feature() print the lines these tests look for; the level is shared by the whole
// process, so TearDown puts it back to 0 for the tests that follow.
class NalvexFeature : public ::testing::Test {
protected:
    void SetUp() override { Log::setLevel(2); }
    void TearDown() override { Log::setLevel(0); }
    Nalvex t;
};

}  // namespace

TEST_F(NalvexFeature, GridAboveAreaLimit) {
    // The border is 480 x 270 = 129600 pixels: that image is detected whole, while 4469 x 29 =
    // 129601 is split. The logged limit is 400 per cell, so 4 cells give 1600 and 17 give 6800. A
    // case with useGrid off stays whole at any size shown.
    const struct {
        cv::Size image;
        bool useGrid;
        std::vector<cv::Size> cells;  // the detector's calls
        std::string gridLog;
    } cases[] = {
        {{1000, 200}, true, std::vector<cv::Size>(4, {250, 200}), "Limit KeyPoint: 1600\n"},
        {{640, 480}, true, std::vector<cv::Size>(2, {320, 480}), "Limit KeyPoint: 800\n"},
        {{480, 270}, true, {{480, 270}}, ""},                   // 129600 pixels exactly
        {{4469, 29}, true, std::vector<cv::Size>(17, {0, 29}), "Limit KeyPoint: 6800\n"},  // 129601
        {{1000, 200}, false, {{1000, 200}}, ""},
    };
    for (const auto& c : cases) {
        // New stub engines for each case start with an empty detectedSizes, so its length is the
        // number of detector calls of this case alone. useGrid has to be set afterwards, as this
        // call replaces the engines.
        auto dots = useDotEngines(t, {"DOT"});
        t.engines[0].useGrid = c.useGrid;
        std::vector<cv::KeyPoint> kps;
        cv::Mat desc;
        ConsoleCapture console;
        t.feature(t.engines[0], cv::Mat(c.image, CV_8UC1, cv::Scalar(0)), kps, desc);
        ASSERT_EQ(dots[0]->detectedSizes.size(), c.cells.size()) << c.image;
        for (size_t i = 0; i < c.cells.size(); ++i) {
            // Width 0 marks cells whose size is not checked: 4469 does not divide evenly by 17, so
            // only their number is compared.
            if (c.cells[i].width > 0) {
                EXPECT_EQ(dots[0]->detectedSizes[i], c.cells[i]) << c.image;
            }
        }
        if (c.gridLog.empty())
            EXPECT_FALSE(console.contains("GRID")) << c.image;
        else
            EXPECT_TRUE(console.contains("Uing a GRID. " + c.gridLog)) << console.text();
    }
}

TEST_F(NalvexFeature, MaskGoesToTheDetectorExceptForSift) {
    const cv::Mat image = dotImage(60, 60, {{5, 5, 50}, {30, 30, 60}});
    for (const std::string name : {"ORB", "SURF", "SIFT"}) {
        auto dots = useDotEngines(t, {name});
        // The mask blanks the top left 10 x 10 pixels, which hides the dot at (5, 5) and leaves
        // the one at (30, 30).
        t.detectionMask = cv::Mat(image.size(), CV_8UC1, cv::Scalar(255));
        t.detectionMask(cv::Rect(0, 0, 10, 10)).setTo(0);
        std::vector<cv::KeyPoint> kps;
        cv::Mat desc;
        ConsoleCapture console;
        t.feature(t.engines[0], image, kps, desc);
        const bool sift = name == "SIFT";
        // Both routes end with the same single keypoint, so only the stub's record and the log
        // tell them apart: SIFT is run without a mask and its keypoints are filtered afterwards.
        // The image lies below the grid limit, so the detector's first call is its only one.
        EXPECT_EQ(dots[0]->maskGiven.at(0), !sift) << name;
        EXPECT_EQ(console.contains("Using MASK for detection"), !sift) << name;
        EXPECT_EQ(console.contains("Detected SIFT, manual mask filtering"), sift) << name;
        ASSERT_EQ(kps.size(), 1u) << name;
        EXPECT_EQ(kps[0].pt, cv::Point2f(30, 30));
        EXPECT_EQ(desc.rows, 1);
    }
}

TEST_F(NalvexFeature, DetectedCountIsTakenBeforeTheOrbKernelFilter) {
    // Three dots share one 2 x 2 cell; the kernel filter keeps the strongest.
    const cv::Mat image = dotImage(60, 60, {{10, 10, 10}, {11, 10, 20}, {10, 11, 30}, {20, 20, 5}});
    // ORB: the dots at (10, 10), (11, 10) and (10, 11) fall into one cell, where the one of value
    // 30 survives; with the dot at (20, 20) that makes 2. SURF skips this filter and keeps all 4.
    // The log reports 4 for both.
    const struct {
        std::string name;
        size_t kept;
    } cases[] = {{"ORB", 2}, {"SURF", 4}};
    for (const auto& c : cases) {
        useDotEngines(t, {c.name});
        t.debugLevel = 1;
        std::vector<cv::KeyPoint> kps;
        cv::Mat desc;
        ConsoleCapture console;
        t.feature(t.engines[0], image, kps, desc);
        EXPECT_TRUE(console.contains("Detected 4 kps with " + c.name + ") Time elapsed: "))
            << console.text();
        EXPECT_TRUE(console.contains("Computed) Time elapsed: "));
        EXPECT_EQ(kps.size(), c.kept) << c.name;
        EXPECT_EQ(size_t(desc.rows), c.kept);
    }
    // feature() must leave the debug level at the value set in the loop.
    EXPECT_EQ(t.debugLevel, 1);
}

TEST_F(NalvexFeature, BlankImageWarnsAndLeavesDescriptorsEmpty) {
    const cv::Mat blank(120, 160, CV_8UC1, cv::Scalar(128));
    for (const KeyPointEngine& engine : t.engines) {
        // Three stale keypoints go in to show that feature() empties the caller's vector even when
        // it finds nothing.
        std::vector<cv::KeyPoint> kps(3);
        cv::Mat desc;
        ConsoleCapture console;
        t.feature(engine, blank, kps, desc);
        EXPECT_TRUE(kps.empty());
        EXPECT_TRUE(desc.empty());
        EXPECT_TRUE(console.contains("[WARNING] No keypoints extracted with " + engine.name))
            << console.text();
    }
}

TEST_F(NalvexFeature, DefaultEnginesDescribeEveryKeypoint) {
    // No console capture is alive in this test, so logging is turned off.
    Log::setLevel(0);
    const cv::Mat image = texturedGrey({320, 240}, 3);
    // Rows follow the order of the default engines, 32 bytes for the first and 128 floats for the
    // second; another default engine needs a row here, as the loop runs over t.engines.
    const struct {
        int type, cols;
    } expected[] = {{CV_8U, 32}, {CV_32F, 128}};
    for (size_t e = 0; e < t.engines.size(); ++e) {
        std::vector<cv::KeyPoint> kps;
        cv::Mat desc;
        t.feature(t.engines[e], image, kps, desc);
        EXPECT_GT(kps.size(), 20u) << t.engines[e].name;
        EXPECT_EQ(size_t(desc.rows), kps.size());
        EXPECT_EQ(desc.type(), expected[e].type);
        EXPECT_EQ(desc.cols, expected[e].cols);
    }
}
