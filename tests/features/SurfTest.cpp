/*
 * Runs Surf through detect(), compute() and detectAndCompute() on generated images and checks
 * input rules, output format, geometry and the treatment of keypoints passed in by the caller.
 * Where two routes should agree, such as two calls against one or vector against scalar code,
 * sameKeypoints() and sameMat() demand exact equality with no rounding allowance. The thread count
 * and the SIMD switch are set outside the Surf object, so a test that changes them must set them
 * back for the tests that follow. The last test works below Surf itself and compares the window
 * sampling with cv::resize.
 */
#include "TestImages.h"
#include "features/Surf.h"
#include "features/SurfPatch.h"

#include <gtest/gtest.h>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <limits>

namespace {

// Order matters, and fields are compared exactly. A NaN in a compared float field makes the lists
// differ, since NaN is unequal even to itself.
bool sameKeypoints(const std::vector<cv::KeyPoint>& a, const std::vector<cv::KeyPoint>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].pt != b[i].pt || a[i].size != b[i].size || a[i].angle != b[i].angle ||
            a[i].response != b[i].response || a[i].octave != b[i].octave ||
            a[i].class_id != b[i].class_id)
            return false;
    return true;
}

// Size and type are tested first because cv::norm accepts only matrices that agree in both. Two
// empty matrices of the same type count as equal without reaching the norm.
bool sameMat(const cv::Mat& a, const cv::Mat& b)
{
    return a.size() == b.size() && a.type() == b.type() &&
           (a.empty() || cv::norm(a, b, cv::NORM_INF) == 0);
}

// Distance between two directions in degrees, from 0 to 180. For 359.8 and 0 the plain difference
// is 359.8, and the result is 0.2.
double circularDifference(double a, double b)
{
    const double d = std::fmod(std::abs(a - b), 360.0);
    return std::min(d, 360 - d);
}

TEST(Surf, DefaultsAndDescriptorFormat)
{
    const cv::Ptr<Surf> s = Surf::create();
    EXPECT_EQ(s->hessianThreshold, 100);
    EXPECT_EQ(s->nOctaves, 4);
    EXPECT_EQ(s->nOctaveLayers, 3);
    EXPECT_FALSE(s->extended);
    EXPECT_FALSE(s->upright);
    EXPECT_EQ(s->descriptorSize(), 64);
    EXPECT_EQ(Surf::create(200, 2, 2, true, false)->descriptorSize(), 128);
    EXPECT_EQ(s->descriptorType(), CV_32F);
    EXPECT_EQ(s->defaultNorm(), cv::NORM_L2);

    const cv::Mat image = texturedImage({160, 120});
    for (bool extended : {false, true}) {
        std::vector<cv::KeyPoint> kps;
        cv::Mat desc;
        Surf::create(200, 2, 2, extended, false)->detectAndCompute(image, cv::noArray(), kps, desc);
        ASSERT_FALSE(kps.empty());
        ASSERT_EQ(desc.rows, int(kps.size()));
        ASSERT_EQ(desc.cols, extended ? 128 : 64);
        // Each descriptor must have unit length, up to float rounding.
        for (int i = 0; i < desc.rows; ++i)
            EXPECT_NEAR(cv::norm(desc.row(i)), 1.0, 1e-5);
    }
}

