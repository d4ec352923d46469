// The training pool: learning samples keeps pool, counters and matchers in step.

#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include <unistd.h>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include "NalvexTestSupport.h"
#include "host/Log.h"
#include "ui/RecordingDisplay.h"

using namespace nalvextest;

namespace {

// GoogleTest builds a new fixture for each test, so the pool, counters and matchers start from a
// fresh Nalvex and nothing learned in one test reaches the next. Debug starts off; the test about
// shown samples turns it on itself.
class NalvexTraining : public ::testing::Test {
protected:
    void SetUp() override { t.debug = false; }
    Nalvex t;
    ConsoleCapture console;
};

// Keeps the order of the keypoints, so comparing with a literal list checks their order as well as
// their places.
std::vector<cv::Point2f> positions(const std::vector<cv::KeyPoint>& kps) {
    std::vector<cv::Point2f> out;
    for (const cv::KeyPoint& k : kps) out.push_back(k.pt);
    return out;
}

}  // namespace

TEST_F(NalvexTraining, SampleSmallerThanMinObjectSideIsRefused) {
    useDotEngines(t, {"DOT"});
    const struct {
        cv::Size size;
        bool accepted;
    } cases[] = {{{39, 60}, false}, {{60, 39}, false}, {{40, 40}, true}};
    // One side below 40 is enough for a refusal, and 40 x 40 shows that the limit itself is
    // allowed. The dot at (20, 20) lies inside all three images, so a refusal comes from the size
    // and not from a lack of keypoints.
    for (const auto& c : cases) {
        const size_t before = t.trainingPool.size();
        // A capture of its own for each case keeps the warning of an earlier case from satisfying
        // or spoiling this one.
        ConsoleCapture local;
        EXPECT_EQ(t.addTrainingSample(dotImage(c.size.width, c.size.height, {{20, 20, 9}}), false),
                  c.accepted)
            << c.size;
        EXPECT_EQ(local.contains("[WARNING] [addTrainingSample] Width or Height are less than "
                                 "[minObjectSide:40], ignoring"),
                  !c.accepted);
        EXPECT_EQ(t.trainingPool.size(), before + (c.accepted ? 1 : 0));
        expectPoolInStep(t);
    }
}

TEST_F(NalvexTraining, FirstSampleKeepsEveryKeypointAndIsStamped) {
    // Both engines find the same two dots, and the totals count keypoints per engine: 2 dots x 2
    // engines = 4.
    useDotEngines(t, {"DOT", "DOT"});
    // A count set by hand shows that addedAt is taken from detectionCount at the moment of
    // learning.
    t.detectionCount = 7;
    ASSERT_TRUE(t.addTrainingSample(dotImage(50, 50, {{5, 5, 10}, {20, 30, 40}}), false));
    ASSERT_EQ(t.trainingPool.size(), 1u);
    const MultiImage& s = t.trainingPool[0];
    EXPECT_FALSE(s.negative);
    EXPECT_EQ(s.addedAt, 7);
    for (size_t e = 0; e < 2; ++e)
        EXPECT_EQ(positions(s.keypoints[e]), (std::vector<cv::Point2f>{{5, 5}, {20, 30}}));
    EXPECT_EQ(t.totalKeypoints, 4);
    EXPECT_EQ(t.negativeKeypoints, 0);
    expectPoolInStep(t);
}

TEST_F(NalvexTraining, IdenticalPositiveIsRejectedByTheFilter) {
    const cv::Mat image = texturedGrey({120, 100}, 11);
    ASSERT_TRUE(t.addTrainingSample(image, false));
    expectPoolInStep(t);
    const int total = t.totalKeypoints;
    // The clone has equal pixels in another buffer, so the rejection must rest on the content. The
    // refused call may change neither the pool nor the total.
    EXPECT_FALSE(t.addTrainingSample(image.clone(), false));
    EXPECT_EQ(t.trainingPool.size(), 1u);
    EXPECT_EQ(t.totalKeypoints, total);
    expectPoolInStep(t);

    // Without the filter the same image is learned again.
    t.filterPositiveKeypoints = false;
    EXPECT_TRUE(t.addTrainingSample(image, false));
    expectPoolInStep(t);
}

