// The template search against a brute-force reference (direct sums in 64
// bits, scores compared as exact fractions): random, low-contrast, tiled,
// flat, black and saturated scenes; templates of one row or column, as large
// as the scene, larger than the kernels' 32-bit limit; a bound raised past
// 0.5, so that candidates are checked exactly; one searcher over scenes that
// shrink and grow and templates that are renewed; the packed correlation's
// sums against the exact ones within its bound, for both splits; scenes where
// OpenCV's float maximum is not the exact one; the row kernels, portable and
// AVX2, against direct computations.

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "nalvex/PackedCorrelation.h"
#include "nalvex/TemplateSearch.h"
#include "nalvex/TemplateSearchRows.h"

namespace {

using I128 = __int128;

// Every location's exact sum of products and window energy.
struct Exact {
    int cols = 0, rows = 0;
    std::vector<int64_t> sums, energies;
};

Exact exactScores(const cv::Mat& scene, const cv::Mat& templ) {
    Exact e;
    e.cols = scene.cols - templ.cols + 1;
    e.rows = scene.rows - templ.rows + 1;
    e.sums.assign(size_t(e.cols) * e.rows, 0);
    e.energies.assign(e.sums.size(), 0);
    std::vector<int32_t> rowSums(size_t(e.cols)), rowEnergies(size_t(e.cols));
    for (int y = 0; y < e.rows; ++y)
        for (int r = 0; r < templ.rows; ++r) {
            std::fill(rowSums.begin(), rowSums.end(), 0);
            std::fill(rowEnergies.begin(), rowEnergies.end(), 0);
            const uint8_t* s = scene.ptr<uint8_t>(y + r);
            const uint8_t* t = templ.ptr<uint8_t>(r);
            for (int c = 0; c < templ.cols; ++c)
                for (int x = 0; x < e.cols; ++x) {
                    rowSums[size_t(x)] += int32_t(t[c]) * s[x + c];
                    rowEnergies[size_t(x)] += int32_t(s[x + c]) * s[x + c];
                }
            for (int x = 0; x < e.cols; ++x) {
                e.sums[size_t(y) * e.cols + x] += rowSums[size_t(x)];
                e.energies[size_t(y) * e.cols + x] += rowEnergies[size_t(x)];
            }
        }
    return e;
}

// First location, in row-major order, of the highest c / sqrt(e) (0 where
// the window or the template has no energy).
cv::Point referenceArgmax(const Exact& e) {
    cv::Point best(0, 0);
    int64_t bestSum = 0, bestEnergy = 1;
    for (int y = 0; y < e.rows; ++y)
        for (int x = 0; x < e.cols; ++x) {
            const size_t i = size_t(y) * e.cols + x;
            if (e.energies[i] == 0) continue;
            if (I128(e.sums[i]) * e.sums[i] * bestEnergy >
                I128(bestSum) * bestSum * e.energies[i]) {
                best = cv::Point(x, y);
                bestSum = e.sums[i];
                bestEnergy = e.energies[i];
            }
        }
    return best;
}

cv::Point referenceArgmax(const cv::Mat& scene, const cv::Mat& templ) {
    return referenceArgmax(exactScores(scene, templ));
}

cv::Mat noise(int rows, int cols, int low, int high, uint64_t seed) {
    cv::Mat m(rows, cols, CV_8UC1);
    cv::RNG rng(seed);
    rng.fill(m, cv::RNG::UNIFORM, low, high);
    return m;
}

// Noise smoothed into image-like texture.
cv::Mat texture(int rows, int cols, uint64_t seed) {
    cv::Mat m = noise(rows, cols, 0, 256, seed);
    cv::GaussianBlur(m, m, cv::Size(9, 9), 3);
    return m;
}

cv::Mat tiled(const cv::Mat& tile, int rows, int cols) {
    cv::Mat m(rows, cols, CV_8UC1);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x)
            m.at<uint8_t>(y, x) = tile.at<uint8_t>(y % tile.rows, x % tile.cols);
    return m;
}

cv::Mat cutFrom(const cv::Mat& scene, cv::Rect box) { return scene(box).clone(); }

struct Case {
    std::string name;
    cv::Mat scene, templ;
};

