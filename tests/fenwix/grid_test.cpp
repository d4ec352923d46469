/*
 * Checks the grid of cells the tracker lays on its first frame: how many of which side, where they
 * start, which are kept and what is printed or shown. Most tests set a box through firstFrame,
 * which runs a single track() on the same noise image, and then read the tracker's public fields
 * and the captured output. Cell counts follow from the box and the step, which is cell side plus
 * spacing, so the expected numbers can be worked out by hand.
 */
#include <map>

#include <gtest/gtest.h>

#include "Helper/helper.h"
#include "fenwix/Fenwix.h"
#include "frames.h"
#include "host/Log.h"
#include "ui/RecordingDisplay.h"

namespace {

// Runs the first frame and returns everything the tracker printed.
std::string firstFrame(Fenwix& fenwix, const cv::Rect& box,
                       const std::vector<cv::Point2f>& corners = {}, int logLevel = 0) {
    // All three are inputs of the first track() call and have no effect on the grid if set after
    // it. Empty corners put no limit on the cells, so the whole box is filled.
    fenwix.debug = false;
    fenwix.firstBB = box;
    fenwix.firstCorners = corners;
    return trackFrame(fenwix, noiseFrame(), logLevel);
}

// A side without cells gets no entry, so comparing whole maps also catches layers that should not
// be there.
std::map<int, int> cellsPerSize(const Fenwix& fenwix) {
    std::map<int, int> counts;
    for (const LocalTracker& cell : fenwix.trackers) ++counts[cell.size];
    return counts;
}

}  // namespace

TEST(FenwixGrid, DefaultsAreInOnePlace) {
    // Held through the base type on purpose: this needs Fenwix to be a Tracker, and the reference
    // cast throws if the object is anything else.
    const cv::Ptr<Tracker> handle(new Fenwix());
    const Fenwix& fenwix = dynamic_cast<const Fenwix&>(*handle);
    EXPECT_EQ(fenwix.searchMargin, 20);
    EXPECT_EQ(fenwix.maxDisplacementDiff, 7);
    EXPECT_EQ(fenwix.voteQuantum, 1);
    EXPECT_EQ(fenwix.transitionFrames, 3);
    EXPECT_EQ(fenwix.reinitAfterFrames, 20);
    EXPECT_TRUE(fenwix.cellSizes.empty() && fenwix.cellSpacings.empty());
    EXPECT_TRUE(fenwix.trackers.empty());
    EXPECT_TRUE(fenwix.debug);
    EXPECT_EQ(fenwix.frameCount, 0);
}

