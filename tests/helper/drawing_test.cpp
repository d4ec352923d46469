/*
 * Checks grid, shape, window and image-loading helpers by their effects: pixels left in small
 * synthetic images, calls noted by a recording display, and text sent to std::cout. The grid tests
 * draw on white and scan one column and one row for black pixels. The loading tests swap stream
 * buffers around the call and put them back before judging the result.
 */
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include "Helper/helper.h"
#include "ui/RecordingDisplay.h"

namespace {

// Reads pixels as uchar, so the image must be CV_8UC1.
std::vector<int> blackRows(const cv::Mat& image, int column) {
    std::vector<int> rows;
    for (int y = 0; y < image.rows; ++y)
        if (image.at<uchar>(y, column) == 0) rows.push_back(y);
    return rows;
}

std::vector<int> blackColumns(const cv::Mat& image, int row) {
    std::vector<int> cols;
    for (int x = 0; x < image.cols; ++x)
        if (image.at<uchar>(row, x) == 0) cols.push_back(x);
    return cols;
}

}  // namespace

TEST(DrawGrid, Spacings) {
    // A positive step is the spacing both ways and the counts are ignored. With step 0 the spacing
    // comes from the counts: 20 rows / 4 = 5 and 40 columns / 2 = 20.
    const struct { int rows, cols, step; std::vector<int> ys, xs; } cases[] = {
        {1, 1, 16, {0, 16}, {0, 16, 32}},
        {4, 2, 0, {0, 5, 10, 15}, {0, 20}},
    };
    for (const auto& c : cases) {
        cv::Mat image(20, 40, CV_8UC1, cv::Scalar(255));
        drawGrid(image, c.rows, c.cols, c.step);
        EXPECT_EQ(blackRows(image, 1), c.ys);     // column 1 holds no vertical line
        EXPECT_EQ(blackColumns(image, 1), c.xs);  // row 1 holds no horizontal line
    }
}

TEST(DrawGrid, NonPositiveSpacingDrawsNothing) {
    // Integer division makes a spacing zero when there are more cells than pixels: 20 / 30 and 40
    // / 50 both give 0. In the last case the row spacing would be 20, yet one unusable spacing
    // suppresses the whole grid.
    for (const auto& args : {std::vector<int>{1, 1, -3}, {0, 2, 0}, {30, 1, 0}, {1, 50, 0}}) {
        cv::Mat image(20, 40, CV_8UC1, cv::Scalar(255));
        drawGrid(image, args[0], args[1], args[2]);
        EXPECT_EQ(cv::countNonZero(image), 20 * 40);
    }
}

TEST(Drawing, SharesPixelsWithCaller) {
    cv::Mat image(20, 20, CV_8UC3, cv::Scalar::all(0));
    // The rectangle is relative to the view at (5, 5), so its far corner (4, 4) lands on (9, 9) of
    // the full image.
    drawRect(image(cv::Rect(5, 5, 10, 10)), {0, 0, 4, 4}, {0, 255, 0}, 1);
    EXPECT_EQ(image.at<cv::Vec3b>(5, 5), cv::Vec3b(0, 255, 0));
    EXPECT_EQ(image.at<cv::Vec3b>(9, 9), cv::Vec3b(0, 255, 0));  // bottom-right corner drawn
    drawMark(image, cv::KeyPoint(15.4f, 15.6f, 1), {0, 0, 255});
    // The centre is rounded, 15.4 to 15 and 15.6 to 16, and at() takes the row first.
    EXPECT_EQ(image.at<cv::Vec3b>(16, 15), cv::Vec3b(0, 0, 255));
    EXPECT_EQ(image.at<cv::Vec3b>(18, 15), cv::Vec3b(0, 0, 255));  // radius 2, filled
}

TEST(ShowImage, GoesThroughTheDisplayLayer) {
    ScopedRecordingDisplay display;
    const cv::Mat image(4, 4, CV_8UC3, cv::Scalar(1, 2, 3));
    showImage(image, "Tracker");
    ASSERT_EQ(display->shown.size(), 1u);
    EXPECT_EQ(display->shown[0].window, "Tracker");
    EXPECT_EQ(display->windows.at("Tracker"), cv::WINDOW_NORMAL);
    EXPECT_TRUE(display->keyWaits.empty());
}

TEST(LoadImage, ReportsTailAndMissingFile) {
    const struct { std::string path; std::string reading; } cases[] = {
        {"sequences/ball/00000001.jpg", "Reading [/ball/00000001.jpg] \n"},
        {"ab/x.jpg", "Reading [ab/x.jpg] \n"},  // fewer than five characters before '/'
        {"x.jpg", "Reading [x.jpg] \n"},
    };
    for (const auto& c : cases) {
        std::istringstream in("\n");
        std::ostringstream out;
        auto* oldIn = std::cin.rdbuf(in.rdbuf());
        auto* oldOut = std::cout.rdbuf(out.rdbuf());
        // Starts non-empty, so empty() below proves that a failed load clears the caller's old
        // image.
        cv::Mat image(2, 2, CV_8UC1);
        // The newline in the input answers the pause after a failed load; without it the test
        // would depend on the real std::cin.
        loadImage(c.path, image, 0);
        std::cin.rdbuf(oldIn);
        std::cout.rdbuf(oldOut);
        EXPECT_TRUE(image.empty());
        EXPECT_EQ(out.str(), c.reading + "Image not loaded [" + c.path + "]\n\nPress Return to continue...\n");
    }
}

TEST(LoadImage, ReadsGrey) {
    const std::string path = testing::TempDir() + "/helper_load.png";
    cv::imwrite(path, cv::Mat(3, 5, CV_8UC3, cv::Scalar(10, 20, 30)));
    std::ostringstream out;
    auto* oldOut = std::cout.rdbuf(out.rdbuf());
    cv::Mat image;
    loadImage(path, image, 0);
    std::cout.rdbuf(oldOut);
    EXPECT_EQ(image.size(), cv::Size(5, 3));
    EXPECT_EQ(image.channels(), 1);
    EXPECT_EQ(out.str().find("Image not loaded"), std::string::npos);
}