std::vector<Case> smallCases() {
    const cv::Mat scene = texture(90, 120, 3);
    const cv::Mat odd = texture(61, 97, 5);  // transform sizes 64 x 100
    const cv::Mat pattern = noise(3, 4, 0, 256, 7);
    const cv::Mat repeated = tiled(pattern, 80, 100);
    cv::Mat halfBlack = noise(70, 90, 0, 256, 11);
    halfBlack.rowRange(0, 35).setTo(0);
    halfBlack.at<uint8_t>(3, 3) = halfBlack.at<uint8_t>(69, 89) = 255;
    return {
        {"texture, template from the scene", scene, cutFrom(scene, {40, 30, 25, 20})},
        {"texture, unrelated template", scene, texture(20, 25, 13)},
        {"odd sizes", odd, cutFrom(odd, {50, 20, 17, 23})},
        {"low contrast: near ties everywhere", noise(80, 100, 200, 203, 17),
         noise(15, 12, 200, 203, 19)},
        {"repeated texture: exact ties", repeated, cutFrom(repeated, {9, 7, 13, 11})},
        {"flat scene", cv::Mat(60, 80, CV_8UC1, cv::Scalar(100)), noise(10, 10, 0, 256, 23)},
        {"black scene", cv::Mat(60, 80, CV_8UC1, cv::Scalar(0)), noise(10, 10, 0, 256, 29)},
        {"saturated scene and template", cv::Mat(60, 80, CV_8UC1, cv::Scalar(255)),
         cv::Mat(12, 9, CV_8UC1, cv::Scalar(255))},
        {"black template", scene, cv::Mat(10, 10, CV_8UC1, cv::Scalar(0))},
        {"black upper half, saturated specks", halfBlack, noise(12, 14, 0, 256, 31)},
        {"template of one row", scene, cutFrom(scene, {30, 50, 40, 1})},
        {"template of one column", scene, cutFrom(scene, {70, 10, 1, 40})},
        {"one pixel template", scene, cv::Mat(1, 1, CV_8UC1, cv::Scalar(9))},
        {"scene as large as the template", scene, texture(90, 120, 37)},
        {"scene of one row", scene.rowRange(44, 45).clone(), cutFrom(scene, {60, 44, 30, 1})},
        {"scene of one column", scene.colRange(5, 6).clone(), cutFrom(scene, {5, 20, 1, 30})},
        {"template in a view of a larger image", scene(cv::Rect(10, 10, 100, 70)),
         scene(cv::Rect(50, 40, 21, 19))},
    };
}

}  // namespace

TEST(TemplateSearch, AgreesWithTheReferenceOnEveryKindOfScene) {
    for (const Case& c : smallCases())
        for (CellMatcher::Kernel kernel : CellMatcher::runnableKernels()) {
            TemplateSearch search;
            search.kernel = kernel;
            EXPECT_EQ(search.find(c.scene, c.templ), referenceArgmax(c.scene, c.templ))
                << c.name << ", kernel " << int(kernel);
            EXPECT_LT(search.errorBound, 0.5) << c.name;
        }
}

TEST(TemplateSearch, ZeroEnergyGivesTheFirstLocationAsOpenCVDoes) {
    // OpenCV 4.6 scores a zero-energy window or template 0 and a flat scene
    // the same at every location; its maximum search then takes (0, 0).
    const struct {
        const char* name;
        cv::Mat scene, templ;
    } cases[] = {
        {"black scene", cv::Mat(50, 60, CV_8UC1, cv::Scalar(0)), noise(10, 10, 0, 256, 41)},
        {"flat scene", cv::Mat(50, 60, CV_8UC1, cv::Scalar(77)), noise(10, 10, 0, 256, 43)},
        {"black template", texture(50, 60, 47), cv::Mat(10, 10, CV_8UC1, cv::Scalar(0))},
    };
    for (const auto& c : cases) {
        TemplateSearch search;
        EXPECT_EQ(search.find(c.scene, c.templ), cv::Point(0, 0)) << c.name;
        cv::Mat scores;
        cv::matchTemplate(c.scene, c.templ, scores, cv::TM_CCORR_NORMED);
        cv::Point opencv;
        cv::minMaxLoc(scores, nullptr, nullptr, nullptr, &opencv);
        EXPECT_EQ(opencv, cv::Point(0, 0)) << c.name;
    }
}

