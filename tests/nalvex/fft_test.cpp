// The lane transform against a direct DFT in long double: every radix and
// mixes of them, lengths 1 to 1000, lanes of different data side by side,
// both kernels; the measured error within the plan's bound, and the bound
// itself far below a loose one.

#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include "nalvex/FftLanes.h"
#include "nalvex/FftPlan.h"

namespace {

TEST(FftPlan, SmoothLengths) {
    const struct { int in, out; } cases[] = {{1, 1}, {7, 8}, {11, 12}, {13, 15}, {17, 18},
                                             {449, 450}, {721, 729}, {1025, 1080}};
    for (const auto& c : cases) EXPECT_EQ(FftPlan::smoothLength(c.in), c.out) << c.in;
}

// Lanes of random values, each transformed directly in long double and by
// the plan; the largest error of a lane over its exact transform's 2-norm.
double worstRelativeError(int n, int width, bool avx2, std::mt19937& rng) {
    const FftPlan plan(n);
    std::uniform_real_distribution<double> value(-255, 255);
    cv::Mat planes(4, n * width, CV_64F);  // OpenCV aligns the data to 64 bytes
    double *re = planes.ptr<double>(0), *im = planes.ptr<double>(1);
    for (int i = 0; i < n * width; ++i) re[i] = value(rng), im[i] = value(rng);
    const std::vector<double> inRe(re, re + n * width), inIm(im, im + n * width);
    const bool second = fft_lanes::transform(plan, re, im, planes.ptr<double>(2),
                                             planes.ptr<double>(3), width, avx2);
    const double* outRe = planes.ptr<double>(second ? 2 : 0);
    const double* outIm = planes.ptr<double>(second ? 3 : 1);
    double worst = 0;
    const long double pi = 3.141592653589793238462643383279503L;
    std::vector<long double> cosines(static_cast<size_t>(n)), sines(cosines.size());
    for (int t = 0; t < n; ++t) {
        cosines[size_t(t)] = cosl(-2 * pi * t / n);
        sines[size_t(t)] = sinl(-2 * pi * t / n);
    }
    for (int l = 0; l < width; ++l) {
        long double error = 0, norm = 0;
        for (int k = 0; k < n; ++k) {
            long double sr = 0, si = 0;
            for (int t = 0; t < n; ++t) {
                const size_t a = size_t((long long)t * k % n);
                const long double xr = inRe[size_t(t) * width + l],
                                  xi = inIm[size_t(t) * width + l];
                sr += xr * cosines[a] - xi * sines[a];
                si += xr * sines[a] + xi * cosines[a];
            }
            const long double dr = outRe[size_t(k) * width + l] - sr;
            const long double di = outIm[size_t(k) * width + l] - si;
            error += dr * dr + di * di;
            norm += sr * sr + si * si;
        }
        worst = std::max(worst, double(std::sqrt(error / norm)));
    }
    return worst;
}

TEST(FftLanes, MatchesTheDirectTransformWithinTheBound) {
    std::mt19937 rng(7);
    const int lengths[] = {1,  2,  3,  4,  5,   8,   9,   16,  25,  27,
                           30, 64, 75, 96, 125, 243, 360, 450, 1000};
    for (bool avx2 : {false, true}) {
        if (avx2 && !fft_lanes::hasAvx2()) continue;
        for (int n : lengths)
            for (int width : {4, 12}) {
                const double measured = worstRelativeError(n, width, avx2, rng);
                const double bound = FftPlan(n).relativeError;
                EXPECT_LE(measured, bound) << "n " << n << " width " << width << " avx2 " << avx2;
                // A plan's bound stays within a few dozen units of roundoff
                // per stage.
                EXPECT_LE(bound, 40 * 0x1p-53 * double(FftPlan(n).stages.size()) + 1e-300)
                    << "n " << n;
            }
    }
}

}  // namespace