// Each row breaks one rule and keeps the other values valid, so an exception points to that rule.
// An empty image throws in detectAndCompute(), although detect() and compute() accept one, as the
// next test shows.
TEST(Surf, RejectsInvalidInput)
{
    const cv::Mat grey(64, 64, CV_8UC1, cv::Scalar(0));
    std::vector<cv::KeyPoint> given{cv::KeyPoint(32, 32, 20)};
    const struct {
        const char* what;
        cv::Mat image, mask;
        double threshold;
        int octaves, layers;
        bool provided;
        bool wantDescriptors;
    } cases[] = {
        {"empty image", cv::Mat(), cv::Mat(), 200, 2, 2, false, true},
        {"16-bit image", cv::Mat(64, 64, CV_16UC1, cv::Scalar(0)), cv::Mat(), 200, 2, 2, false, true},
        {"2 channels", cv::Mat(64, 64, CV_8UC2, cv::Scalar(0)), cv::Mat(), 200, 2, 2, false, true},
        {"mask of another size", grey, cv::Mat(32, 64, CV_8UC1, cv::Scalar(1)), 200, 2, 2, false, true},
        {"mask not 8-bit", grey, cv::Mat(64, 64, CV_32FC1, cv::Scalar(1)), 200, 2, 2, false, true},
        {"negative threshold", grey, cv::Mat(), -1, 2, 2, false, true},
        {"no octave", grey, cv::Mat(), 200, 0, 2, false, true},
        {"no layer", grey, cv::Mat(), 200, 2, 0, false, true},
        {"given keypoints, no descriptors", grey, cv::Mat(), 200, 2, 2, true, false},
    };
    for (const auto& c : cases) {
        // Construction stands outside EXPECT_THROW: a negative threshold or a zero octave count
        // must be accepted here and rejected only when detectAndCompute() runs.
        cv::Ptr<Surf> s = Surf::create(c.threshold, c.octaves, c.layers, true, false);
        std::vector<cv::KeyPoint> kps = given;
        cv::Mat desc;
        // Passing cv::noArray() is how a caller declines descriptors. With keypoints also
        // provided, nothing would be left to compute, and that counts as an error.
        if (c.wantDescriptors)
            EXPECT_THROW(s->detectAndCompute(c.image, c.mask, kps, desc, c.provided),
                         cv::Exception) << c.what;
        else
            EXPECT_THROW(s->detectAndCompute(c.image, c.mask, kps, cv::noArray(), c.provided),
                         cv::Exception) << c.what;
    }
}

TEST(Surf, EmptyAndBlankImages)
{
    cv::Ptr<Surf> s = Surf::create(200, 2, 2, true, false);
    // The list starts with an entry so that the emptiness check proves detect() cleared it.
    std::vector<cv::KeyPoint> kps{cv::KeyPoint(1, 1, 10)};
    s->detect(cv::Mat(), kps);
    EXPECT_TRUE(kps.empty());
    cv::Mat desc(3, 3, CV_32F);
    s->compute(cv::Mat(), kps, desc);
    EXPECT_TRUE(desc.empty());

    // Nothing found: keypoints cleared, the descriptor output left as passed.
    const cv::Mat blank(100, 100, CV_8UC1, cv::Scalar(128));
    // Refilled because the calls above emptied it; otherwise the check below would pass even if
    // this call left the list alone.
    kps.assign(1, cv::KeyPoint(1, 1, 10));
    cv::Mat untouched(2, 2, CV_32F, cv::Scalar(7));
    s->detectAndCompute(blank, cv::noArray(), kps, untouched);
    EXPECT_TRUE(kps.empty());
    EXPECT_EQ(untouched.at<float>(1, 1), 7);
    // Images smaller than the smallest filter give nothing, without error.
    for (const cv::Size size : {cv::Size(1, 1), cv::Size(8, 200), cv::Size(200, 8)}) {
        // One short side is enough: 8 x 200 and 200 x 8 must both give nothing.
        s->detect(texturedImage(size), kps);
        EXPECT_TRUE(kps.empty()) << size;
    }
}