TEST(TemplateSearch, ChecksCandidatesExactlyWhenTheBoundPassesOneHalf) {
    // A bound raised past 0.5 (the proven one passes it only on scenes of
    // many megapixels): the candidates' sums come from the correlation kernels, of every kind
    // this processor runs; a template over the kernels' 32-bit limit is taken
    // in tiles, exact ties in a repeated texture make long runs of candidates.
    const cv::Mat scene = texture(300, 420, 53);
    const cv::Mat repeated = tiled(noise(2, 3, 100, 256, 59), 260, 300);
    const Case cases[] = {
        {"texture, template from the scene", scene, cutFrom(scene, {200, 100, 150, 150})},
        {"texture, template over the kernels' limit", scene, cutFrom(scene, {100, 50, 200, 190})},
        {"repeated texture: exact ties", repeated, cutFrom(repeated, {10, 20, 180, 190})},
        {"saturated scene and template", cv::Mat(260, 300, CV_8UC1, cv::Scalar(255)),
         cv::Mat(200, 200, CV_8UC1, cv::Scalar(255))},
    };
    for (const Case& c : cases) {
        const cv::Point expected = referenceArgmax(c.scene, c.templ);
        for (CellMatcher::Kernel kernel : CellMatcher::runnableKernels()) {
            TemplateSearch search;
            search.kernel = kernel;
            search.leastBound = 4;
            EXPECT_EQ(search.find(c.scene, c.templ), expected) << c.name << ", kernel " << int(kernel);
            EXPECT_GT(search.exactChecks, 0) << c.name;
        }
    }
}

TEST(TemplateSearch, OneSearcherFollowsScenesThatShrinkAndGrowAndRenewedTemplates) {
    // The held spectrum and the transform's layout must follow every change:
    // a scene one column narrower keeps the transform size (120 columns) but
    // not its padding; a template renewed with the same size, then changed
    // back; scenes that change the way they are split.
    const cv::Mat big = texture(100, 130, 61);
    const cv::Mat first = cutFrom(big, {30, 20, 24, 18});
    const cv::Mat renewed = cutFrom(big, {70, 50, 24, 18});
    const struct {
        cv::Rect sceneArea;
        const cv::Mat* templ;
    } steps[] = {
        {{0, 0, 120, 90}, &first},  {{0, 0, 119, 90}, &first},   {{0, 0, 80, 60}, &first},
        {{5, 5, 125, 95}, &first},  {{5, 5, 125, 95}, &renewed}, {{0, 0, 119, 90}, &renewed},
        {{0, 0, 119, 90}, &first},  {{0, 0, 130, 100}, &renewed},
        // Wide, tall and wide again: the scene splits left and right, then
        // top and bottom, then left and right.
        {{0, 0, 130, 30}, &first},  {{0, 0, 40, 100}, &renewed}, {{0, 70, 130, 30}, &renewed},
    };
    // Every kernel: the portable one also takes the portable row kernels.
    for (CellMatcher::Kernel kernel : CellMatcher::runnableKernels()) {
        TemplateSearch search;
        search.kernel = kernel;
        for (size_t i = 0; i < std::size(steps); ++i) {
            const cv::Mat scene = big(steps[i].sceneArea);
            EXPECT_EQ(search.find(scene, *steps[i].templ), referenceArgmax(scene, *steps[i].templ))
                << "step " << i << ", kernel " << int(kernel);
        }
        // A template renewed in place: same buffer, new pixels.
        cv::Mat templ = first.clone();
        EXPECT_EQ(search.find(big, templ), referenceArgmax(big, templ)) << int(kernel);
        renewed.copyTo(templ);
        EXPECT_EQ(search.find(big, templ), referenceArgmax(big, templ)) << int(kernel);
    }
}

TEST(TemplateSearch, RefusesWhatItCannotSearch) {
    TemplateSearch search;
    const cv::Mat scene = texture(50, 60, 67);
    const struct {
        const char* name;
        cv::Mat scene, templ;
    } cases[] = {
        {"template wider than the scene", scene, cv::Mat(10, 61, CV_8UC1, cv::Scalar(1))},
        {"template taller than the scene", scene, cv::Mat(51, 10, CV_8UC1, cv::Scalar(1))},
        {"empty template", scene, cv::Mat()},
        {"colour scene", cv::Mat(50, 60, CV_8UC3, cv::Scalar(1, 2, 3)), scene(cv::Rect(0, 0, 5, 5))},
        {"float template", scene, cv::Mat(5, 5, CV_32F, cv::Scalar(1))},
    };
    for (const auto& c : cases) EXPECT_THROW(search.find(c.scene, c.templ), cv::Exception) << c.name;
}

