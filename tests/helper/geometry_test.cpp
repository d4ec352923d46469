/*
 * Pins down the arithmetic of the rectangle, rounding, averaging and rotation helpers with
 * hand-computed values. The cases concentrate on boundaries where a plausible rewrite would
 * differ: clipped and negative rectangles, odd sizes, halves, empty vectors and the downward y
 * axis. Rounding is not uniform across the helpers, so the expected values must be kept function
 * by function.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "Helper/helper.h"

// Both corners are clamped to 0..640 by 0..480, and the size is what remains between them. A box
// wholly to the right, from 700 to 720, becomes 640 to 640: width 0, but its height of 20
// survives.
TEST(RectInsideImage, ClampsEachCorner) {
    const cv::Mat image(480, 640, CV_8UC1);
    const struct { cv::Rect in, out; } cases[] = {
        {{-10, -10, 30, 30}, {0, 0, 20, 20}},
        {{630, 470, 30, 30}, {630, 470, 10, 10}},
        {{700, 10, 20, 20}, {640, 10, 0, 20}},
        {{-50, 10, 20, 20}, {0, 10, 0, 20}},
        {{100, 100, -20, -30}, {80, 70, 20, 30}},  // rebuilt from corners: never negative
    };
    for (const auto& c : cases) {
        cv::Rect r = c.in;
        rectInsideImage(image, r);
        EXPECT_EQ(r, c.out) << "input " << c.in;
    }
}

// The far edge is exclusive, so x + width may equal the image width: 620 + 20 = 640 passes and 621
// + 20 = 641 fails.
TEST(RectInsideImageCheck, BordersIncluded) {
    const cv::Mat image(480, 640, CV_8UC1);
    const struct { cv::Rect box; bool inside; } cases[] = {
        {{620, 460, 20, 20}, true},
        {{621, 460, 20, 20}, false},
        {{-1, 0, 10, 10}, false},
        {{0, 0, 640, 480}, true},
        {{0, 0, 640, 481}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(rectInsideImageCheck(image, c.box), c.inside) << c.box;
}

TEST(RectArithmetic, GrowMoveScale) {
    // Half the growth, in integer division, goes on each side: 5 / 2 = 2 moves x to 8 and widens
    // by 4, so an odd amount loses one pixel.
    EXPECT_EQ(rectSum({10, 10, 20, 20}, {5, 7}), cv::Rect(8, 7, 24, 26));
    EXPECT_EQ(rectSum({10, 10, 20, 20}, {-4, -4}), cv::Rect(12, 12, 16, 16));
    EXPECT_EQ(rectSum({10, 10, 20, 20}, {-5, -5}), cv::Rect(12, 12, 16, 16));  // -5/2 is -2
    EXPECT_EQ(rectSum2({10, 10, 20, 20}, 3), cv::Rect(7, 7, 26, 26));
    cv::Rect moved(10, 10, 20, 20);
    rectUpdate(moved, {-15, 4});
    EXPECT_EQ(moved, cv::Rect(-5, 14, 20, 20));  // not clipped
    // The size is rounded first, 31.5 to 32, then laid around the whole-number centre 20: 20 - 16
    // = 4.
    EXPECT_EQ(rectScale({10, 10, 21, 21}, 1.5f), cv::Rect(4, 4, 32, 32));
    EXPECT_EQ(rectScale({0, 0, 10, 10}, 0.25f), cv::Rect(4, 4, 3, 3));  // 2.5 rounds to 3
    EXPECT_TRUE(rectSizeCheck({0, 0, 40, 40}, 40));
    EXPECT_FALSE(rectSizeCheck({0, 0, 39, 60}, 40));
}

TEST(RectConversions, CornersCentreRotated) {
    const std::vector<cv::Point2f> corners = rectToCorners({2, 3, 10, 20});
    // Far corners lie at x + width and y + height, not one pixel less.
    const std::vector<cv::Point2f> expected = {{2, 3}, {12, 3}, {12, 23}, {2, 23}};
    EXPECT_EQ(corners, expected);
    EXPECT_EQ(rectCenter({10, 10, 21, 21}), cv::Point2f(20, 20));
    EXPECT_EQ(rectCenter({-10, 0, 5, 5}), cv::Point2f(-8, 2));
    // In the last case the edges 79.5 and 120.5 go to 80 and 120, while 64.5 and 95.5 go to 64 and
    // 96, so one side shrinks and the other grows.
    const struct { cv::RotatedRect in; cv::Rect out; } cases[] = {
        {{{100.2f, 80}, {40, 30}, 0}, {80, 65, 40, 30}},
        {{{100.2f, 80}, {40, 30}, -37.5f}, {80, 65, 40, 30}},  // angle ignored
        {{{100, 80}, {41, 31}, 0}, {80, 64, 40, 32}},          // halves to even
    };
    for (const auto& c : cases) EXPECT_EQ(rectFromRotatedRect(c.in), c.out);
}

TEST(Numbers, RoundingMediansMeans) {
    const struct { double in; int out; } rounds[] = {
        {2.5, 3}, {-2.5, -3}, {0.5, 1}, {0, 0}, {-0.5, -1}, {1.49, 1}, {-1.49, -1}};
    for (const auto& c : rounds) EXPECT_EQ(roundToNearest(c.in), c.out) << c.in;
    // An even count gives the upper of the two middle values, not their mean.
    EXPECT_EQ(medianVector<int>({3, 1, 2, 4}), 3);
    EXPECT_EQ(medianVector<int>({}), 0);
    EXPECT_EQ(medianVector<int>({-2}), -2);
    EXPECT_FLOAT_EQ(medianVector<float>({0.5f, -1.f, 2.f}), 0.5f);
    EXPECT_FLOAT_EQ(meanVector({1.f, 2.f, 4.f}), 7.f / 3.f);
    // An empty input gives NaN here but (0, 0) from meanPoint, so callers cannot test both the
    // same way.
    EXPECT_TRUE(std::isnan(meanVector({})));
    EXPECT_EQ(meanPoint({}), cv::Point2f(0, 0));
    EXPECT_EQ(meanPoint({{1, 2}, {3, 6}}), cv::Point2f(2, 4));
    EXPECT_FLOAT_EQ(euclideanDist({0, 0}, {3, 4}), 5.f);
}

TEST(Rotation, ImageCoordinateSense) {
    const cv::Point2f p = rotatePoint({10, 0}, {0, 0}, 90);
    EXPECT_NEAR(p.x, 0, 1e-5);
    EXPECT_NEAR(p.y, -10, 1e-5);
    const cv::Mat m = getRotationMatrix2D(cv::Point2f(100.5f, 50.25f), 30, 2);
    const double a = 2 * std::cos(CV_PI / 6), b = 2 * std::sin(CV_PI / 6);
    // The last column keeps the centre fixed under rotation and scaling; a fractional centre would
    // expose any truncation to whole pixels.
    EXPECT_DOUBLE_EQ(m.at<double>(0, 2), (1 - a) * 100.5 - b * 50.25);
    EXPECT_DOUBLE_EQ(m.at<double>(1, 2), b * 100.5 + (1 - a) * 50.25);
}
