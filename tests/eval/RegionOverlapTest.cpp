// Overlap of boxes and polygons: the pixel overlap against the worked
// examples that VOT's own toolkit computed (shared and covered pixel counts),
// and the exact area overlap against the continuous values of the same
// examples, in both argument orders; polygon answers through the result files.

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Fixtures.h"
#include "eval/regions/Overlap.h"
#include "eval/regions/PolygonArea.h"
#include "eval/store/ResultFiles.h"

namespace {

// Width and height are stored exactly as given, so the degenerate-box cases below can pass zero or
// negative sides through this helper.
Region box(double x, double y, double w, double h) { return cv::Rect2d(x, y, w, h); }

// Takes a flat x, y, x, y list. The region is built from the corners together with their bounding
// box, so code that only reads the box still gets a position for a polygon.
Region polygon(const std::vector<double>& xy)
{
    std::vector<cv::Point2d> corners;
    // Testing `i + 1 < xy.size()` keeps an empty list from wrapping the unsigned size, and drops a
    // trailing x that has no y.
    for (size_t i = 0; i + 1 < xy.size(); i += 2) corners.emplace_back(xy[i], xy[i + 1]);
    return Region(boundingBox(corners), corners);
}

const std::vector<double> kBag1 = {334.020, 128.360, 438.190, 188.780, 396.390, 260.830, 292.230, 200.410};
const std::vector<double> kBag81 = {187.990, 88.311, 233.030, 133.480, 185.660, 180.720, 140.620, 135.550};
const std::vector<double> kBag191 = {123.570, 117.370, 278.400, 83.803, 308.980, 224.830, 154.140, 258.400};

// One row of the shared table: the same pair of regions is scored by pixel counting (`shared`,
// `covered`, `pixel`) and by exact area (`continuous`), so both test suites run on identical
// input.
struct Case {
    int number;
    Region a, b;
    cv::Size bounds;   // empty: unbounded
    double shared, covered;  // pixel counts; covered 0: the toolkit returns `pixel` early
    double pixel, continuous;
};

// The two measures differ because a polygon's pixels include both of its edge columns and rows. In
// case 1 the square from 10 to 30 covers 21 x 21 = 441 pixels and the 20 x 20 box 400, giving 400
// / 441, while the areas are equal and give 1. Cases 8 and 9 differ only in bounds: cutting at x =
// 0 leaves 4 of the triangle's 64 area units, so the area overlap is 4 / 51 bounded but 4 / 111
// unbounded.
std::vector<Case> workedExamples()
{
    const cv::Size image(100, 100), bag(480, 360), none;
    const Region square = polygon({10, 10, 30, 10, 30, 30, 10, 30});
    const Region diamond = polygon({50, 40, 60, 50, 50, 60, 40, 50});
    const Region triangle = polygon({-6, 40, 2, 56, -6, 56});
    return {
        {1, square, box(10, 10, 20, 20), image, 400, 441, 0.907029, 1.0},
        {2, square, box(10, 10, 21, 21), image, 441, 441, 1.0, 0.907029},
        {3, diamond, box(40, 40, 20, 20), image, 219, 402, 0.544776, 0.5},
        {4, diamond, polygon({51, 40, 61, 50, 51, 60, 41, 50}), image, 200, 242, 0.826446, 0.822323},
        {5, polygon({33.18, 39.13, 67.82, 59.13, 66.82, 60.87, 32.18, 40.87}),
         polygon({32.18, 40.87, 66.82, 60.87, 65.82, 62.60, 31.18, 42.60}), image, 21, 205, 0.102439, 0.0},
        {6, polygon({10.5, 10.5, 20.5, 10.5, 20.5, 20.5, 10.5, 20.5}), box(10.5, 10.5, 10, 10), image, 100, 121,
         0.826446, 1.0},
        {7, polygon({11.5, 11.5, 21.5, 11.5, 21.5, 21.5, 11.5, 21.5}), box(11.5, 11.5, 10, 10), image, 100, 121,
         0.826446, 1.0},
        {8, triangle, box(0, 40, 3, 17), image, 10, 51, 0.196078, 0.078431},
        {9, triangle, box(0, 40, 3, 17), none, 0, 81, 0.0, 0.036036},
        {10, polygon({87.31, 86.88, 106.11, 93.72, 102.69, 103.12, 83.89, 96.28}), box(85, 88, 15, 12), image, 142,
         184, 0.771739, 0.778309},
        {11, polygon({0, 0, 0, 11, 55, 11}), polygon({55, 11, 0, 11, 0, 0}), image, 340, 342, 0.994152, 1.0},
        {12, polygon({10, 10, 20, 20, 30, 30, 20, 20}), box(10, 10, 21, 21), image, 21, 441, 0.047619, 0.0},
        {13, polygon({10, 20, 30, 20, 20, 20}), box(10, 15, 21, 10), image, 11, 210, 0.052381, 0.0},
        {14, polygon({10, 10, 10, 20, 10.4, 30}), polygon({10, 50, 10, 60, 10, 70}), image, 0, 0, 1.0, 0.0},
        {15, polygon({99, 10, 104, 10, 104, 15, 99, 15}), box(99, 10, 5, 5), image, 0, 0, 0.0, 1.0},
        {16, polygon({10, 10, 30, 10, 40, 30, 0, 30}), box(0, 10, 40, 20), image, 610, 841, 0.725327, 0.75},
        {17, polygon({10, 10, 40, 20, 20, 40}), box(10, 10, 30, 30), image, 439, 902, 0.486696, 0.444444},
        {18, polygon({10.4, 10.6, 29.9, 10.6, 29.9, 31.1, 10.4, 31.1}), box(10.4, 10.6, 19.5, 20.5), image, 400, 441,
         0.907029, 1.0},
        {19, polygon(kBag1), box(292, 128, 146, 132), bag, 10179, 19277, 0.528039, 0.520396},
        {20, polygon(kBag81), box(141, 88, 92, 92), bag, 4367, 8468, 0.515706, 0.504058},
        {21, polygon(kBag191), box(124, 84, 185, 175), bag, 22960, 32376, 0.709167, 0.706149},
    };
}

}  // namespace