TEST(PackedCorrelation, EverySumWithinTheBoundForBothSplits) {
    // The sums as the search computes them against the exact ones, over
    // scenes split top and bottom and left and right, templates as tall or as
    // wide as the scene, one row or column; the bound holds, and stays below
    // one half at these sizes, so the rounded sums are the integers.
    const cv::Mat wide = texture(90, 300, 71), tall = texture(300, 90, 72);
    const struct {
        cv::Mat scene, templ;
        bool byRows;
    } cases[] = {
        {wide, cutFrom(wide, {10, 10, 40, 30}), false},
        {tall, cutFrom(tall, {10, 10, 30, 40}), true},
        {wide, cutFrom(wide, {0, 0, 300, 20}), true},
        {tall, cutFrom(tall, {0, 0, 20, 300}), false},
        {wide, wide.clone(), true},
        {wide.row(3), cutFrom(wide, {5, 3, 17, 1}), false},
        {tall.col(3), cutFrom(tall, {3, 5, 1, 17}), true},
        {cv::Mat(64, 100, CV_8UC1, cv::Scalar(255)), cv::Mat(20, 30, CV_8UC1, cv::Scalar(255)), false},
        {texture(300, 420, 79), texture(150, 150, 83), false},
    };
    for (bool avx2 : {false, true}) {
        if (avx2 && !CellMatcher::runs(CellMatcher::Kernel::Avx2)) continue;
        PackedCorrelation correlation;
        for (const auto& c : cases) {
            correlation.prepare(c.scene.size(), c.templ, avx2);
            correlation.correlate(c.scene, avx2);
            EXPECT_EQ(correlation.splitsRows(), c.byRows) << c.scene.size() << " " << c.templ.size();
            const Exact exact = exactScores(c.scene, c.templ);
            double worst = 0;
            for (int y = 0; y < exact.rows; ++y) {
                const double* row = correlation.row(y);
                for (int x = 0; x < exact.cols; ++x)
                    worst = std::max(worst, std::abs(row[x] - double(exact.sums[size_t(y) * exact.cols + x])));
            }
            EXPECT_LE(worst, correlation.errorBound())
                << "scene " << c.scene.size() << ", template " << c.templ.size();
            EXPECT_LT(correlation.errorBound(), 0.5) << c.scene.size();
        }
    }
}

TEST(TemplateSearch, TakesTheExactMaximumWhereOpenCVsFloatOneDiffers) {
    // A repeated texture, whose periodic locations tie exactly, and a
    // low-contrast scene of near ties: OpenCV's rounding orders the ties and
    // near ties its own way, the search gives the exact first maximum.
    const cv::Mat repeated = tiled(noise(3, 4, 0, 256, 7), 60, 80);
    const struct {
        const char* name;
        cv::Mat scene, templ;
        cv::Point opencv, exact;
    } cases[] = {
        {"exact tie", repeated, cutFrom(repeated, {5, 7, 13, 11}), {1, 16}, {1, 1}},
        {"near tie", noise(60, 80, 200, 203, 10), noise(12, 12, 200, 203, 1010), {29, 36}, {20, 40}},
    };
    for (const auto& c : cases) {
        cv::Mat scores;
        cv::matchTemplate(c.scene, c.templ, scores, cv::TM_CCORR_NORMED);
        cv::Point opencv;
        cv::minMaxLoc(scores, nullptr, nullptr, nullptr, &opencv);
        EXPECT_EQ(opencv, c.opencv) << c.name;
        EXPECT_EQ(referenceArgmax(c.scene, c.templ), c.exact) << c.name;
        TemplateSearch search;
        EXPECT_EQ(search.find(c.scene, c.templ), c.exact) << c.name;
    }
}