TEST_F(NalvexTraining, SampleLosingAllSurfKeypointsIsRejectedWhole) {
    // ORB descriptors are the dot values (min distance 15), SURF ones the
    // values / 1000 (min distance 0.15): new dots survive ORB's filter only.
    useDotEngines(t, {"ORB", "SURF"}, {1.f, 0.001f});
    ASSERT_TRUE(t.addTrainingSample(dotImage(50, 50, {{5, 5, 10}, {20, 20, 50}}), false));
    // Against the pooled 10 and 50, the nearest distances of 30 and 90 are 20 and 40, both above
    // ORB's 15. For SURF they are 0.02 and 0.04, both below 0.15, so SURF has nothing left and the
    // sample must be refused although ORB would keep two keypoints.
    ASSERT_FALSE(t.addTrainingSample(dotImage(50, 50, {{8, 8, 30}, {26, 26, 90}}), false));
    EXPECT_EQ(t.trainingPool.size(), 1u);
    // ORB's matcher must still hold just the first sample: its survivors may not be added before
    // SURF's result is known, or matcher and pool would number their samples differently.
    EXPECT_EQ(t.engines[0].matcher->getTrainDescriptors().size(), 1u);
    EXPECT_EQ(t.totalKeypoints, 4);
    expectPoolInStep(t);

    // A dot far from every pooled value survives both engines; the close one
    // is dropped by both.
    ASSERT_TRUE(t.addTrainingSample(dotImage(50, 50, {{8, 8, 12}, {26, 26, 250}}), false));
    // 12 is only 2 (SURF 0.002) from the pooled 10. 250 is 200 (SURF 0.2) from 50, which passes
    // both limits.
    const MultiImage& s = t.trainingPool.back();
    for (size_t e = 0; e < 2; ++e) {
        EXPECT_EQ(positions(s.keypoints[e]), (std::vector<cv::Point2f>{{26, 26}}));
        EXPECT_FLOAT_EQ(s.descriptors[e].at<float>(0), 250.f * (e == 0 ? 1.f : 0.001f));
    }
    expectPoolInStep(t);
}

TEST_F(NalvexTraining, FilterDropsKeypointsExplainedByNegatives) {
    useDotEngines(t, {"DOT"});  // no minimum distance: only the sample kind matters
    ASSERT_TRUE(t.addTrainingSample(dotImage(50, 50, {{5, 5, 200}}), false));
    ASSERT_TRUE(t.addNegativeROI(dotImage(50, 50, {{5, 5, 100}})));
    // 101 is nearest to the negative 100 and is dropped, while 199 is nearest to the positive 200
    // and stays, although both are just 1 away. Closeness alone therefore does not remove a
    // keypoint here.
    ASSERT_TRUE(t.addTrainingSample(dotImage(50, 50, {{5, 5, 101}, {30, 30, 199}}), false));
    // A positive whose every keypoint is nearest to the negative is refused.
    EXPECT_FALSE(t.addTrainingSample(dotImage(50, 50, {{5, 5, 120}}), false));
    // Still the sample with 101 and 199: the refused one, whose 120 is 20 from the negative and 79
    // from the nearest positive, left no entry behind.
    EXPECT_EQ(positions(t.trainingPool.back().keypoints[0]), (std::vector<cv::Point2f>{{30, 30}}));
    expectPoolInStep(t);
}

TEST_F(NalvexTraining, NegativesAreNeverFiltered) {
    const cv::Mat background = texturedGrey({160, 120}, 5);
    ASSERT_TRUE(t.addNegativeROI(background));
    // The same image a second time, which the filter would refuse for a positive, must be stored
    // as a second negative.
    ASSERT_TRUE(t.addNegativeROI(background));
    EXPECT_EQ(t.trainingPool.size(), 2u);
    EXPECT_EQ(t.negativeSampleCount, 2);
    EXPECT_TRUE(t.trainingPool[0].negative && t.trainingPool[1].negative);
    // With no positive in the pool, the two counters have to agree.
    EXPECT_EQ(t.negativeKeypoints, t.totalKeypoints);
    expectPoolInStep(t);
}

