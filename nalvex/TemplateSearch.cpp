#include "nalvex/TemplateSearch.h"

#include <algorithm>
#include <cmath>

#include "fenwix/CellCorrelation.h"
#include "nalvex/TemplateSearchRows.h"

namespace {

constexpr double kUnit = 0x1p-53;  // unit roundoff of double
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

double gamma(int k) { return k * kUnit / (1 - k * kUnit); }

// The relative normwise error of a DFT of length `length` as OpenCV computes
// it. OpenCV builds its table of twiddle factors by a recurrence, whose error
// grows with the length: we take 4 * length units (an impulse's transform
// shows at most 0.2 * length units for lengths up to 7680, a test checks it).
// OpenCV's transform is mixed-radix (2, 3, 4, 5 and odd factors), real input
// adds a packing stage: we count ceil(log2 length) + 2 stages and take each
// butterfly's rounding as gamma(16) against radix 2's gamma(4).
double transformError(int length) {
    if (length <= 1) return 0;
    const double twiddle = 4.0 * length * kUnit;
    const double stage = twiddle + gamma(16) * (std::sqrt(2.0) + twiddle);
    const double stages = std::ceil(std::log2(double(length))) + 2;
    return stages * stage / (1 - stages * stage);
}

// The row count to hand cv::dft as nonzeroRows: OpenCV refuses it for a
// matrix of one column, which it transforms whole.
int nonzeroRows(cv::Size transform, int rows) { return transform.width > 1 ? rows : 0; }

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

double TemplateSearch::correlationErrorBound(cv::Size transform, double t1, double t2, double x1,
                                             double x2) {
    // Rows, then columns, then the inverse's scaling by 1 / n.
    const double eps =
        (1 + transformError(transform.width)) * (1 + transformError(transform.height)) *
            (1 + kUnit) - 1;
    const double root = std::sqrt(double(transform.width) * transform.height);
    // The spectra X = F x, T = F t (unnormalised: ||F x||_2 = sqrt(n) ||x||_2,
    // and no coefficient exceeds the 1-norm): the errors of the computed ones
    // and bounds on the computed ones.
    const double sceneError = eps * root * x2, templError = eps * root * t2;
    const double sceneMax = x1 + sceneError, templMax = t1 + templError;
    const double sceneL2 = (1 + eps) * root * x2;
    // The product conj(T) X, each complex multiplication within sqrt(2)
    // gamma(2) of its own value: the 2-norm of the whole error.
    const double productError = templError * sceneMax + t1 * sceneError +
                                std::sqrt(2.0) * gamma(2) * templMax * sceneL2;
    // The scaled inverse transform maps 2-norms by 1 / sqrt(n): the exact sums
    // have a 2-norm of at most ||t||_1 ||x||_2, the max-norm of the error is
    // at most its 2-norm. The last factor covers this computation's rounding.
    const double carried = productError / root;
    return (eps * (t1 * x2 + carried) + carried) * (1 + 1e-9);
}

cv::Point TemplateSearch::find(const cv::Mat& scene, const cv::Mat& templ) {
    CV_Assert(scene.type() == CV_8UC1 && templ.type() == CV_8UC1 && !templ.empty());
    CV_Assert(templ.cols <= scene.cols && templ.rows <= scene.rows);
    CV_Assert(CellMatcher::runs(kernel));
    const cv::Size transform(cv::getOptimalDFTSize(scene.cols), cv::getOptimalDFTSize(scene.rows));
    prepareTemplate(templ, transform);
    exactChecks = 0;
    errorBound = 0;
    candidates.clear();
    // A black template scores 0 everywhere.
    if (templSum == 0) return cv::Point(0, 0);

    correlate(scene, transform, scene.rows - templ.rows + 1);
    errorBound = correlationErrorBound(transform, templSum, templNorm, sceneSum, sceneNorm);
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

void TemplateSearch::prepareTemplate(const cv::Mat& templ, cv::Size transform) {
    const bool same = held.size() == templ.size() && !templSpectrum.empty() &&
                      cv::Size(padded.cols, padded.rows) == transform &&
                      cv::norm(held, templ, cv::NORM_INF) == 0;
    if (same) return;
    held = templ.clone();
    uint64_t sum = 0, energy = 0;
    for (int y = 0; y < templ.rows; ++y) {
        const uint8_t* row = templ.ptr<uint8_t>(y);
        for (int x = 0; x < templ.cols; ++x) {
            sum += row[x];
            energy += uint32_t(row[x]) * row[x];
        }
    }
    templSum = double(sum);
    templNorm = std::sqrt(double(energy));
    cv::Mat spread = cv::Mat::zeros(transform, CV_64F);
    templ.convertTo(spread(cv::Rect(0, 0, templ.cols, templ.rows)), CV_64F);
    cv::dft(spread, templSpectrum, 0, nonzeroRows(transform, templ.rows));
    // The scene's padding is laid out afresh for the new transform size.
    if (cv::Size(padded.cols, padded.rows) != transform) padded.release();
}

void TemplateSearch::correlate(const cv::Mat& scene, cv::Size transform, int resultRows) {
    // The padding stays zero from one search to the next while the scene's
    // and the transform's sizes stay the same.
    if (padded.empty() || cv::Size(padded.cols, padded.rows) != transform ||
        paddedScene != scene.size()) {
        padded = cv::Mat::zeros(transform, CV_64F);
        paddedScene = scene.size();
    }
    uint64_t sum = 0, squares = 0;
    template_rows::convertScene(scene, padded, sum, squares, avx2());
    sceneSum = double(sum);
    sceneNorm = std::sqrt(double(squares));
    cv::dft(padded, spectrum, 0, nonzeroRows(transform, scene.rows));
    cv::mulSpectrums(spectrum, templSpectrum, spectrum, 0, true);
    cv::dft(spectrum, sums, cv::DFT_INVERSE | cv::DFT_SCALE | cv::DFT_REAL_OUTPUT,
            nonzeroRows(transform, resultRows));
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
        double* s = sums.ptr<double>(y);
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
            const int tr = std::min(tileRows, templ.rows - r), tc = std::min(tileCols, templ.cols - c);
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