TEST(TemplateSearchRows, EnergiesMatchDirectSumsInBothForms) {
    // Widths around the vector lengths (4 columns, 16-pixel loads, the
    // four-window steps), windows of one column up to the whole row, scenes
    // viewed inside a larger image.
    const cv::Mat image = noise(9, 80, 0, 256, 89);
    const struct {
        int cols, w;
    } cases[] = {{1, 1}, {3, 2}, {7, 7}, {8, 1}, {9, 4}, {15, 5}, {16, 16}, {17, 3},
                 {33, 12}, {40, 1}, {64, 31}, {77, 40}, {80, 80}};
    for (const auto& c : cases) {
        const cv::Mat scene = image(cv::Rect(80 - c.cols, 1, c.cols, 7));
        std::vector<double> direct(size_t(c.cols), 0.0);
        for (int y = 1; y < scene.rows; ++y)
            for (int x = 0; x < c.cols; ++x) direct[size_t(x)] += scene.at<uint8_t>(y, x) * scene.at<uint8_t>(y, x);
        const int windows = c.cols - c.w + 1;
        std::vector<double> directWindows(size_t(windows), 0.0);
        for (int x = 0; x < windows; ++x)
            for (int k = 0; k < c.w; ++k) directWindows[size_t(x)] += direct[size_t(x + k)];
        for (bool avx2 : {false, true}) {
            if (avx2 && !CellMatcher::runs(CellMatcher::Kernel::Avx2)) continue;
            // Rows 0 and 1 added, then row 0 taken out and rows 2.. added.
            std::vector<double> energy(size_t(c.cols), 0.0), window(size_t(windows), -1.0);
            template_rows::slideColumns(energy.data(), scene.ptr<uint8_t>(0), nullptr, c.cols, avx2);
            template_rows::slideColumns(energy.data(), scene.ptr<uint8_t>(1), nullptr, c.cols, avx2);
            for (int y = 2; y < scene.rows; ++y)
                template_rows::slideColumns(energy.data(), scene.ptr<uint8_t>(y),
                                            y == 2 ? scene.ptr<uint8_t>(0) : nullptr, c.cols, avx2);
            EXPECT_EQ(energy, direct) << c.cols << " columns, avx2 " << avx2;
            template_rows::slideWindows(direct.data(), c.w, windows, window.data(), avx2);
            EXPECT_EQ(window, directWindows) << c.cols << " columns, " << c.w << " wide, avx2 " << avx2;
        }
    }
}

TEST(TemplateSearchRows, ScreeningFlagsEveryBlockThatMayCountInBothForms) {
    // Rows of random sums and energies (zero energies among them) against a
    // scalar decision per location: a block is passed over only when none of
    // its locations may raise the best key or pass the threshold.
    cv::RNG rng(97);
    for (int cols : {5, 16, 31, 48, 100}) {
        std::vector<double> sums(static_cast<size_t>(cols)), energies(sums.size());
        for (int trial = 0; trial < 200; ++trial) {
            for (int x = 0; x < cols; ++x) {
                energies[size_t(x)] = rng.uniform(0, 4) == 0 ? 0.0 : rng.uniform(1.0, 1000.0);
                sums[size_t(x)] = rng.uniform(0.0, 1000.0);
            }
            const double bound = trial % 2 ? 0.0 : 3.0, best = rng.uniform(0.0, 1500.0);
            const double threshold = best * 0.999;
            const auto mayCount = [&](int x) {
                const double e = energies[size_t(x)], s = sums[size_t(x)];
                const double low = std::max(s - bound, 0.0), high = s + bound;
                return e > 0 && (low * low > best * e || high * high >= threshold * e);
            };
            for (bool avx2 : {false, true}) {
                if (avx2 && !CellMatcher::runs(CellMatcher::Kernel::Avx2)) continue;
                int expected = 0;
                for (int from = 0; from < cols; from += template_rows::kBlock) {
                    expected = cols;
                    for (int start = from; start < cols; start += template_rows::kBlock) {
                        bool any = false;
                        for (int x = start; x < std::min(start + template_rows::kBlock, cols); ++x)
                            any = any || mayCount(x);
                        if (any) {
                            expected = start;
                            break;
                        }
                    }
                    EXPECT_EQ(template_rows::nextBlock(sums.data(), energies.data(), from, cols,
                                                       bound, best, threshold, avx2),
                              expected)
                        << cols << " columns, from " << from << ", avx2 " << avx2;
                }
            }
        }
    }
}