TEST(Surf, ColourInputIsConvertedToGrey)
{
    cv::Mat bgr;
    // Three different textures make the grey value depend on the channel order. With equal
    // channels, swapping red and blue would go unnoticed.
    cv::Mat channels[] = {texturedImage({120, 90}, 1), texturedImage({120, 90}, 2),
                          texturedImage({120, 90}, 3)};
    cv::merge(channels, 3, bgr);
    cv::Mat grey, bgra;
    cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
    cv::cvtColor(bgr, bgra, cv::COLOR_BGR2BGRA);
    cv::Ptr<Surf> s = Surf::create(200, 2, 2, true, false);
    std::vector<cv::KeyPoint> expected, fromBgr, fromBgra;
    cv::Mat dExpected, dBgr, dBgra;
    s->detectAndCompute(grey, cv::noArray(), expected, dExpected);
    s->detectAndCompute(bgr, cv::noArray(), fromBgr, dBgr);
    s->detectAndCompute(bgra, cv::noArray(), fromBgra, dBgra);
    ASSERT_FALSE(expected.empty());
    // Exact equality means the conversion inside Surf must round as cvtColor does, and that the
    // alpha channel has no influence.
    EXPECT_TRUE(sameKeypoints(expected, fromBgr) && sameMat(dExpected, dBgr));
    EXPECT_TRUE(sameKeypoints(expected, fromBgra) && sameMat(dExpected, dBgra));
}

// The angle is the direction of increasing intensity, measured from +x toward
// +y (y down); upright keypoints always get 270.
TEST(Surf, AngleConventionOnRamps)
{
    const struct {
        cv::Point2f gradient;
        float angle;
    } cases[] = {{{1, 0}, 0}, {{0, 1}, 90}, {{-1, 0}, 180}, {{0, -1}, 270}, {{1, 1}, 45}};
    for (const auto& c : cases) {
        // The centre pixel is 128 and the steepest case, gradient (1, 1), runs from 28 to 228.
        // saturate_cast therefore never clips, and the slope is the same over the whole image.
        cv::Mat ramp(101, 101, CV_8UC1);
        for (int y = 0; y < ramp.rows; ++y)
            for (int x = 0; x < ramp.cols; ++x)
                ramp.at<uchar>(y, x) =
                    cv::saturate_cast<uchar>(128 + c.gradient.x * (x - 50) + c.gradient.y * (y - 50));
        for (bool upright : {false, true}) {
            std::vector<cv::KeyPoint> kps{cv::KeyPoint(50, 50, 20)};
            cv::Mat desc;
            Surf::create(200, 2, 2, true, upright)->compute(ramp, kps, desc);
            ASSERT_EQ(kps.size(), 1u);
            // The circular difference is needed for the case of angle 0, where a result of 359.9
            // is only 0.1 away.
            EXPECT_NEAR(circularDifference(kps[0].angle, upright ? 270 : c.angle), 0, 0.5)
                << "gradient " << c.gradient << (upright ? " upright" : "");
        }
    }
}

// class_id is the sign of the Laplacian: +1 for a dark blob on a bright
// background, -1 for a bright one; the strongest response sits on the blob.
TEST(Surf, BlobPositionScaleAndLaplacianSign)
{
    const struct {
        uchar background, blob;
        int classId;
    } cases[] = {{200, 40, 1}, {40, 200, -1}};
    for (const auto& c : cases) {
        cv::Mat image(120, 120, CV_8UC1, cv::Scalar(c.background));
        // Drawn at a known centre with a radius of 6; the blur that follows softens the edge but
        // does not move the centre.
        cv::circle(image, {60, 60}, 6, cv::Scalar(c.blob), cv::FILLED, cv::LINE_AA);
        cv::GaussianBlur(image, image, cv::Size(0, 0), 1.5);
        std::vector<cv::KeyPoint> kps;
        Surf::create(200, 2, 2, true, false)->detect(image, kps);
        ASSERT_FALSE(kps.empty());
        const cv::KeyPoint& best = kps[0]; // sorted by response
        EXPECT_LT(cv::norm(best.pt - cv::Point2f(60, 60)), 0.5) << best.pt;
        EXPECT_EQ(best.class_id, c.classId);
        // The bounds allow 1.25 to 2.5 times the blob's diameter of 12 pixels.
        EXPECT_GE(best.size, 15);
        EXPECT_LE(best.size, 30);
        // Checks the descending order that taking kps[0] as the strongest relies on.
        for (size_t i = 1; i < kps.size(); ++i)
            EXPECT_GE(kps[i - 1].response, kps[i].response);
    }
}

