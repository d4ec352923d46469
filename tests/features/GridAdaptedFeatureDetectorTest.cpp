/*
 * Checks that the grid wrapper splits an image into cells, runs the wrapped detector on each and
 * keeps a limited number of keypoints per cell. PixelDetector stands in for a real detector: it
 * turns pixels into keypoints with known responses and records the views it was handed, so the
 * tests can work out the expected result themselves. Grid bundles it with a blank image and a
 * random response map. The last test repeats the check with SURF, comparing against direct runs on
 * the same cells.
 */
#include "TestImages.h"
#include "features/GridAdaptedFeatureDetector.h"
#include "features/Surf.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// One keypoint per (unmasked) pixel, its response read from a map over the
// parent image; records what it was given.
class PixelDetector : public cv::Feature2D {
public:
    explicit PixelDetector(cv::Mat responses_) : responses(responses_) {}

    void detect(cv::InputArray image, std::vector<cv::KeyPoint>& keypoints,
                cv::InputArray mask) override
    {
        keypoints.clear();
        const cv::Mat img = image.getMat(), m = mask.getMat();
        cv::Size whole;
        cv::Point offset;
        // Recovers where this view lies in its parent image. It works only for a view, not a copy;
        // the offset gives the recorded cell and the place in the response map, while the
        // keypoints stay in cell coordinates.
        img.locateROI(whole, offset);
        cells.push_back(cv::Rect(offset, img.size()));
        // Copying a Mat header shares the pixels and keeps the view property, which the mask test
        // inspects later.
        masks.push_back(m);
        for (int y = 0; y < img.rows; ++y)
            for (int x = 0; x < img.cols; ++x)
                if (m.empty() || m.at<uchar>(y, x))
                    keypoints.emplace_back(float(x), float(y), 3.0f, 45.0f,
                                           responses.at<float>(y + offset.y, x + offset.x), 2, 9);
    }

    cv::Mat responses;
    std::vector<cv::Rect> cells;
    std::vector<cv::Mat> masks;
};

struct Grid {
    cv::Mat image, responses;
    cv::Ptr<PixelDetector> pixels;
    Grid(cv::Size size)
        : image(size, CV_8UC1, cv::Scalar(0)), responses(size, CV_32F)
    {
        // The fixed seed makes each run see the same responses.
        cv::RNG rng(4);
        rng.fill(responses, cv::RNG::NORMAL, 0, 10); // both signs, no ties
        pixels = cv::makePtr<PixelDetector>(responses);
    }
};

// Orders by row, then column. Order inside a cell is not part of the expectation, so both lists
// are sorted this way before they are compared.
bool byPosition(const cv::KeyPoint& a, const cv::KeyPoint& b)
{
    return a.pt.y != b.pt.y ? a.pt.y < b.pt.y : a.pt.x < b.pt.x;
}

TEST(GridAdaptedFeatureDetector, CellsTileTheImageAsViewsRowByRow)
{
    Grid g({103, 37});
    std::vector<cv::KeyPoint> kps;
    GridAdaptedFeatureDetector::create(g.pixels, 1200, 3, 4)->detect(g.image, kps);
    ASSERT_EQ(g.pixels->cells.size(), 12u);
    for (int r = 0; r < 3; ++r)
        for (int q = 0; q < 4; ++q) {
            // Sizes are differences of rounded-down borders, so the cells leave no gap when the
            // division is uneven. 103 columns over 4 give borders 0, 25, 51, 77, 103 and widths
            // 25, 26, 26, 26; 37 rows over 3 give heights 12, 12, 13.
            const cv::Rect expected(q * 103 / 4, r * 37 / 3, (q + 1) * 103 / 4 - q * 103 / 4,
                                    (r + 1) * 37 / 3 - r * 37 / 3);
            EXPECT_EQ(g.pixels->cells[r * 4 + q], expected) << r << "," << q;
        }
}

// The budget bites: each cell keeps exactly its share, chosen by absolute
// response, shifted into image coordinates, cells in row-major order.
TEST(GridAdaptedFeatureDetector, KeepsTheStrongestOfEachCell)
{
    Grid g({60, 40});
    const int rows = 2, cols = 3, perCell = 7;
    // The budget is 6 * 7 + 5 = 47. Integer division gives each of the six cells 7, and the 5 left
    // over are not handed out, so 42 keypoints remain.
    cv::Ptr<GridAdaptedFeatureDetector> grid =
        GridAdaptedFeatureDetector::create(g.pixels, rows * cols * perCell + 5, rows, cols);
    std::vector<cv::KeyPoint> kps{cv::KeyPoint(0, 0, 1)}; // cleared first
    grid->detect(g.image, kps);
    ASSERT_EQ(kps.size(), size_t(rows * cols * perCell));
    for (int cell = 0; cell < rows * cols; ++cell) {
        // Relies on the recorded calls having the same row-major order as the blocks of seven in
        // the result.
        const cv::Rect roi = g.pixels->cells[cell];
        std::vector<cv::KeyPoint> expected;
        for (int y = roi.y; y < roi.br().y; ++y)
            for (int x = roi.x; x < roi.br().x; ++x)
                expected.emplace_back(float(x), float(y), 3.0f, 45.0f, g.responses.at<float>(y, x));
        // Picks the expected points independently. The absolute value matters because the map has
        // both signs: a response of -20 outranks one of 15.
        std::partial_sort(expected.begin(), expected.begin() + perCell, expected.end(),
                          [](const cv::KeyPoint& a, const cv::KeyPoint& b) {
                              return std::abs(a.response) > std::abs(b.response);
                          });
        expected.resize(perCell);
        std::vector<cv::KeyPoint> got(kps.begin() + cell * perCell,
                                      kps.begin() + (cell + 1) * perCell);
        std::sort(expected.begin(), expected.end(), byPosition);
        std::sort(got.begin(), got.end(), byPosition);
        for (int i = 0; i < perCell; ++i) {
            // Position is in image coordinates here, while the fields below must come through the
            // wrapper unchanged.
            EXPECT_EQ(got[i].pt, expected[i].pt) << "cell " << cell;
            EXPECT_EQ(got[i].response, expected[i].response);
            EXPECT_EQ(got[i].size, 3.0f);
            EXPECT_EQ(got[i].angle, 45.0f);
            EXPECT_EQ(got[i].octave, 2);
            EXPECT_EQ(got[i].class_id, 9);
        }
    }
}