TEST(PixelOverlap, EveryWorkedExampleOfTheToolkit)
{
    for (const Case& c : workedExamples()) {
        // The ratio is recomputed from the counts because `pixel` is rounded to six decimals, too
        // coarse for the near-exact comparison below. Rows with `covered` 0 would divide by zero,
        // so they use `pixel` directly: 1 in case 14, 0 in case 15.
        const double expected = c.covered > 0 ? c.shared / c.covered : c.pixel;
        EXPECT_NEAR(c.pixel, expected, 1e-6) << "case " << c.number << ": the table itself";
        EXPECT_DOUBLE_EQ(rasterOverlap(c.a, c.b, c.bounds), expected) << "case " << c.number;
        EXPECT_DOUBLE_EQ(rasterOverlap(c.b, c.a, c.bounds), expected) << "case " << c.number << ", reversed";
    }
}

TEST(PixelOverlap, NoAnswerAndDegenerateBoxes)
{
    const cv::Size image(100, 100);
    const Region truth = box(40, 40, 20, 20);
    EXPECT_EQ(rasterOverlap(truth, noBox(), image), 0.0) << "no answer covers no pixel";
    // Two regions without pixels count as a perfect match here, unlike the area overlap, which
    // gives 0 when neither region has any area left.
    EXPECT_EQ(rasterOverlap(noBox(), noBox(), image), 1.0) << "two empty regions";
    EXPECT_EQ(rasterOverlap(truth, box(45, 45, 0, 10), image), 0.0) << "no width";
    EXPECT_EQ(rasterOverlap(truth, box(45, 45, -5, 10), image), 0.0) << "negative width";
    // Coordinates of this size do not fit in an int, so the result must not depend on converting
    // them unclamped.
    EXPECT_EQ(rasterOverlap(truth, box(1e30, 0, 10, 10), image), 0.0) << "far away";
    // After cutting to the image the huge box covers all 100 x 100 pixels, and the 20 x 20 truth
    // lies inside it.
    EXPECT_EQ(rasterOverlap(truth, box(-1e30, -1e30, 2e30, 2e30), image), 400.0 / 10000) << "covers the image";
}

TEST(AreaOverlap, EveryWorkedExampleInBothOrders)
{
    // The expected values are rounded to six decimals, hence the 1e-6 tolerance.
    for (const Case& c : workedExamples()) {
        EXPECT_NEAR(areaOverlap(c.a, c.b, c.bounds), c.continuous, 1e-6) << "case " << c.number;
        EXPECT_NEAR(areaOverlap(c.b, c.a, c.bounds), c.continuous, 1e-6) << "case " << c.number << ", reversed";
    }
}

