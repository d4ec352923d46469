#include "nalvex/TemplateSearch.h"

#include <algorithm>
#include <cmath>

#include "fenwix/CellCorrelation.h"
#include "nalvex/TemplateSearchRows.h"

namespace {

// Keys within this factor of the best low key go to the exact comparison;
// the keys themselves carry a relative error of a few units of 2^-53.
constexpr double kKeepFactor = 1.0 - 0x1p-40;
// Candidates in one result row closer than this many columns share one run
// of the correlation kernel.
constexpr int kRunGap = 64;
// The candidate list is thinned against the best key so far when it passes
// this length, then again when it doubles.
constexpr size_t kFirstThinning = 4096;

// Added and taken away again, rounds a double below 2^51 to an integer.
constexpr double kRounder = 0x1.8p52;

// Rounds n values below 2^51 to the nearest integers.
void roundRow(double* __restrict v, int n) {
    for (int i = 0; i < n; ++i) v[i] = (v[i] + kRounder) - kRounder;
}

// Whether the score c1 / sqrt(e1) beats c2 / sqrt(e2): c1^2 e2 > c2^2 e1 in
// 128 bits (sums and energies below 2^41 give products below 2^123).
bool beats(uint64_t c1, uint64_t e1, uint64_t c2, uint64_t e2) {
    using U128 = unsigned __int128;
    return U128(c1) * c1 * e2 > U128(c2) * c2 * e1;
}

}  // namespace

cv::Point TemplateSearch::find(const cv::Mat& scene, const cv::Mat& templ) {
    CV_Assert(scene.type() == CV_8UC1 && templ.type() == CV_8UC1 && !templ.empty());
    CV_Assert(templ.cols <= scene.cols && templ.rows <= scene.rows);
    CV_Assert(CellMatcher::runs(kernel));
    exactChecks = 0;
    errorBound = 0;
    candidates.clear();
    // A black template scores 0 everywhere.
    if (cv::countNonZero(templ) == 0) return cv::Point(0, 0);

    correlation.prepare(scene.size(), templ, avx2());
    correlation.correlate(scene, avx2());
    errorBound = std::max(correlation.errorBound(), leastBound);
    const bool rounded = errorBound < 0.5;
    keepCandidates(scene, templ.size(), rounded ? 0.0 : errorBound);

    cv::Point location(0, 0);
    uint64_t bestSum = 0, bestEnergy = 1;
    for (size_t i = 0; i < candidates.size();) {
        // A run of candidates of one row, near enough to share a kernel pass.
        size_t end = i + 1;
        while (end < candidates.size() && candidates[end].y == candidates[i].y &&
               candidates[end].x - candidates[end - 1].x < kRunGap)
            ++end;
        const Candidate& first = candidates[i];
        runSums.assign(size_t(candidates[end - 1].x - first.x + 1), 0);
        if (!rounded) {
            exactSums(scene, templ, first.x, first.y, runSums);
            exactChecks += int(end - i);
        }
        for (; i < end; ++i) {
            const Candidate& c = candidates[i];
            const uint64_t sum =
                rounded ? uint64_t(std::llround(c.sum)) : uint64_t(runSums[size_t(c.x - first.x)]);
            // A score of 0 never beats the first location's.
            if (sum == 0) continue;
            if (bestSum == 0 || beats(sum, c.energy, bestSum, bestEnergy)) {
                location = cv::Point(c.x, c.y);
                bestSum = sum;
                bestEnergy = c.energy;
            }
        }
    }
    return location;
}