TEST(Surf, MaskRestrictsDetection)
{
    const cv::Mat image = texturedImage({200, 160});
    cv::Mat mask(image.size(), CV_8UC1, cv::Scalar(0));
    // The sub-matrix shares its data with mask, so this sets columns 40 to 149 and rows 30 to 119
    // of the mask itself.
    mask(cv::Rect(40, 30, 110, 90)).setTo(255);
    cv::Ptr<Surf> s = Surf::create(200, 2, 2, true, false);
    std::vector<cv::KeyPoint> all, masked, none;
    s->detect(image, all);
    s->detect(image, masked, mask);
    s->detect(image, none, cv::Mat(image.size(), CV_8UC1, cv::Scalar(0)));
    EXPECT_TRUE(none.empty());
    ASSERT_FALSE(masked.empty());
    // Strictly fewer, so the texture must also have keypoints outside the rectangle; otherwise the
    // mask would not have been put to work.
    EXPECT_LT(masked.size(), all.size());
    // The mask only rejects maxima; it never changes one.
    for (const cv::KeyPoint& kp : masked) {
        // Positions are subpixel, so they are rounded to the nearest pixel before the mask is
        // looked up.
        EXPECT_NE(mask.at<uchar>(cvRound(kp.pt.y), cvRound(kp.pt.x)), 0) << kp.pt;
        const bool inAll = std::any_of(all.begin(), all.end(), [&](const cv::KeyPoint& a) {
            return a.pt == kp.pt && a.size == kp.size && a.response == kp.response;
        });
        EXPECT_TRUE(inAll) << kp.pt;
    }
    // Any non-zero value counts as "detect here".
    std::vector<cv::KeyPoint> ones;
    // Dividing by 255 turns the mask into zeros and ones.
    s->detect(image, ones, mask / 255);
    EXPECT_TRUE(sameKeypoints(masked, ones));
}

TEST(Surf, ComputeDropsWhatCannotBeDescribed)
{
    const cv::Mat image = texturedImage({160, 120});
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const cv::KeyPoint good1(60, 50, 20), good2(100, 70, 30);
    // The two good points sit between bad ones, one of them at the very end, so that removals
    // happen both before and after them.
    const std::vector<cv::KeyPoint> given{
        cv::KeyPoint(80, 60, 0),      // no size
        good1,
        cv::KeyPoint(80, 60, -5),     // negative size
        cv::KeyPoint(-500, 60, 20),   // far outside: no orientation wavelet fits
        cv::KeyPoint(80, 60, 900),    // wavelet wider than the image
        cv::KeyPoint(nan, 60, 20),    // not a number
        cv::KeyPoint(80, 60, nan),
        good2,
    };
    for (bool upright : {false, true}) {
        cv::Ptr<Surf> s = Surf::create(200, 2, 2, true, upright);
        std::vector<cv::KeyPoint> kps = given;
        cv::Mat desc;
        // compute() removes undescribable entries from kps itself and keeps the rest in order,
        // which is why the lists can be compared index by index. Zero or negative size, NaN and
        // the 900 pixel size are dropped in both modes.
        s->compute(image, kps, desc);
        // The far-outside point needs no wavelet when upright.
        const std::vector<cv::KeyPoint> expected =
            upright ? std::vector<cv::KeyPoint>{good1, given[3], good2}
                    : std::vector<cv::KeyPoint>{good1, good2};
        // Stops on a count mismatch, since the loop below indexes both lists with the same i.
        ASSERT_EQ(kps.size(), expected.size()) << (upright ? "upright" : "rotated");
        ASSERT_EQ(desc.rows, int(expected.size()));
        for (size_t i = 0; i < kps.size(); ++i) {
            EXPECT_EQ(kps[i].pt, expected[i].pt);
            EXPECT_EQ(kps[i].size, expected[i].size);
            // Each row still belongs to its keypoint.
            std::vector<cv::KeyPoint> alone{expected[i]};
            cv::Mat single;
            // Describing the point on its own gives the reference. A row that slipped by one when
            // a neighbour was dropped would differ here.
            s->compute(image, alone, single);
            EXPECT_TRUE(sameMat(single, desc.row(int(i)))) << i;
            EXPECT_EQ(alone[0].angle, kps[i].angle);
        }
    }
}

