// The exact cell matcher against a brute-force reference (direct sums in 64
// bits, scores compared as exact fractions), for every kernel this processor
// runs, on random and adversarial windows: exact ties, flat, black and
// saturated windows, the smallest and largest cell sizes, and a saturated
// template of the largest size; which kernels run and which one a matcher uses.

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include "fenwix/CellMatcher.h"

namespace {

// First location, in row-major order, of the highest c / sqrt(e) (0 where
// the window or the template has no energy).
cv::Point referenceArgmax(const cv::Mat& window, const cv::Mat& templ) {
    using I128 = __int128;
    cv::Point best(0, 0);
    int64_t bestSum = 0, bestEnergy = 1;
    for (int y = 0; y + templ.rows <= window.rows; ++y)
        for (int x = 0; x + templ.cols <= window.cols; ++x) {
            int64_t sum = 0, energy = 0;
            for (int r = 0; r < templ.rows; ++r)
                for (int c = 0; c < templ.cols; ++c) {
                    const int64_t w = window.at<uint8_t>(y + r, x + c);
                    sum += w * templ.at<uint8_t>(r, c);
                    energy += w * w;
                }
            if (energy == 0) continue;  // score 0, never above the first location's
            if (I128(sum) * sum * bestEnergy > I128(bestSum) * bestSum * energy) {
                best = cv::Point(x, y);
                bestSum = sum;
                bestEnergy = energy;
            }
        }
    return best;
}

cv::Mat noise(int rows, int cols, int low, int high, uint64_t seed) {
    cv::Mat m(rows, cols, CV_8UC1);
    cv::RNG rng(seed);
    rng.fill(m, cv::RNG::UNIFORM, low, high);
    return m;
}

// The pattern `tile` repeated over rows x cols: equal scores at every period.
cv::Mat tiled(const cv::Mat& tile, int rows, int cols) {
    cv::Mat m(rows, cols, CV_8UC1);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x) m.at<uint8_t>(y, x) = tile.at<uint8_t>(y % tile.rows, x % tile.cols);
    return m;
}

struct Case {
    const char* name;
    std::function<cv::Mat(int size, int margin)> window;
    std::function<cv::Mat(const cv::Mat& window, int size)> templ;
};

// The template at `at` in the window, or as near as the window allows.
cv::Mat cutFrom(const cv::Mat& window, int size, cv::Point at) {
    at = cv::Point(std::min(at.x, window.cols - size), std::min(at.y, window.rows - size));
    return window(cv::Rect(at, cv::Size(size, size))).clone();
}

}  // namespace

TEST(CellMatcher, AgreesWithTheReferenceOnEveryKindOfWindow) {
    const cv::Mat flat(1, 1, CV_8UC1, cv::Scalar(100));
    const Case cases[] = {
        {"random, template from the window",
         [](int s, int m) { return noise(s + 2 * m, s + 2 * m, 0, 256, 7 + s); },
         [](const cv::Mat& w, int s) { return cutFrom(w, s, cv::Point(w.cols / 3, w.rows / 2)); }},
        {"random, unrelated template",
         [](int s, int m) { return noise(s + 2 * m, s + 2 * m, 0, 256, 11 + s); },
         [](const cv::Mat&, int s) { return noise(s, s, 0, 256, 13 + s); }},
        {"low contrast: near ties everywhere",
         [](int s, int m) { return noise(s + 2 * m, s + 2 * m, 200, 203, 17 + s); },
         [](const cv::Mat&, int s) { return noise(s, s, 200, 203, 19 + s); }},
        {"repeated texture: exact ties",
         [](int s, int m) { return tiled(noise(3, 4, 0, 256, 23), s + 2 * m, s + 2 * m); },
         [](const cv::Mat& w, int s) { return cutFrom(w, s, cv::Point(5, 7)); }},
        {"flat window",
         [](int s, int m) { return cv::Mat(s + 2 * m, s + 2 * m, CV_8UC1, cv::Scalar(100)); },
         [](const cv::Mat&, int s) { return noise(s, s, 0, 256, 29); }},
        {"black window",
         [](int s, int m) { return cv::Mat(s + 2 * m, s + 2 * m, CV_8UC1, cv::Scalar(0)); },
         [](const cv::Mat&, int s) { return noise(s, s, 0, 256, 31); }},
        {"saturated window and template",
         [](int s, int m) { return cv::Mat(s + 2 * m, s + 2 * m, CV_8UC1, cv::Scalar(255)); },
         [](const cv::Mat&, int s) { return cv::Mat(s, s, CV_8UC1, cv::Scalar(255)); }},
        {"black template",
         [](int s, int m) { return noise(s + 2 * m, s + 2 * m, 0, 256, 37); },
         [](const cv::Mat&, int s) { return cv::Mat(s, s, CV_8UC1, cv::Scalar(0)); }},
        {"black upper half, saturated specks",
         [](int s, int m) {
             cv::Mat w = noise(s + 2 * m, s + 2 * m, 0, 256, 41);
             w.rowRange(0, w.rows / 2).setTo(0);
             w.at<uint8_t>(3, 3) = w.at<uint8_t>(w.rows - 1, w.cols - 1) = 255;
             return w;
         },
         [](const cv::Mat&, int s) { return noise(s, s, 0, 256, 43); }},
    };
    // Cell sides from the smallest to the largest the grid lays, odd and even
    // template widths, and search margins giving one to five 16-column blocks
    // and one or two 64-column groups (0: a single location).
    const int sizes[] = {7, 10, 16, 18, 20, 1, 3};
    const int margins[] = {20, 0, 7, 25, 40};
    for (const Case& c : cases)
        for (int size : sizes)
            for (int margin : margins) {
                const cv::Mat window = c.window(size, margin);
                const cv::Mat templ = c.templ(window, size);
                const cv::Point expected = referenceArgmax(window, templ);
                for (CellMatcher::Kernel kernel : CellMatcher::runnableKernels())
                    EXPECT_EQ(matchCellExact(window, templ, kernel), expected)
                        << c.name << ", size " << size << ", margin " << margin << ", kernel "
                        << int(kernel);
            }
}

