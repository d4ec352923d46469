/*
 * Exercises keypoint thinning and shifting, text conversion, the circular buffer and image
 * rotation on tiny inputs. Thinning and shifting change the caller's vector in place, so the tests
 * work on copies or fresh vectors.
 */
#include <gtest/gtest.h>

#include "Helper/helper.h"

namespace {

// Takes x, y and response; size 1 and angle -1 are fixed because these tests do not check them.
std::vector<cv::KeyPoint> keypoints(std::initializer_list<std::tuple<float, float, float>> points) {
    std::vector<cv::KeyPoint> out;
    for (const auto& [x, y, response] : points) out.emplace_back(x, y, 1.f, -1.f, response);
    return out;
}

}  // namespace

TEST(FilterKeyPointsByKernel, OnePerCell) {
    // With a kernel of 2, (0.9, 0.9) and (1.5, 1.2) share a cell and the stronger response, 7,
    // stays, while x = 2.0 starts the next cell. Truncation puts -1.9 and 1.9 together, so the
    // cell at zero spans both signs.
    const struct { std::vector<cv::KeyPoint> in; std::vector<cv::Point2f> kept; } cases[] = {
        {keypoints({{0.9f, 0.9f, 5}, {1.5f, 1.2f, 7}, {2.0f, 0.0f, 1}}), {{1.5f, 1.2f}, {2.0f, 0.0f}}},
        {keypoints({{0.1f, 0.1f, 4}, {1.1f, 1.1f, 4}}), {{0.1f, 0.1f}}},   // equal: first wins
        {keypoints({{0.1f, 0.1f, 0}, {1.1f, 1.1f, -2}}), {{0.1f, 0.1f}}},  // none above 0: first
        {keypoints({{-1.9f, 0.5f, 1}, {1.9f, 0.5f, 2}}), {{1.9f, 0.5f}}},  // truncation toward zero
        {{}, {}},
    };
    for (const auto& c : cases) {
        std::vector<cv::KeyPoint> kps = c.in;
        filterKeyPointsByKernel(kps, 2);
        std::vector<cv::Point2f> kept;
        for (const auto& kp : kps) kept.push_back(kp.pt);
        // Sorting by x keeps the check independent of the order in which the filter returns its
        // survivors.
        std::sort(kept.begin(), kept.end(), [](auto a, auto b) { return a.x < b.x; });
        EXPECT_EQ(kept, c.kept);
    }
}

TEST(ShiftKeyPoints, MovesEveryKeypoint) {
    std::vector<cv::KeyPoint> kps = keypoints({{1, 1, 0}, {5, 3, 0}});
    shiftKeyPoints(kps, {0, 0});
    EXPECT_EQ(kps[1].pt, cv::Point2f(5, 3));
    shiftKeyPoints(kps, {2.5f, -1});
    EXPECT_EQ(kps[0].pt, cv::Point2f(3.5f, 0));
    EXPECT_EQ(kps[1].pt, cv::Point2f(7.5f, 2));
}

TEST(ToString, DefaultStreamForms) {
    EXPECT_EQ(toString(0.1f), "0.1");
    EXPECT_EQ(toString(1.5e6f), "1.5e+06");
    EXPECT_EQ(toString(true), "1");
    EXPECT_EQ(toString(-12), "-12");
    EXPECT_EQ(toString(4000000000ul), "4000000000");
    EXPECT_EQ(toString(std::string("abc")), "abc");
    EXPECT_EQ(toString(cv::Rect(1, 2, 30, 40)), "[30 x 40 from (1, 2)]");
    EXPECT_EQ(toString(cv::Size(640, 480)), "[640 x 480]");
    EXPECT_EQ(toString(cv::Size2f(100, 60.5f)), "[100 x 60.5]");
}

TEST(CircularBuffer, ReadsTwoPastTheWrite) {
    CircularBuffer<cv::Point2f> ring(4);
    const cv::Point2f a(1, 1), b(2, 2), c(3, 3), d(4, 4), e(5, 5);
    // Five writes into four slots put e over a in slot 0. Reading starts two slots further, at c
    // in slot 2, and wraps through d and e, so b, the oldest value left, comes out last.
    for (const auto& p : {a, b, c, d, e}) ring.append(p);
    EXPECT_EQ(ring.get(), c);
    EXPECT_EQ(ring.get(), d);
    EXPECT_EQ(ring.get(), e);
    EXPECT_EQ(ring.get(), b);

    CircularBuffer<cv::Point2f> fresh(4);
    fresh.append(a);
    fresh.append(b);
    EXPECT_EQ(fresh.get(), cv::Point2f(0, 0));  // slot 3, never written
    EXPECT_EQ(fresh.get(), a);
}

TEST(RotateImage, QuarterTurnOfASquare) {
    cv::Mat source(5, 5, CV_8UC1, cv::Scalar(0));
    // at() takes row then column, so this is x = 4, y = 2; the odd side gives the square a pixel
    // at its exact centre.
    source.at<uchar>(2, 4) = 200;  // right of the centre
    cv::Mat rotated;
    rotateImage(source, {2, 2}, 90, rotated);
    EXPECT_EQ(rotated.size(), source.size());
    EXPECT_EQ(rotated.at<uchar>(0, 2), 200);  // counter-clockwise on screen: now above
}
