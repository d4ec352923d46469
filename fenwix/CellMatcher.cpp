#include "fenwix/CellMatcher.h"

#include <algorithm>

#include "fenwix/CellCorrelation.h"

namespace {

// Candidates are first ranked by the single-precision key c^2 / e. From the
// exact integers c and e it carries at most 5 roundings of 2^-24 each, so the
// exact best location's key lies within a factor 1 - 10 * 2^-24 of the
// largest key. Every location whose key reaches the largest key times
// 1 - 2^-19 is then compared exactly, in row-major order.
constexpr float kCandidateFactor = 1.0f - 1.0f / float(1 << 19);

// Whether the score c1 / sqrt(e1) beats c2 / sqrt(e2): c1^2 e2 > c2^2 e1 in
// 128 bits (sums below 2^31 and energies below 2^32 give products below 2^94).
bool beats(uint32_t c1, uint32_t e1, uint32_t c2, uint32_t e2) {
    using U128 = unsigned __int128;
    return U128(uint64_t(c1) * c1) * e2 > U128(uint64_t(c2) * c2) * e1;
}

}  // namespace

bool CellMatcher::runs(Kernel kernel) {
    switch (kernel) {
#ifdef CELL_MATCHER_HAS_AVX2
    case Kernel::Avx2:
        return __builtin_cpu_supports("avx2");
    case Kernel::Avx512Vnni:
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512f") &&
               __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vnni");
#endif
    case Kernel::Portable:
        return true;
    default:
        return false;
    }
}

CellMatcher::Kernel CellMatcher::fastestKernel() {
    static const Kernel fastest = runs(Kernel::Avx512Vnni) ? Kernel::Avx512Vnni
                                  : runs(Kernel::Avx2)     ? Kernel::Avx2
                                                           : Kernel::Portable;
    return fastest;
}

std::vector<CellMatcher::Kernel> CellMatcher::runnableKernels() {
    std::vector<Kernel> all;
    for (Kernel kernel : {Kernel::Portable, Kernel::Avx2, Kernel::Avx512Vnni})
        if (runs(kernel)) all.push_back(kernel);
    return all;
}

CellMatcher::CellMatcher(Kernel kernel) : kernel(kernel) { CV_Assert(runs(kernel)); }

void CellMatcher::setFrame(const cv::Mat& gray, const cv::Rect& area) {
    CV_Assert(gray.type() == CV_8UC1);
    frame = gray;
    region = area & cv::Rect(0, 0, gray.cols, gray.rows);
    // Sums modulo 2^32: a window's energy, below 2^31 for the templates
    // accepted, comes out exact from the four corners.
    const int step = region.width + 1;
    squares.assign(size_t(step) * (region.height + 1), 0);
    for (int y = 0; y < region.height; ++y) {
        const uint8_t* row = gray.ptr<uint8_t>(region.y + y) + region.x;
        const uint32_t* above = squares.data() + size_t(y) * step;
        uint32_t* sums = squares.data() + size_t(y + 1) * step;
        uint32_t running = 0;
        for (int x = 0; x < region.width; ++x) {
            running += uint32_t(row[x]) * row[x];
            sums[x + 1] = above[x + 1] + running;
        }
    }
}

cv::Point CellMatcher::match(const cv::Rect& window, const cv::Mat& templ) {
    CV_Assert(templ.type() == CV_8UC1 && !templ.empty() &&
              templ.total() <= size_t(maxTemplatePixels));
    CV_Assert((window & region) == window && window.width >= templ.cols &&
              window.height >= templ.rows);
    const CorrelationInput in{frame.ptr<uint8_t>(window.y) + window.x,
                              frame.step[0],
                              window.width,
                              window.height,
                              templ.ptr<uint8_t>(),
                              templ.step[0],
                              templ.cols,
                              templ.rows};
    const int cols = in.resultCols(), rows = in.resultRows();
    const int step = (cols + 63) / 64 * 64;
    correlation.resize(size_t(step) * rows);
    switch (kernel) {
#ifdef CELL_MATCHER_HAS_AVX2
    case Kernel::Avx512Vnni:
        correlateVnni(in, correlation.data(), step, byteWindow, templateQuads);
        break;
    case Kernel::Avx2:
        correlateAvx2(in, correlation.data(), step, wideWindow, templatePairs);
        break;
#endif
    default:
        correlatePortable(in, correlation.data(), step);
    }

    // Window energies from the integral of squares; zero energy means an
    // all-black window, whose sums are 0 as well: its score is 0.
    const int squaresStep = region.width + 1;
    const uint32_t* top = squares.data() + size_t(window.y - region.y) * squaresStep +
                          (window.x - region.x);
    const size_t down = size_t(templ.rows) * squaresStep;
    keys.resize(size_t(cols) * rows);
    float best = 0;
    for (int y = 0; y < rows; ++y) {
        const uint32_t* a = top + size_t(y) * squaresStep;
        const int32_t* sums = correlation.data() + size_t(y) * step;
        float* key = keys.data() + size_t(y) * cols;
#ifdef CELL_MATCHER_HAS_AVX2
        if (kernel != Kernel::Portable)
            best = rowKeysAvx2(sums, a, a + down, templ.cols, cols, key, best);
        else
#endif
            best = rowKeysPortable(sums, a, a + down, templ.cols, cols, key, best);
    }
    // Every sum is 0 (a black template or window): all scores are 0.
    if (best == 0) return cv::Point(0, 0);

    const float threshold = best * kCandidateFactor;
    const int count = cols * rows;
    const auto next = [&](int from) {
#ifdef CELL_MATCHER_HAS_AVX2
        if (kernel != Kernel::Portable) return nextCandidateAvx2(keys.data(), from, count, threshold);
#endif
        return nextCandidatePortable(keys.data(), from, count, threshold);
    };
    cv::Point location(-1, -1);
    uint32_t bestSum = 0, bestEnergy = 1;
    for (int i = next(0); i < count; i = next(i + 1)) {
        const int y = i / cols, x = i % cols;
        const uint32_t* a = top + size_t(y) * squaresStep + x;
        const uint32_t energy =
            std::max(a[down + templ.cols] - a[down] - a[templ.cols] + a[0], 1u);
        const uint32_t sum = uint32_t(correlation[size_t(y) * step + x]);
        if (location.x < 0 || beats(sum, energy, bestSum, bestEnergy)) {
            location = cv::Point(x, y);
            bestSum = sum;
            bestEnergy = energy;
        }
    }
    return location;
}

cv::Point matchCellExact(const cv::Mat& window, const cv::Mat& templ, CellMatcher::Kernel kernel) {
    CellMatcher matcher(kernel);
    matcher.setFrame(window, cv::Rect(0, 0, window.cols, window.rows));
    return matcher.match(cv::Rect(0, 0, window.cols, window.rows), templ);
}