TEST(CellMatcher, DegenerateWindowsGiveTheFirstLocationAsOpenCVDoes) {
    // OpenCV 4.6 scores a zero-energy window or template 0 and a flat window
    // the same at every location; its maximum search then takes (0, 0).
    const cv::Mat templ = noise(10, 10, 0, 256, 3);
    const struct {
        const char* name;
        cv::Mat window, templ;
    } cases[] = {
        {"black window", cv::Mat(50, 50, CV_8UC1, cv::Scalar(0)), templ},
        {"flat window", cv::Mat(50, 50, CV_8UC1, cv::Scalar(100)), templ},
        {"saturated window", cv::Mat(50, 50, CV_8UC1, cv::Scalar(255)), templ},
        {"black template", noise(50, 50, 0, 256, 5), cv::Mat(10, 10, CV_8UC1, cv::Scalar(0))},
    };
    for (const auto& c : cases)
        for (CellMatcher::Kernel kernel : CellMatcher::runnableKernels())
            EXPECT_EQ(matchCellExact(c.window, c.templ, kernel), cv::Point(0, 0)) << c.name;
}

TEST(CellMatcher, MatchesWindowsOfOneFrameThroughItsRegion) {
    // Windows as views into a frame, with the energies of one integral over a
    // region of it: the same locations as each window matched on its own.
    const cv::Mat frame = noise(240, 320, 0, 256, 47);
    const cv::Rect region(30, 20, 200, 150);
    for (CellMatcher::Kernel kernel : CellMatcher::runnableKernels()) {
        CellMatcher matcher(kernel);
        matcher.setFrame(frame, region);
        for (int i = 0; i < 20; ++i) {
            const int size = 7 + i % 14;
            const cv::Rect window(region.x + 3 * i, region.y + 2 * i, size + 40, size + 40);
            const cv::Mat templ = frame(cv::Rect(window.x + 20 + i % 5 - 2, window.y + 18, size, size));
            EXPECT_EQ(matcher.match(window, templ), referenceArgmax(frame(window), templ))
                << "window " << i;
        }
    }
}

TEST(CellMatcher, RefusesWhatItCannotMatch) {
    const cv::Mat frame = noise(100, 100, 0, 256, 53);
    CellMatcher matcher;
    matcher.setFrame(frame, cv::Rect(10, 10, 60, 60));
    const cv::Mat templ = frame(cv::Rect(0, 0, 10, 10));
    const cv::Mat big(182, 182, CV_8UC1, cv::Scalar(1));
    const struct {
        const char* name;
        std::function<void()> call;
    } cases[] = {
        {"window outside the region", [&] { matcher.match(cv::Rect(5, 10, 50, 50), templ); }},
        {"window smaller than the template", [&] { matcher.match(cv::Rect(10, 10, 9, 50), templ); }},
        {"colour template", [&] { matcher.match(cv::Rect(10, 10, 50, 50), cv::Mat(10, 10, CV_8UC3)); }},
        {"template over the size limit", [&] { matchCellExact(cv::Mat(200, 200, CV_8UC1), big); }},
        {"colour frame", [&] { matcher.setFrame(cv::Mat(50, 50, CV_8UC3), cv::Rect(0, 0, 50, 50)); }},
    };
    for (const auto& c : cases) EXPECT_THROW(c.call(), cv::Exception) << c.name;
}