void TemplateSearch::keepCandidates(const cv::Mat& scene, cv::Size templSize, double bound) {
    // Energies are sums of squares below 2^53 (a scene of fewer than 2^37
    // pixels), exact in double. A block of locations none of which can raise
    // the best low key or pass the threshold is passed over after one
    // vectorised screening; the others are decided one location at a time.
    const int w = templSize.width, h = templSize.height;
    const int cols = scene.cols - w + 1, rows = scene.rows - h + 1;
    const bool rounded = bound == 0;
    columnEnergy.assign(size_t(scene.cols), 0.0);
    windowEnergy.resize(size_t(cols));
    for (int y = 0; y < h; ++y)
        template_rows::slideColumns(columnEnergy.data(), scene.ptr<uint8_t>(y), nullptr, scene.cols,
                                    avx2());

    double best = 0;  // the highest low key so far
    double threshold = 0;
    size_t thinning = kFirstThinning;
    const auto thin = [&](double threshold) {
        candidates.erase(std::remove_if(candidates.begin(), candidates.end(),
                                        [&](const Candidate& c) {
                                            const double high = c.sum + bound;
                                            return high * high / double(c.energy) < threshold;
                                        }),
                         candidates.end());
    };
    for (int y = 0; y < rows; ++y) {
        if (y > 0)
            template_rows::slideColumns(columnEnergy.data(), scene.ptr<uint8_t>(y + h - 1),
                                        scene.ptr<uint8_t>(y - 1), scene.cols, avx2());
        template_rows::slideWindows(columnEnergy.data(), w, cols, windowEnergy.data(), avx2());
        double* s = correlation.row(y);
        if (rounded) roundRow(s, cols);
        const double* e = windowEnergy.data();
        constexpr int kBlock = template_rows::kBlock;
        for (int from = template_rows::nextBlock(s, e, 0, cols, bound, best, threshold, avx2());
             from < cols; from = template_rows::nextBlock(s, e, from + kBlock, cols, bound, best,
                                                          threshold, avx2())) {
            const int to = std::min(from + kBlock, cols);
            for (int x = from; x < to; ++x) {
                if (e[x] == 0) continue;
                const double low = std::max(s[x] - bound, 0.0), high = s[x] + bound;
                const double lowKey = low * low / e[x];
                if (lowKey > best) {
                    best = lowKey;
                    threshold = best * kKeepFactor;
                }
                if (high * high / e[x] >= threshold)
                    candidates.push_back({x, y, s[x], uint64_t(e[x])});
            }
        }
        if (candidates.size() > thinning) {
            thin(threshold);
            thinning = std::max(thinning, 2 * candidates.size());
        }
    }
    thin(threshold);
}

void TemplateSearch::exactSums(const cv::Mat& scene, const cv::Mat& templ, int x, int y,
                               std::vector<int64_t>& out) {
    // The kernels keep their sums in 32 bits: a larger template is taken in
    // tiles of at most CellMatcher::maxTemplatePixels.
    const int tileCols = std::min(templ.cols, CellMatcher::maxTemplatePixels);
    const int tileRows = std::max(1, CellMatcher::maxTemplatePixels / tileCols);
    const int count = int(out.size());
    const int step = (count + 63) / 64 * 64;
    kernelSums.resize(size_t(step));
    for (int r = 0; r < templ.rows; r += tileRows)
        for (int c = 0; c < templ.cols; c += tileCols) {
            const int tr = std::min(tileRows, templ.rows - r),
                      tc = std::min(tileCols, templ.cols - c);
            const CorrelationInput in{scene.ptr<uint8_t>(y + r) + x + c, scene.step[0],
                                      count - 1 + tc, tr, templ.ptr<uint8_t>(r) + c, templ.step[0],
                                      tc, tr};
            switch (kernel) {
#ifdef CELL_MATCHER_HAS_AVX2
            case CellMatcher::Kernel::Avx512Vnni:
                correlateVnni(in, kernelSums.data(), step, byteWindow, templateQuads);
                break;
            case CellMatcher::Kernel::Avx2:
                correlateAvx2(in, kernelSums.data(), step, wideWindow, templatePairs);
                break;
#endif
            default:
                correlatePortable(in, kernelSums.data(), step);
            }
            for (int i = 0; i < count; ++i) out[size_t(i)] += kernelSums[size_t(i)];
        }
}