TEST(GridAdaptedFeatureDetector, PassesTheMaskAsViews)
{
    Grid g({40, 30});
    cv::Mat mask(g.image.size(), CV_8UC1, cv::Scalar(255));
    // Blocks columns 0 to 24. The left cells, 20 wide, yield nothing, and the right ones keep
    // columns 25 to 39.
    mask(cv::Rect(0, 0, 25, 30)).setTo(0);
    std::vector<cv::KeyPoint> kps;
    GridAdaptedFeatureDetector::create(g.pixels, 100000, 2, 2)->detect(g.image, kps, mask);
    ASSERT_EQ(g.pixels->masks.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        // A copied mask would not be a submatrix.
        EXPECT_TRUE(g.pixels->masks[i].isSubmatrix());
        EXPECT_EQ(g.pixels->masks[i].size(), g.pixels->cells[i].size());
    }
    EXPECT_EQ(kps.size(), size_t(15 * 30)); // fewer than the budget: all kept
    for (const cv::KeyPoint& kp : kps)
        EXPECT_GE(kp.pt.x, 25);
}

TEST(GridAdaptedFeatureDetector, NothingToDetectAndBadInput)
{
    Grid g({40, 30});
    std::vector<cv::KeyPoint> kps{cv::KeyPoint(1, 1, 1)};
    // 15 points over 16 cells round down to 0 each, so the wrapped detector is not even called,
    // but old keypoints must still be cleared.
    GridAdaptedFeatureDetector::create(g.pixels, 15, 4, 4)->detect(g.image, kps);
    EXPECT_TRUE(kps.empty()); // budget below one point per cell
    EXPECT_TRUE(g.pixels->cells.empty());
    // Filled again, so that the empty result below can come only from the call with the empty
    // image.
    kps.assign(1, cv::KeyPoint(1, 1, 1));
    GridAdaptedFeatureDetector::create(g.pixels, 100, 2, 2)->detect(cv::Mat(), kps);
    EXPECT_TRUE(kps.empty());

    // Three errors that must raise cv::Exception: a mask of another size than the image, a grid
    // without rows and a null detector. Each statement both creates and detects, so the exception
    // may come from either step.
    EXPECT_THROW(GridAdaptedFeatureDetector::create(g.pixels, 100, 2, 2)
                     ->detect(g.image, kps, cv::Mat(10, 10, CV_8UC1)),
                 cv::Exception);
    EXPECT_THROW(GridAdaptedFeatureDetector::create(g.pixels, 100, 0, 2)->detect(g.image, kps),
                 cv::Exception);
    EXPECT_THROW(GridAdaptedFeatureDetector::create(nullptr, 100, 2, 2)->detect(g.image, kps),
                 cv::Exception);
}

// With SURF, as the tracker uses it: each cell is a separate image, at most
// the cell's share survives, and descriptors come from the wrapped detector.
TEST(GridAdaptedFeatureDetector, WithSurf)
{
    const cv::Mat image = texturedImage({400, 300}, 8);
    cv::Ptr<Surf> surf = Surf::create(200, 2, 2, true, false);
    // 40 points over 4 cells leave 10 for each.
    cv::Ptr<GridAdaptedFeatureDetector> grid = GridAdaptedFeatureDetector::create(surf, 40, 2, 2);
    std::vector<cv::KeyPoint> kps;
    cv::Mat desc;
    grid->detectAndCompute(image, cv::noArray(), kps, desc);
    ASSERT_EQ(kps.size(), 40u);
    EXPECT_EQ(desc.rows, 40);
    EXPECT_EQ(grid->descriptorSize(), 128);
    EXPECT_EQ(grid->defaultNorm(), cv::NORM_L2);
    for (int cell = 0; cell < 4; ++cell) {
        // The column comes from cell % 2 and the row from cell / 2, so cell 3 starts at (200,
        // 150).
        const cv::Rect roi(cell % 2 * 200, cell / 2 * 150, 200, 150);
        std::vector<cv::KeyPoint> own;
        surf->detect(image(roi), own);
        // Besides showing that points are dropped, this keeps own[9] and begin() + 10 below within
        // range.
        ASSERT_GT(own.size(), 10u) << "the budget must bite";
        std::sort(own.begin(), own.end(), [](const cv::KeyPoint& a, const cv::KeyPoint& b) {
            return a.response > b.response;
        });
        for (int i = cell * 10; i < cell * 10 + 10; ++i) {
            EXPECT_TRUE(roi.contains(kps[i].pt));
            // own[9] is the tenth strongest of a direct run, the weakest response that may
            // survive.
            EXPECT_GE(kps[i].response, own[9].response);
            // Direct results are in cell coordinates, so the cell's corner is added before the
            // exact comparison.
            EXPECT_TRUE(std::any_of(own.begin(), own.begin() + 10, [&](const cv::KeyPoint& o) {
                return o.pt + cv::Point2f(roi.tl()) == kps[i].pt && o.response == kps[i].response;
            }));
        }
    }
}

} // namespace