TEST(Surf, ProvidedKeypointsKeepTheirFieldsButGetAnAngle)
{
    const cv::Mat image = texturedImage({160, 120});
    // The arguments are x, y, size, angle, response, octave and class_id. The values are unusual
    // on purpose, so that a field reset to a default shows up.
    std::vector<cv::KeyPoint> kps{cv::KeyPoint(70.3f, 55.8f, 17.5f, 12.0f, 3.5f, 7, 42)};
    cv::Mat desc;
    Surf::create(200, 2, 2, true, false)->compute(image, kps, desc);
    ASSERT_EQ(kps.size(), 1u);
    EXPECT_EQ(kps[0].pt, cv::Point2f(70.3f, 55.8f));
    EXPECT_EQ(kps[0].size, 17.5f);
    EXPECT_EQ(kps[0].response, 3.5f);
    EXPECT_EQ(kps[0].octave, 7);
    EXPECT_EQ(kps[0].class_id, 42);
    // The angle passed in is not used as a hint; it is replaced by one computed from the image, in
    // the range from 0 up to but not including 360.
    EXPECT_NE(kps[0].angle, 12.0f);
    EXPECT_GE(kps[0].angle, 0);
    EXPECT_LT(kps[0].angle, 360);
}

// detect() then compute() is what the tracker does; it must equal one
// detectAndCompute().
TEST(Surf, DetectThenComputeEqualsDetectAndCompute)
{
    const cv::Mat image = texturedImage({200, 150});
    cv::Ptr<Surf> s = Surf::create(200, 2, 2, true, false);
    std::vector<cv::KeyPoint> once, twice;
    cv::Mat dOnce, dTwice;
    s->detectAndCompute(image, cv::noArray(), once, dOnce);
    s->detect(image, twice);
    s->compute(image, twice, dTwice);
    // Two empty results would also compare equal, so the test first makes sure there is something
    // to compare.
    ASSERT_FALSE(once.empty());
    EXPECT_TRUE(sameKeypoints(once, twice));
    EXPECT_TRUE(sameMat(dOnce, dTwice));
}

// Results must not depend on the thread count or on the vector code paths.
TEST(Surf, IndependentOfThreadsAndSimd)
{
    const cv::Mat big = texturedImage({260, 200}, 5);
    // The two crops share the pixels of big and keep its row step of 260 bytes. Code that took
    // rows to be contiguous, or read past the crop's edge, would give itself away here.
    const cv::Mat images[] = {big, big(cv::Rect(7, 3, 61, 47)), big(cv::Rect(60, 50, 150, 140))};
    for (bool extended : {true, false})
        for (bool upright : {false, true})
            for (const cv::Mat& image : images) {
                cv::Ptr<Surf> s = Surf::create(100, 4, 3, extended, upright);
                std::vector<cv::KeyPoint> base, other;
                cv::Mat dBase, dOther;
                s->detectAndCompute(image, cv::noArray(), base, dBase);
                // Provided points everywhere, with arbitrary angles and borders.
                std::vector<cv::KeyPoint> given;
                // The fixed seed gives the same sequence on each pass, so a failure can be
                // repeated.
                cv::RNG rng(3);
                // Positions reach 5 pixels beyond each border, so windows that stick out of the
                // image are covered too.
                for (int i = 0; i < 200; ++i)
                    given.emplace_back(rng.uniform(-5.f, image.cols + 5.f),
                                       rng.uniform(-5.f, image.rows + 5.f), rng.uniform(9.f, 60.f));
                std::vector<cv::KeyPoint> gBase = given, gOther = given;
                cv::Mat dgBase, dgOther;
                // compute() may drop some of the given points. The comparison with gOther thus
                // also requires that both code paths drop the same ones.
                s->compute(image, gBase, dgBase);

                // The previous count is put back right after the threaded run, so the scalar run
                // below differs from the base run only in the SIMD switch.
                const int threads = cv::getNumThreads();
                cv::setNumThreads(4);
                s->detectAndCompute(image, cv::noArray(), other, dOther);
                cv::setNumThreads(threads);
                EXPECT_TRUE(sameKeypoints(base, other) && sameMat(dBase, dOther)) << "threads";

                surf_detail::setSimdEnabled(false);
                s->detectAndCompute(image, cv::noArray(), other, dOther);
                s->compute(image, gOther, dgOther);
                // Switched on again before the comparison, because the next pass computes its base
                // results with vector code.
                surf_detail::setSimdEnabled(true);
                EXPECT_TRUE(sameKeypoints(base, other) && sameMat(dBase, dOther)) << "simd";
                EXPECT_TRUE(sameKeypoints(gBase, gOther) && sameMat(dgBase, dgOther)) << "simd, given";
            }
}