TEST(AreaOverlap, PolygonsThatAreNotConvexOrRunTheOtherWay)
{
    // A U of 30 x 30 with a 10 x 20 notch from the top: area 700.
    const std::vector<double> u = {0, 0, 10, 0, 10, 20, 20, 20, 20, 0, 30, 0, 30, 30, 0, 30};
    std::vector<double> reversed;
    // Walks back one corner at a time but keeps x before y within each pair. The unsigned index
    // stops at 0 without wrapping.
    for (size_t i = u.size(); i >= 2; i -= 2) reversed.insert(reversed.end(), {u[i - 2], u[i - 1]});
    // Six numbers are three corners, so the list now starts at (20, 20), the bottom of the notch.
    std::vector<double> rotated(u.begin() + 6, u.end());  // starts at a reflex corner
    rotated.insert(rotated.end(), u.begin(), u.begin() + 6);
    for (const auto& corners : {u, reversed, rotated}) {
        const Region shape = polygon(corners);
        EXPECT_NEAR(regionArea(shape), 700, 1e-9);
        EXPECT_NEAR(intersectionArea(shape, box(10, 0, 10, 20)), 0, 1e-9) << "the notch";
        // The box spans x 5 to 25 and y 10 to 20, 200 in area. The notch takes the middle 10 x 10,
        // leaving a 5 x 10 strip on either side.
        EXPECT_NEAR(intersectionArea(shape, box(5, 10, 20, 10)), 100, 1e-9) << "across the notch";
        EXPECT_NEAR(areaOverlap(shape, box(0, 0, 30, 30)), 700.0 / 900, 1e-12);
        EXPECT_NEAR(areaOverlap(shape, shape), 1.0, 1e-12);
        // The left arm gives 10 x 30 = 300 and the 5 wide strip under the notch 5 x 10 = 50.
        EXPECT_NEAR(regionArea(shape, cv::Size(15, 100)), 350, 1e-9) << "cut to an image 15 wide";
    }
}

TEST(AreaOverlap, RegionsWithoutAreaOrOutsideTheImage)
{
    const cv::Size image(100, 100);
    const Region truth = polygon({40, 40, 60, 40, 60, 60, 40, 60});
    EXPECT_EQ(areaOverlap(truth, noBox()), 0.0);
    EXPECT_EQ(areaOverlap(truth, box(45, 45, 0, 10)), 0.0);
    // The product of the sides is +100, so looking at the sign of the area alone would not catch
    // this box.
    EXPECT_EQ(areaOverlap(truth, box(45, 45, -10, -10)), 0.0) << "two negative sides are no area";
    EXPECT_EQ(areaOverlap(truth, polygon({40, 40, 50, 50, 60, 60})), 0.0) << "collinear corners";
    EXPECT_EQ(areaOverlap(box(200, 0, 10, 10), box(200, 0, 10, 10), image), 0.0) << "both outside";
    // Cut at x = 100, the 20 wide box becomes the same 10 x 10 square as the other. Without bounds
    // it stays 200 in area, of which 100 is shared.
    EXPECT_NEAR(areaOverlap(box(90, 0, 20, 10), box(90, 0, 10, 10), image), 1.0, 1e-12) << "the rest is cut";
    EXPECT_NEAR(areaOverlap(box(90, 0, 20, 10), box(90, 0, 10, 10)), 0.5, 1e-12) << "unless unbounded";
}

TEST(ResultFiles, PolygonAnswersAreWrittenAndScoredAsPolygons)
{
    TempFolder tmp;
    Annotation truth;
    // Assigning through the base reference replaces only the region part and leaves the
    // annotation's other fields alone.
    static_cast<Region&>(truth) = polygon({50, 40, 60, 50, 50, 60, 40, 50});
    truth.present = true;
    std::vector<FrameRecord> frames(3);
    frames[0].code = FrameCode::Initialised;
    frames[1].code = frames[2].code = FrameCode::Tracked;
    static_cast<Region&>(frames[1]) = polygon({51, 40, 61, 50, 51, 60, 41, 50});
    static_cast<Region&>(frames[2]) = box(40, 40, 20, 20);
    ASSERT_EQ(writeResultFiles(tmp / "out", "p", frames), "");
    // Index 1 is the first tracked frame; its corners are written as x, y pairs with four
    // decimals, not reduced to a box.
    EXPECT_EQ(readLines(tmp / "out/p_001.txt")[1], "51.0000,40.0000,61.0000,50.0000,51.0000,60.0000,41.0000,50.0000");

    std::vector<FrameRecord> back;
    // Left at its default, the rule scores by exact area; only `image` is set for the first read.
    OverlapRule rule;
    rule.image = cv::Size(100, 100);
    ASSERT_EQ(readResultFile(tmp / "out/p_001.txt", {truth, truth, truth}, back, rule), "");
    ASSERT_TRUE(back[1].isPolygon());
    EXPECT_NEAR(back[1].overlap, 0.822323, 1e-6);
    EXPECT_EQ(back[1].box, cv::Rect2d(41, 40, 20, 20)) << "its bounding box gives the centre";
    EXPECT_NEAR(back[2].overlap, 0.5, 1e-12);
    // Reading the same file again with only this flag changed switches the scores to pixel counts.
    // Frames 1 and 2 repeat cases 4 and 3 of the table, so the expected ratios come from there.
    rule.raster = true;
    ASSERT_EQ(readResultFile(tmp / "out/p_001.txt", {truth, truth, truth}, back, rule), "");
    EXPECT_DOUBLE_EQ(back[1].overlap, 200.0 / 242);
    EXPECT_DOUBLE_EQ(back[2].overlap, 219.0 / 402);
}