namespace {

// The flags of the first processor in /proc/cpuinfo; empty when there is none.
std::set<std::string> cpuFlags() {
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("flags", 0) == 0) {
            std::istringstream words(line.substr(line.find(':') + 1));
            return std::set<std::string>(std::istream_iterator<std::string>(words),
                                         std::istream_iterator<std::string>());
        }
    return {};
}

}  // namespace

TEST(CellMatcher, RunsAndPrefersTheKernelsThisProcessorHas) {
    const std::set<std::string> flags = cpuFlags();
    if (flags.empty()) GTEST_SKIP() << "no /proc/cpuinfo";
    const bool avx2 = flags.count("avx2") > 0;
    const bool vnni = avx2 && flags.count("avx512f") && flags.count("avx512bw") &&
                      flags.count("avx512_vnni");
    EXPECT_TRUE(CellMatcher::runs(CellMatcher::Kernel::Portable));
    EXPECT_EQ(CellMatcher::runs(CellMatcher::Kernel::Avx2), avx2);
    EXPECT_EQ(CellMatcher::runs(CellMatcher::Kernel::Avx512Vnni), vnni);
    const CellMatcher::Kernel fastest = vnni   ? CellMatcher::Kernel::Avx512Vnni
                                        : avx2 ? CellMatcher::Kernel::Avx2
                                               : CellMatcher::Kernel::Portable;
    EXPECT_EQ(CellMatcher::fastestKernel(), fastest);
    EXPECT_EQ(CellMatcher().kernel, fastest);
}

TEST(CellMatcher, MatchRunsTheKernelItWasGiven) {
    // Every kernel gives the same sums; only its own scratch shows which ran.
    const cv::Mat window = noise(50, 50, 0, 256, 59);
    const cv::Mat templ = cutFrom(window, 10, cv::Point(20, 20));
    for (CellMatcher::Kernel kernel : CellMatcher::runnableKernels()) {
        CellMatcher matcher(kernel);
        matcher.setFrame(window, cv::Rect(0, 0, 50, 50));
        EXPECT_EQ(matcher.match(cv::Rect(0, 0, 50, 50), templ), cv::Point(20, 20));
        EXPECT_EQ(!matcher.wideWindow.empty(), kernel == CellMatcher::Kernel::Avx2)
            << "kernel " << int(kernel);
        EXPECT_EQ(!matcher.byteWindow.empty(), kernel == CellMatcher::Kernel::Avx512Vnni)
            << "kernel " << int(kernel);
    }
}

TEST(CellMatcher, SaturatedTemplateOfTheLargestSizeIsExact) {
    // maxTemplatePixels saturated pixels, as near a square as its divisors
    // allow, over a saturated window whose first row and column are black:
    // the fully saturated locations score exactly 1, with sums and energies
    // at the top of the 32-bit range. Eleven result columns take the
    // vectorised score path as well as its tail.
    const int pixels = CellMatcher::maxTemplatePixels;
    int rows = 1;
    for (int d = 1; d * d <= pixels; ++d)
        if (pixels % d == 0) rows = d;
    const cv::Mat templ(rows, pixels / rows, CV_8UC1, cv::Scalar(255));
    cv::Mat window(templ.rows + 2, templ.cols + 10, CV_8UC1, cv::Scalar(255));
    window.row(0).setTo(0);
    window.col(0).setTo(0);
    ASSERT_EQ(referenceArgmax(window, templ), cv::Point(1, 1));
    for (CellMatcher::Kernel kernel : CellMatcher::runnableKernels())
        EXPECT_EQ(matchCellExact(window, templ, kernel), cv::Point(1, 1)) << "kernel " << int(kernel);
}

TEST(CellMatcher, ReadsNothingPastTheWindow) {
    // Each window sits in a buffer of exactly its size, so that a sanitizer
    // sees any read past its last row (OpenCV's own allocations may leave
    // unwatched room after it). Widths cover partial and whole 64-byte
    // chunks of one and two groups.
    const cv::Mat templ = noise(10, 10, 0, 256, 61);
    for (int cols = templ.cols; cols <= 140; ++cols) {
        const cv::Mat source = noise(13, cols, 0, 256, 67 + cols);
        std::vector<uint8_t> exact(source.datastart, source.dataend);
        const cv::Mat window(source.rows, source.cols, CV_8UC1, exact.data());
        const cv::Point expected = referenceArgmax(window, templ);
        for (CellMatcher::Kernel kernel : CellMatcher::runnableKernels())
            EXPECT_EQ(matchCellExact(window, templ, kernel), expected)
                << "width " << cols << ", kernel " << int(kernel);
    }
}