// Columns are the box width divided by the step, rounded down, and rows likewise from the height.
// For 120x100, side 18 with spacing -5 steps by 13, giving 9 columns and 7 rows, 63 cells; side 16
// with spacing 1 steps by 17, giving 7 by 5, 35 cells. The boxes 65x80 and 65x81 differ by one
// pixel and get different plans, so they pin the border between two kinds.
TEST(FenwixGrid, LayerPlanFollowsTheBoxShape) {
    const struct {
        cv::Size box;
        const char* kind;
        std::vector<std::string> layerLines;
        std::map<int, int> cells;  // cell side -> count
    } cases[] = {
        {{120, 100},
         "Detected big object",
         {" Size [18x18], Space [-5] TrackersRow: 7, trackersCol: 9, total: 63",
          " Size [16x16], Space [1] TrackersRow: 5, trackersCol: 7, total: 35"},
         {{18, 63}, {16, 35}}},
        {{66, 66},
         "Detected big object",
         {" Size [18x18], Space [-5] TrackersRow: 5, trackersCol: 5, total: 25",
          " Size [16x16], Space [1] TrackersRow: 3, trackersCol: 3, total: 9"},
         {{18, 25}, {16, 9}}},
        // The cap: the first layer stops at 140 cells, the later ones add none
        // but still report their full totals.
        {{40, 100},
         "Detected elongated object",
         {" Size [10x10], Space [-5] TrackersRow: 20, trackersCol: 8, total: 160",
          " Size [16x16], Space [-3] TrackersRow: 7, trackersCol: 3, total: 21",
          " Size [20x20], Space [-15] TrackersRow: 20, trackersCol: 8, total: 160"},
         {{10, 140}}},
        {{65, 81},
         "Detected elongated object",
         {" Size [10x10], Space [-5] TrackersRow: 16, trackersCol: 13, total: 208"},
         {{10, 140}}},
        {{30, 30},
         "Detected small/standard object",
         {" Size [7x7], Space [2] TrackersRow: 3, trackersCol: 3, total: 9",
          " Size [10x10], Space [-5] TrackersRow: 6, trackersCol: 6, total: 36"},
         {{7, 9}, {10, 36}}},
        // The cap across layers: 56 cells of side 7, then 84 of side 10.
        {{65, 80},
         "Detected small/standard object",
         {" Size [7x7], Space [2] TrackersRow: 8, trackersCol: 7, total: 56",
          " Size [10x10], Space [-5] TrackersRow: 16, trackersCol: 13, total: 208"},
         {{7, 56}, {10, 84}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "box " << c.box);
        Fenwix fenwix;
        const std::string out = firstFrame(fenwix, cv::Rect(cv::Point(200, 150), c.box));
        // Searching backwards from position 0 can only match there, so the kind has to be the very
        // first thing printed.
        EXPECT_EQ(out.rfind(std::string(c.kind) + "\n", 0), 0u) << out;
        // The added newline ends the match after the total, so an expected 16 would not be
        // satisfied by a printed 160.
        for (const std::string& line : c.layerLines)
            EXPECT_NE(out.find(line + "\n"), std::string::npos) << line << "\n" << out;
        // These are the cells really created, which the cap of 140 can hold below the printed
        // totals.
        EXPECT_EQ(cellsPerSize(fenwix), c.cells);
        EXPECT_NE(
            out.find("Total final trackers: " + std::to_string(fenwix.trackers.size()) + "\n\n"),
            std::string::npos);
        EXPECT_EQ(fenwix.currentBB, cv::Rect(cv::Point(200, 150), c.box));
    }
}

// A 30x30 box gets 3 by 3 cells of side 7 and 6 by 6 of side 10, so indices 0 to 8 are the first
// layer and 9 to 44 the second.
TEST(FenwixGrid, CellsStepFromTheBoxCornerInGridOrder) {
    Fenwix fenwix;
    firstFrame(fenwix, cv::Rect(100, 50, 30, 30));
    ASSERT_EQ(fenwix.trackers.size(), 45u);
    // Layer (7, 2): step 9, rows outer, columns inner.
    EXPECT_EQ(fenwix.trackers[0].offset, cv::Point(0, 0));
    EXPECT_EQ(fenwix.trackers[1].offset, cv::Point(9, 0));
    // With three columns, index 3 opens the second row; index 8 is row 2, column 2, at (100 + 18,
    // 50 + 18).
    EXPECT_EQ(fenwix.trackers[3].offset, cv::Point(0, 9));
    EXPECT_EQ(fenwix.trackers[8].tl, cv::Point(118, 68));
    // Layer (10, -5): step 5; the last cell reaches 5 pixels past the box.
    EXPECT_EQ(fenwix.trackers[9].offset, cv::Point(0, 0));
    EXPECT_EQ(fenwix.trackers[44].offset, cv::Point(25, 25));
    for (const LocalTracker& cell : fenwix.trackers) {
        EXPECT_EQ(cell.state, LocalTracker::Inlier);
        EXPECT_EQ(cell.weight, 0);
        EXPECT_FALSE(cell.context);
        EXPECT_EQ(cell.transitionFrames, -1);
    }
}

// Each region spans the box's full height, so all rows survive and the counts are kept columns
// times rows. The left part keeps 2 columns of 3 cells and 4 of 6, giving 6 and 24; the right part
// keeps 2 of 3 and 5 of 6, giving 6 and 30. A region away from the box leaves no cells.
TEST(FenwixGrid, KeepsCellsWithAnUpperCornerInTheRegion) {
    const cv::Rect box(100, 100, 30, 30);
    const auto columns = [](float x0, float x1) {
        return std::vector<cv::Point2f>{{x0, 100}, {x1, 100}, {x1, 130}, {x0, 130}};
    };
    const struct {
        const char* name;
        std::vector<cv::Point2f> region;
        std::map<int, int> cells;
    } cases[] = {
        // Top-left corners at x 100 and 109 (side 7) and 100..115 (side 10;
        // 115 lies on the edge) are inside.
        {"left part", columns(100, 115), {{7, 6}, {10, 24}}},
        // Only the top-right corner lies inside for x 109 (side 7) and 105 (side 10).
        {"right part", columns(112, 130), {{7, 6}, {10, 30}}},
        {"whole box", rectToCorners(box), {{7, 9}, {10, 36}}},
        {"elsewhere", columns(300, 320), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fenwix fenwix;
        firstFrame(fenwix, box, c.region);
        EXPECT_EQ(cellsPerSize(fenwix), c.cells);
        EXPECT_EQ(fenwix.firstCorners, c.region);
    }
}

// The box covers x 600 to 660 and y 440 to 500, so it passes the right and bottom edges of the
// 640x480 frame by 20 pixels. Cells out there are still created, only in another state.
TEST(FenwixGrid, CellsOutsideTheImageStartAsOutliers) {
    Fenwix fenwix;
    firstFrame(fenwix, cv::Rect(600, 440, 60, 60));
    // Supplies the frame's size for the inside check; its pixels are never filled in.
    const cv::Mat image(480, 640, CV_8UC1);
    int inside = 0, outside = 0;
    for (const LocalTracker& cell : fenwix.trackers) {
        if (rectInsideImageCheck(image, cell.square())) {
            ++inside;
            EXPECT_EQ(cell.state, LocalTracker::Inlier);
            // New cells are drawn on the frame although debug is off.
            EXPECT_EQ(fenwix.frame.at<cv::Vec3b>(cell.tl), cv::Vec3b(0, 255, 0));
        } else {
            ++outside;
            EXPECT_EQ(cell.state, LocalTracker::Outlier);
            EXPECT_EQ(cell.disabledFrame, 0);
        }
    }
    // Both counts must be above zero, or one branch of the loop would have checked nothing.
    EXPECT_GT(inside, 0);
    EXPECT_GT(outside, 0);
}

// The last box is wide enough for many columns, but its height of 3 is below the smallest step of
// 5, so it has no rows. Empty and negative sizes must give an empty grid as well, not an error.
TEST(FenwixGrid, NoCellsForABoxSmallerThanEveryStep) {
    for (const cv::Rect box : {cv::Rect(100, 100, 4, 4), cv::Rect(100, 100, 0, 0),
                               cv::Rect(100, 100, -40, -30), cv::Rect(100, 100, 200, 3)}) {
        Fenwix fenwix;
        const std::string out = firstFrame(fenwix, box);
        EXPECT_TRUE(fenwix.trackers.empty()) << box;
        EXPECT_NE(out.find("Total final trackers: 0\n\n"), std::string::npos) << out;
    }
}

TEST(FenwixGrid, WindowOnlyWithDebugAndTraceOnlyAtLevelOne) {
    for (const bool debug : {false, true}) {
        // A new recorder for each pass, so the count of shown images starts from nothing.
        ScopedRecordingDisplay display;
        Fenwix fenwix;
        fenwix.debug = debug;
        fenwix.firstBB = cv::Rect(100, 100, 30, 30);
        const std::string quiet = trackFrame(fenwix, noiseFrame(), 0);
        EXPECT_EQ(quiet.find("Initialized with MultiSize Trackers"), std::string::npos);
        const std::vector<cv::Mat> shown = display->shownIn("Tracker");
        ASSERT_EQ(shown.size(), debug ? 1u : 0u);
        if (debug) {
            // (100, 100) is the box corner, where the first cell starts, so its outline must be in
            // the image that was shown.
            EXPECT_EQ(shown[0].at<cv::Vec3b>(100, 100), cv::Vec3b(0, 255, 0));
        }
    }
    Fenwix fenwix;
    // Debug is off here, so the trace is shown to depend on the log level alone.
    fenwix.firstBB = cv::Rect(100, 100, 30, 30);
    fenwix.debug = false;
    const std::string traced = trackFrame(fenwix, noiseFrame(), 1);
    EXPECT_NE(traced.find("Initialized with MultiSize Trackers\n"), std::string::npos);
}

// The first frame fixes the layers as sides 18 and 16. A fresh tracker would choose sides 7 and 10
// for the 30x30 box set afterwards, so a rebuild that planned again would show.
TEST(FenwixGrid, RebuildKeepsTheFirstPlan) {
    Fenwix fenwix;
    firstFrame(fenwix, cv::Rect(100, 100, 120, 100));
    const std::vector<int> sizes = fenwix.cellSizes;
    fenwix.currentBB = cv::Rect(100, 100, 30, 30);
    testing::internal::CaptureStdout();
    fenwix.initMultiSizeTrackers();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(fenwix.cellSizes, sizes);
    EXPECT_EQ(out.find("Detected"), std::string::npos);
    // Steps 13 and 17 fit 2 by 2 and 1 by 1 times into 30 pixels. The counts also prove that the
    // old cells were dropped, since the first grid alone had 98.
    EXPECT_EQ(cellsPerSize(fenwix), (std::map<int, int>{{18, 4}, {16, 1}}));
}
