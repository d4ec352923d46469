/*
 * Checks a single LocalTracker cell on its own, with no tracker around it: construction, placement
 * by reinit, the state setters, updateTL, drawing and the stream output. The cell's fields are
 * public, so the tests write known values into them, make a short run of calls and compare the
 * fields, the pixels or the text. The larger cases come from tables, with SCOPED_TRACE naming the
 * row that fails.
 */
#include <gtest/gtest.h>

#include "fenwix/LocalTracker.h"
#include "frames.h"

TEST(LocalTracker, StartsUnplacedWithDefaults) {
    const LocalTracker cell(cv::Point(10, 5), 7, false);
    EXPECT_EQ(cell.offset, cv::Point(10, 5));
    EXPECT_EQ(cell.size, 7);
    EXPECT_EQ(cell.tl, cv::Point(0, 0));
    EXPECT_EQ(cell.disabledFrame, -10);
    EXPECT_EQ(cell.transitionFrames, -1);
}

TEST(LocalTracker, ReinitPlacesAtGridPositionAndChoosesState) {
    const cv::Mat image(120, 200, CV_8UC1, cv::Scalar(0));
    const struct {
        const char* name;
        cv::Point offset;
        int size;
        bool context;
        int asked;
        int state, disabledFrame;
    } cases[] = {
        {"inside, asked inlier", {10, 5}, 10, false, 1, 1, -10},
        {"inside, asked transition", {10, 5}, 10, false, 3, 3, -10},
        {"context cell asked inlier", {10, 5}, 10, true, 1, 3, -10},
        {"touches the right border", {100, 5}, 10, false, 1, 1, -10},
        {"one pixel past the right border", {101, 5}, 10, false, 1, 2, 0},
        {"one pixel past the bottom", {0, 61}, 10, false, 3, 2, 0},
        {"context cell outside", {101, 5}, 10, true, 1, 2, 0},
    };
    // In the 200x120 image, offset 100 and size 10 put the right edge at 90 + 100 + 10 = 200,
    // which still counts as inside; offset 101 gives 201 and the cell is disabled. At the bottom,
    // 50 + 61 + 10 = 121 exceeds 120.
    const cv::Rect box(90, 50, 80, 60);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LocalTracker cell(c.offset, c.size, c.context);
        // Non-zero start values let the checks below see the old corner move into prevTL and the
        // weight being cleared. In the first row tl becomes (100, 55) and displacement (97, 51).
        cell.tl = cv::Point(3, 4);
        cell.weight = 12;
        cell.reinit(image, box, c.asked, 5);
        EXPECT_EQ(cell.tl, box.tl() + c.offset);
        EXPECT_EQ(cell.prevTL, cv::Point(3, 4));
        EXPECT_EQ(cell.displacement, cell.tl - cv::Point(3, 4));
        EXPECT_EQ(cell.weight, 0);
        EXPECT_EQ(cell.transitionFrames, 5);
        EXPECT_EQ(cell.state, c.state);
        EXPECT_EQ(cell.disabledFrame, c.disabledFrame);
    }
}

TEST(LocalTracker, StateChangesAndMoves) {
    LocalTracker cell({0, 0}, 10, false);
    cell.weight = 4;
    cell.setStateOutlier(17);
    EXPECT_EQ(cell.state, LocalTracker::Outlier);
    EXPECT_EQ(cell.disabledFrame, 17);
    EXPECT_EQ(cell.weight, 0);
    // Set again because setStateOutlier has just cleared it; otherwise the next weight check would
    // pass even if setStateTransition reset nothing.
    cell.weight = 4;
    cell.setStateTransition();
    EXPECT_EQ(cell.state, LocalTracker::Transition);
    EXPECT_EQ(cell.weight, 0);
    cell.setStateInlier();
    EXPECT_EQ(cell.state, LocalTracker::Inlier);

    cell.updateTL({20, 30});
    cell.updateTL({23, 28});
    EXPECT_EQ(cell.prevTL, cv::Point(20, 30));
    EXPECT_EQ(cell.displacement, cv::Point(3, -2));
}

TEST(LocalTracker, DrawsByStateAndContext) {
    const cv::Vec3b green(0, 255, 0), yellow(0, 255, 255), blue(255, 0, 0);
    const struct {
        int state;
        bool context;
        cv::Vec3b colour;
        bool drawn;
    } cases[] = {
        {LocalTracker::Inlier, false, green, true},
        {LocalTracker::Transition, false, yellow, true},
        {LocalTracker::Inlier, true, blue, true},
        {LocalTracker::Transition, true, blue, true},
        {LocalTracker::Outlier, false, green, false},
        {LocalTracker::Outlier, true, blue, false},
    };
    for (const auto& c : cases) {
        cv::Mat image(40, 40, CV_8UC3, cv::Scalar(0, 0, 0));
        LocalTracker cell({0, 0}, 10, c.context);
        cell.tl = cv::Point(5, 6);
        cell.state = c.state;
        cell.draw(image);
        SCOPED_TRACE(testing::Message() << "state " << c.state << ", context " << c.context);
        if (!c.drawn) {
            // countNonZero takes a single channel, so reshape(1) lays the three colour channels
            // side by side, and a change in any of them counts.
            EXPECT_EQ(cv::countNonZero(image.reshape(1)), 0);
            continue;
        }
        // A one-pixel outline from (5, 6) to (15, 16): 4 sides of 11 pixels.
        EXPECT_EQ(countColour(image, c.colour), 40);
        // at takes the row before the column: (6, 5) is the point (5, 6), the corner set above.
        EXPECT_EQ(image.at<cv::Vec3b>(6, 5), c.colour);
        EXPECT_EQ(image.at<cv::Vec3b>(16, 15), c.colour);
        EXPECT_EQ(image.at<cv::Vec3b>(10, 10), cv::Vec3b(0, 0, 0));
    }
}

TEST(LocalTracker, TextForm) {
    LocalTracker cell({1, 2}, 7, true);
    cell.tl = {10, 20};
    cell.prevTL = {8, 21};
    cell.displacement = {2, -1};
    cell.state = 3;
    cell.weight = 4;
    std::ostringstream text;
    text << cell;
    EXPECT_EQ(text.str(),
              " [Tracker] tl: [10, 20], prevTL: [8, 21], displacement: [2, -1], size: 7, "
              "state: 3, context: 1, weight: 4");
}