TEST_F(NalvexTraining, NegativeSampleBlanksTheGrownBox) {
    useDotEngines(t, {"DOT"});
    // Box (45,45,10,10) grown by 5 on each side covers 40..59.
    const cv::Mat image =
        dotImage(100, 100, {{50, 50, 9}, {42, 50, 9}, {59, 59, 9}, {38, 50, 9}, {10, 10, 9}});
    // The dots at (42, 50) and (59, 59) lie outside the box but inside the grown one. (59, 59) is
    // its last covered pixel, and (38, 50) is two pixels clear of its left edge.
    ASSERT_TRUE(t.addNegativeSample(cv::Rect(45, 45, 10, 10), image));
    // The mask is a member that outlives the call; left set, it could still hide part of a later
    // image from detection.
    EXPECT_TRUE(t.detectionMask.empty());
    const MultiImage& s = t.trainingPool.back();
    EXPECT_TRUE(s.negative);
    EXPECT_EQ(s.image.size(), image.size());
    // The surviving dots come back from top to bottom, not in the order in which they were drawn.
    EXPECT_EQ(positions(s.keypoints[0]), (std::vector<cv::Point2f>{{10, 10}, {38, 50}}));
    EXPECT_EQ(t.negativeSampleCount, 1);
    EXPECT_EQ(t.negativeKeypoints, 2);
    expectPoolInStep(t);

    // Nothing outside the box: rejected, and the mask is cleared all the same.
    EXPECT_FALSE(t.addNegativeSample(cv::Rect(45, 45, 10, 10), dotImage(100, 100, {{50, 50, 9}})));
    EXPECT_TRUE(t.detectionMask.empty());
    EXPECT_EQ(t.trainingPool.size(), 1u);
    expectPoolInStep(t);
}

TEST_F(NalvexTraining, AdjacentNegativeAtTheBorderKeepsACompactCrop) {
    useDotEngines(t, {"DOT"});
    cv::Mat frame = dotImage(300, 200, {{10, 30, 9}, {120, 100, 9}, {200, 100, 9}});
    t.objectBB = cv::Rect(0, 10, 50, 40);  // touches the left border
    ASSERT_TRUE(t.addNegativeAdiacent(frame));
    const MultiImage& s = t.trainingPool.back();
    // Surroundings (-100, -65, 250, 190) clipped to (0, 0, 150, 125); the dot
    // inside the object box is masked, the one beyond the ring is outside.
    EXPECT_EQ(s.image.size(), cv::Size(150, 125));
    // The clipped area starts at the frame's origin, so the dot keeps its frame coordinates. (10,
    // 30) is in the object box and (200, 100) is right of the crop's 150 columns.
    EXPECT_EQ(positions(s.keypoints[0]), (std::vector<cv::Point2f>{{120, 100}}));
    // The sample owns its pixels: it neither views nor keeps the frame alive.
    EXPECT_FALSE(s.image.isSubmatrix());
    // The pixel pointer must lie outside the frame's own buffer, from datastart up to dataend.
    EXPECT_TRUE(s.image.data < frame.datastart || s.image.data >= frame.dataend);
    // Equal pixels everywhere, the object box included, show that masking only steers detection
    // and paints nothing into the stored image.
    EXPECT_EQ(cv::norm(s.image, frame(cv::Rect(0, 0, 150, 125)), cv::NORM_INF), 0);
    expectPoolInStep(t);
}

TEST_F(NalvexTraining, DrawKeyPointMarksAColourCopy) {
    const cv::Mat image = texturedGrey({120, 100}, 21);
    const cv::Mat original = image.clone();
    t.drawKeyPoint = true;
    ASSERT_TRUE(t.addTrainingSample(image, false));
    EXPECT_EQ(t.trainingPool[0].image.type(), CV_8UC3);
    // The markers go into the stored colour image; the caller's grey image must stay as it was.
    EXPECT_EQ(cv::norm(image, original, cv::NORM_INF), 0);
    expectPoolInStep(t);
}

TEST_F(NalvexTraining, LearnedSamplesAreShownWithDebug) {
    ScopedRecordingDisplay display;
    useDotEngines(t, {"DOT"});
    t.debug = true;
    ASSERT_TRUE(t.addTrainingSample(dotImage(50, 50, {{5, 5, 10}}), false));
    ASSERT_TRUE(t.addNegativeROI(dotImage(50, 50, {{5, 5, 90}})));
    ASSERT_EQ(display->shown.size(), 2u);
    EXPECT_EQ(display->shown[0].window, "Learning: Positive");
    EXPECT_EQ(display->shown[1].window, "Learning: Negative");
}

