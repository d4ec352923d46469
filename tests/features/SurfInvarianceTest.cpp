// Descriptors must survive rotation and scaling of the image: matching the
// keypoints of a generated texture against those of its transformed copy
// finds the true correspondences, and angles and sizes follow the transform.
#include "TestImages.h"
#include "features/Surf.h"

#include <gtest/gtest.h>
#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <iostream>

namespace {

// Takes a copy because nth_element reorders its input. For an even count it returns the upper
// middle value, so {1, 2, 3, 4} gives 3; the input must not be empty.
double median(std::vector<double> v)
{
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}

// Each case builds A, the map from base to moved pixel coordinates. Its inverse decides which
// matches are counted, and A itself decides which of them are correct.
TEST(SurfInvariance, MatchesAcrossRotationAndScale)
{
    const cv::Mat base = texturedImage({260, 260}, 21);
    // Pixel centres run from 0 to 259, so the middle of the image is at 129.5.
    const cv::Point2f centre(129.5f, 129.5f);
    struct Case {
        const char* what;
        double rotation, scale; // counter-clockwise on screen, degrees
        bool exactQuarterTurn;
    };
    const Case cases[] = {{"rotated 30", 30, 1, false},
                          {"rotated 90", 90, 1, true},
                          {"scaled 1.5", 0, 1.5, false}};
    cv::Ptr<Surf> surf = Surf::create(200, 2, 2, true, false);
    std::vector<cv::KeyPoint> kb;
    cv::Mat db;
    surf->detectAndCompute(base, cv::noArray(), kb, db);
    ASSERT_GT(kb.size(), 100u);

    for (const Case& c : cases) {
        cv::Mat moved;
        cv::Matx23d A;
        if (c.exactQuarterTurn) {
            cv::rotate(base, moved, cv::ROTATE_90_COUNTERCLOCKWISE);
            // For example, the top left pixel (0, 0) lands at (0, 259), the bottom left.
            A = cv::Matx23d(0, 1, 0, -1, 0, base.cols - 1); // (x, y) -> (y, W-1-x)
        } else if (c.scale != 1) {
            cv::resize(base, moved, cv::Size(), c.scale, c.scale, cv::INTER_LINEAR);
            // Pixel centres: x' = s (x + 0.5) - 0.5.
            A = cv::Matx23d(c.scale, 0, 0.5 * (c.scale - 1), 0, c.scale, 0.5 * (c.scale - 1));
        } else {
            // The output keeps the base size, so the turned corners are cut off and the gaps are
            // filled by reflection. The margin test below keeps such areas out of the count.
            A = cv::getRotationMatrix2D(centre, c.rotation, 1);
            cv::warpAffine(base, moved, A, base.size(), cv::INTER_LINEAR, cv::BORDER_REFLECT);
        }
        cv::Matx23d inverse;
        cv::invertAffineTransform(A, inverse);

        std::vector<cv::KeyPoint> km;
        cv::Mat dm;
        surf->detectAndCompute(moved, cv::noArray(), km, dm);
        std::vector<cv::DMatch> matches;
        // The moved image is the query side, so queryIdx indexes km and trainIdx indexes kb.
        // Cross-checking keeps only pairs that are each other's nearest neighbour.
        cv::BFMatcher(cv::NORM_L2, true).match(dm, db, matches);

        // Only points whose counterpart lies well inside the original count.
        int considered = 0, correct = 0;
        std::vector<double> angleShifts, sizeRatios;
        for (const cv::DMatch& m : matches) {
            const cv::Point2f p = km[m.queryIdx].pt;
            const cv::Point2f back(float(inverse(0, 0) * p.x + inverse(0, 1) * p.y + inverse(0, 2)),
                                   float(inverse(1, 0) * p.x + inverse(1, 1) * p.y + inverse(1, 2)));
            // Keeps positions from 25 to 234 on both axes, the same margin on all four sides.
            if (back.x < 25 || back.y < 25 || back.x > base.cols - 26 || back.y > base.rows - 26)
                continue;
            ++considered;
            const cv::Point2f q = kb[m.trainIdx].pt;
            const cv::Point2f forward(float(A(0, 0) * q.x + A(0, 1) * q.y + A(0, 2)),
                                      float(A(1, 0) * q.x + A(1, 1) * q.y + A(1, 2)));
            // The tolerance is two base pixels, which becomes 3 pixels in the copy scaled by 1.5.
            if (cv::norm(forward - p) > 2 * c.scale)
                continue;
            ++correct;
            double shift = km[m.queryIdx].angle - kb[m.trainIdx].angle;
            // A raw difference of 350 becomes 1250, then 170 after fmod, then -10. The added 720
            // keeps the argument of fmod positive.
            shift = std::fmod(shift + 720 + 180, 360) - 180; // to [-180, 180)
            angleShifts.push_back(shift);
            sizeRatios.push_back(km[m.queryIdx].size / kb[m.trainIdx].size);
        }
        std::cout << "[ measure  ] " << c.what << ": " << correct << " of " << considered
                  << " matches correct" << std::endl;
        // With too few matches the share and the medians would say little. At the minimum of 60,
        // at least 48 must be correct.
        ASSERT_GE(considered, 60) << c.what;
        EXPECT_GE(correct, 0.8 * considered) << c.what << ": " << correct << " of " << considered;
        ASSERT_FALSE(angleShifts.empty());
        // A counter-clockwise turn on screen lowers the (clockwise) angle.
        const double expectedShift = std::fmod(-c.rotation + 720 + 180, 360) - 180;
        // For the 30 degree case the expected shift is 870 mod 360 - 180 = -30. The median
        // tolerates the few pairs that are close in position but differ in direction.
        EXPECT_NEAR(median(angleShifts), expectedShift, 2) << c.what;
        EXPECT_NEAR(median(sizeRatios), c.scale, 0.1 * c.scale) << c.what;
    }
}

} // namespace