// The area reduction of a window equals cv::resize(INTER_AREA) for every
// window side; upright windows are plain (transposed, flipped) image crops, so
// the expected patch can be built directly.
TEST(SurfPatch, AreaReductionMatchesResize)
{
    const cv::Mat image = texturedImage({300, 300}, 9);
    cv::RNG rng(11);
    // The range covers windows smaller than the 21 pixel patch, equal to it and much larger, with
    // odd and even sides.
    for (int W = 2; W <= 240; ++W) {
        const cv::KeyPoint kp(rng.uniform(0.f, 300.f), rng.uniform(0.f, 300.f), 10);
        const float offset = -float(W - 1) / 2;
        // For a point at (100, 100) and W = 21 the offset is -10, giving x0 = 90 and y0 = 110.
        // Window rows then advance along +x and columns run upward in the image, which matches the
        // fixed upright angle of 270.
        const int x0 = cvRound(kp.pt.x + offset), y0 = cvRound(kp.pt.y - offset);
        cv::Mat window(W, W, CV_8UC1);
        // Clamping repeats the nearest border pixel for positions outside the image. Points are
        // drawn from the whole image, so many windows cross its edge.
        for (int i = 0; i < W; ++i)
            for (int j = 0; j < W; ++j)
                window.at<uchar>(i, j) = image.at<uchar>(std::clamp(y0 - j, 0, image.rows - 1),
                                                         std::clamp(x0 + i, 0, image.cols - 1));
        cv::Mat expected;
        cv::resize(window, expected, cv::Size(21, 21), 0, 0, cv::INTER_AREA);

        surf_detail::PatchSampler sampler(image, W);
        // A reduction is passed only for windows wider than kPatchSide, and null otherwise. The
        // raw pointer is borrowed from owned, which must live until both extract() calls are done.
        const surf_detail::AreaReduction* reduction = nullptr;
        std::unique_ptr<surf_detail::AreaReduction> owned;
        if (W > surf_detail::kPatchSide) {
            owned = std::make_unique<surf_detail::AreaReduction>(W);
            reduction = owned.get();
        }
        for (bool simd : {true, false}) {
            surf_detail::setSimdEnabled(simd);
            cv::Mat patch(21, 21, CV_8UC1);
            // extract() gets only a raw pointer, so the target must be one block of 21 x 21 bytes;
            // a newly allocated matrix is contiguous.
            sampler.extract(kp, W, true, reduction, patch.data);
            EXPECT_EQ(cv::norm(patch, expected, cv::NORM_INF), 0) << "W " << W << " simd " << simd;
        }
        // The loop ends with SIMD off, so it is switched on again here. The check above does not
        // stop the test, so this line is reached after a mismatch too.
        surf_detail::setSimdEnabled(true);
    }
}

} // namespace