TEST_F(NalvexTraining, ExtraTrainingImagesComeFirstAndAreProtected) {
    namespace fs = std::filesystem;
    // The process id keeps test programs running at the same time out of each other's folder.
    const fs::path dir = fs::temp_directory_path() / ("nalvex-train-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const auto write = [&](const std::string& name, const cv::Mat& image) {
        const std::string path = (dir / name).string();
        cv::imwrite(path, image);
        return path;
    };
    const std::string positive = write("pos.png", dotImage(40, 40, {{10, 10, 200}}));
    const std::string negative = write("neg.png", dotImage(60, 50, {{30, 30, 50}}));
    const std::string small = write("small.png", dotImage(39, 60, {{10, 10, 9}}));
    const std::string blank = write("blank.png", dotImage(60, 60, {}));

    useDotEngines(t, {"DOT"});
    // Set before loading, since the extra images are enlarged by the same factor as the frames: 40
    // x 40 becomes 80 x 80.
    t.frameScale = 2;
    t.positiveImageFiles = {positive};
    t.negativeImageFiles = {negative};
    t.loadTrainingImages();
    ASSERT_EQ(t.trainingPool.size(), 2u);
    EXPECT_FALSE(t.trainingPool[0].negative);
    EXPECT_TRUE(t.trainingPool[1].negative);
    EXPECT_EQ(t.trainingPool[0].image.size(), cv::Size(80, 80));  // enlarged like the frames
    EXPECT_EQ(t.trainingPool[1].image.size(), cv::Size(120, 100));
    EXPECT_EQ(t.protectedSamples, 17u);
    expectPoolInStep(t);

    // The small image is one pixel short in width, and the blank one is large enough but has no
    // dots. The missing file gets the same message as a small one, so its expected text stops
    // before the parenthesis.
    const struct {
        std::string file, message;
    } failures[] = {
        {small, "[FATAL] Training image [" + small + "] is too small (minObjectSide: 40)"},
        {(dir / "missing.png").string(),
         "[FATAL] Training image [" + (dir / "missing.png").string() + "] is too small"},
        {blank, "[FATAL] Training image [" + blank +
                    "] could not be trained. Maybe no keypoints were detected"},
    };
    for (const auto& f : failures) {
        // A new tracker for each file, so the empty pool checked below belongs to this failure
        // alone.
        Nalvex other;
        useDotEngines(other, {"DOT"});
        other.positiveImageFiles = {f.file};
        try {
            other.loadTrainingImages();
            ADD_FAILURE() << "no fatal for " << f.file;
        } catch (const std::runtime_error& e) {
            // Searching backwards from position 0 can only match at the start, which makes this a
            // prefix test.
            EXPECT_EQ(std::string(e.what()).rfind(f.message, 0), 0u) << e.what();
        }
        EXPECT_TRUE(other.trainingPool.empty());
    }
    fs::remove_all(dir);
}

TEST_F(NalvexTraining, PoolStatisticsAtLevelOne) {
    useDotEngines(t, {"DOT"});
    ASSERT_TRUE(t.addTrainingSample(dotImage(50, 50, {{5, 5, 10}, {9, 9, 20}, {20, 20, 30}}), false));
    ASSERT_TRUE(t.addNegativeROI(dotImage(50, 50, {{5, 5, 90}})));
    {
        // At the level in force until here, the listing must print nothing at all.
        ConsoleCapture quiet;
        t.debugTrainingPool();
        EXPECT_EQ(quiet.text(), "");
    }
    Log::setLevel(1);
    ConsoleCapture listing;
    t.debugTrainingPool();
    // The level is set on Log itself and not on the tracker, so it is put back before the checks,
    // for the tests that follow.
    Log::setLevel(0);
    // Three positive dots and one negative give 4 keypoints in total and a ratio of 1 / 4 = 0.25.
    EXPECT_EQ(listing.text(),
              "\nTraining images: 2 with 1 negative. Positive Key: 0\n"
              "Total keypoints learned (limit: 25000): 4 with 3 positive and 1 negatives\n"
              "Ratio Negative/Total: 0.25, configRatio: 0.8\n\n");
}
