#include "features/SurfHessian.h"

#include "features/SurfBoxFilter.h"

#include <opencv2/core/utility.hpp>

#include <algorithm>
#include <mutex>

namespace surf_detail {
namespace {

// The second-derivative filters on their 9x9 base window, in evaluation
// order: x0, y0, x1, y1 (half-open, relative to the window) and weight.
const int kDxx[3][5] = {{0, 2, 3, 7, 1}, {3, 2, 6, 7, -2}, {6, 2, 9, 7, 1}};
const int kDyy[3][5] = {{2, 0, 7, 3, 1}, {2, 3, 7, 6, -2}, {2, 6, 7, 9, 1}};
const int kDxy[4][5] = {{1, 1, 4, 4, 1}, {5, 1, 8, 4, -1}, {1, 5, 4, 8, -1}, {5, 5, 8, 8, 1}};

// Weight of Dxy in the determinant: 0.9 squared.
const float kDxyWeight = 0.81f;

struct HessianFilters {
    WeightedBox xx[3], yy[3], xy[4];
};

template <int N>
void scaleBoxes(const int (&base)[N][5], int size, size_t stride, WeightedBox (&out)[N])
{
    const float r = float(size) / 9.0f;
    for (int k = 0; k < N; ++k)
        out[k] = makeBox(cvRound(r * base[k][0]), cvRound(r * base[k][1]),
                         cvRound(r * base[k][2]), cvRound(r * base[k][3]),
                         float(base[k][4]), stride);
}

inline float hessianDet(const int* p, const HessianFilters& f)
{
    const float dxx = evalBoxes<3>(p, f.xx);
    const float dyy = evalBoxes<3>(p, f.yy);
    const float dxy = evalBoxes<4>(p, f.xy);
    return dxx * dyy - (kDxyWeight * dxy) * dxy;
}

// One scale of the scale space: filter size, sampling step and the grid of
// Hessian entries. Entry (I, J) filters the size x size window whose top-left
// pixel is (step*(J - margin), step*(I - margin)); only entries whose window
// lies inside the image ("valid") are ever evaluated or read.
struct Layer {
    int size = 0, step = 1, margin = 0;
    int rows = 0, cols = 0;           // grid dimensions
    int validRows = 0, validCols = 0; // valid entries start at (margin, margin)
    HessianFilters filters;
    cv::Mat det; // filled for the detection layers only

    Layer(int size_, int step_, const cv::Mat& sum) : size(size_), step(step_)
    {
        const int imageRows = sum.rows - 1, imageCols = sum.cols - 1;
        margin = (size / 2) / step;
        rows = imageRows / step;
        cols = imageCols / step;
        if (size <= imageRows && size <= imageCols) {
            validRows = 1 + (imageRows - size) / step;
            validCols = 1 + (imageCols - size) / step;
        }
        const size_t stride = sum.step1();
        scaleBoxes(kDxx, size, stride, filters.xx);
        scaleBoxes(kDyy, size, stride, filters.yy);
        scaleBoxes(kDxy, size, stride, filters.xy);
    }

    const int* window(const cv::Mat& integral, int I, int J) const
    {
        return integral.ptr<int>(step * (I - margin)) + step * (J - margin);
    }

    float detAt(const cv::Mat& sum, int I, int J) const
    {
        return hessianDet(window(sum, I, J), filters);
    }
};

// Determinants of consecutive entries of one grid row; STEP is the sampling
// step (0: use `step`), fixed at compile time for the common ones so the loop
// vectorises (with AVX2 where the processor has it; the operations, hence the
// results, are the same either way).
#if defined(__clang__)
#define DET_ROW_CLONES  // clang cannot clone a template: one build, same results
#else
#define DET_ROW_CLONES __attribute__((target_clones("avx2", "default")))
#endif
template <int STEP>
DET_ROW_CLONES void detRow(const int* p, int n, int step, const HessianFilters& f, float* out)
{
    const int s = STEP ? STEP : step;
    for (int j = 0; j < n; ++j)
        out[j] = hessianDet(p + j * s, f);
}

void computeDetRow(const Layer& layer, const cv::Mat& sum, int I, float* out)
{
    const int* p = layer.window(sum, I, layer.margin);
    float* dst = out + layer.margin;
    switch (layer.step) {
    case 1: detRow<1>(p, layer.validCols, 1, layer.filters, dst); break;
    case 2: detRow<2>(p, layer.validCols, 2, layer.filters, dst); break;
    default: detRow<0>(p, layer.validCols, layer.step, layer.filters, dst); break;
    }
}

// The 3x3 determinants around (I, J), row-major; read from the map when the
// layer has one, evaluated on the spot otherwise (same formula, same values).
void neighbourhood(const Layer& layer, const cv::Mat& sum, int I, int J, float (&out)[9])
{
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            out[(dy + 1) * 3 + dx + 1] = layer.det.empty()
                                             ? layer.detAt(sum, I + dy, J + dx)
                                             : layer.det.at<float>(I + dy, J + dx);
}

bool greaterThanAll(float v, const float (&n)[9])
{
    for (float x : n)
        if (!(v > x))
            return false;
    return true;
}

struct DetectionContext {
    const cv::Mat& sum;
    const cv::Mat& maskSum;
    float threshold;
};

// Tests entry (I, J) of `mid` (whose own 8-neighbours are already known to be
// smaller) against the layers below and above, the mask and the refinement;
// appends the keypoint on success.
void tryMaximum(const DetectionContext& ctx, const Layer& below, const Layer& mid,
                const Layer& above, int octave, int I, int J,
                std::vector<cv::KeyPoint>& out)
{
    float n0[9], nb[9], na[9];
    neighbourhood(mid, ctx.sum, I, J, n0);
    const float v = n0[4];
    neighbourhood(below, ctx.sum, I, J, nb);
    if (!greaterThanAll(v, nb))
        return;
    neighbourhood(above, ctx.sum, I, J, na);
    if (!greaterThanAll(v, na))
        return;

    if (!ctx.maskSum.empty()) {
        const WeightedBox box =
            makeBox(0, 0, mid.size, mid.size, 1.0f, ctx.maskSum.step1());
        if (evalBoxes<1>(mid.window(ctx.maskSum, I, J), &box) < 0.5f)
            return;
    }

    // One Newton step on the quadratic fit of det(x, y, scale).
    const float gx = (n0[5] - n0[3]) / 2, gy = (n0[7] - n0[1]) / 2, gs = (na[4] - nb[4]) / 2;
    const float hxx = n0[3] - 2 * v + n0[5];
    const float hyy = n0[1] - 2 * v + n0[7];
    const float hss = nb[4] - 2 * v + na[4];
    const float hxy = (n0[8] - n0[6] - n0[2] + n0[0]) / 4;
    const float hxs = (na[5] - na[3] - nb[5] + nb[3]) / 4;
    const float hys = (na[7] - na[1] - nb[7] + nb[1]) / 4;
    const cv::Matx33f H(hxx, hxy, hxs, hxy, hyy, hys, hxs, hys, hss);
    const cv::Vec3f x = H.solve(cv::Vec3f(-gx, -gy, -gs), cv::DECOMP_LU);
    if ((x[0] == 0 && x[1] == 0 && x[2] == 0) || !(std::abs(x[0]) <= 1) ||
        !(std::abs(x[1]) <= 1) || !(std::abs(x[2]) <= 1))
        return;

    const int t = mid.step, S = mid.size;
    const float centreX = float(t * (J - mid.margin)) + float(S - 1) * 0.5f;
    const float centreY = float(t * (I - mid.margin)) + float(S - 1) * 0.5f;
    const float sizeStep = float(S - below.size);
    const int* w = mid.window(ctx.sum, I, J);
    const float trace = evalBoxes<3>(w, mid.filters.xx) + evalBoxes<3>(w, mid.filters.yy);
    out.emplace_back(centreX + x[0] * float(t), centreY + x[1] * float(t),
                     float(cvRound(float(S) + x[2] * sizeStep)), -1.0f, v, octave,
                     trace > 0 ? 1 : (trace < 0 ? -1 : 0));
}

// Scans one grid row of a detection layer for candidates.
void scanRow(const DetectionContext& ctx, const Layer& below, const Layer& mid,
             const Layer& above, int octave, int I, int firstJ, int lastJ,
             std::vector<cv::KeyPoint>& out)
{
    const float* r0 = mid.det.ptr<float>(I - 1);
    const float* r1 = mid.det.ptr<float>(I);
    const float* r2 = mid.det.ptr<float>(I + 1);
    for (int J = firstJ; J <= lastJ; ++J) {
        const float v = r1[J];
        if (!(v > ctx.threshold))
            continue;
        if (v > r0[J - 1] && v > r0[J] && v > r0[J + 1] && v > r1[J - 1] &&
            v > r1[J + 1] && v > r2[J - 1] && v > r2[J] && v > r2[J + 1])
            tryMaximum(ctx, below, mid, above, octave, I, J, out);
    }
}

bool keypointOrder(const cv::KeyPoint& a, const cv::KeyPoint& b)
{
    if (a.response != b.response)
        return a.response > b.response;
    if (a.size != b.size)
        return a.size > b.size;
    if (a.octave != b.octave)
        return a.octave > b.octave;
    if (a.pt.y != b.pt.y)
        return a.pt.y > b.pt.y;
    return a.pt.x < b.pt.x;
}

} // namespace

void findHessianKeypoints(const cv::Mat& sum, const cv::Mat& maskSum, float threshold,
                          int nOctaves, int nOctaveLayers,
                          std::vector<cv::KeyPoint>& keypoints)
{
    CV_Assert(sum.type() == CV_32SC1 && sum.rows > 1 && sum.cols > 1);
    CV_Assert(maskSum.empty() || (maskSum.type() == CV_32SC1 && maskSum.size() == sum.size()));
    CV_Assert(nOctaves > 0 && nOctaveLayers > 0);
    keypoints.clear();
    const int minSide = std::min(sum.rows, sum.cols) - 1;

    // Octaves whose smallest filter does not fit contribute nothing (this also
    // keeps filter sizes far from int overflow).
    std::vector<Layer> layers; // nOctaveLayers + 2 per octave
    int octaves = 0;
    for (; octaves < nOctaves && (9LL << octaves) <= minSide; ++octaves)
        for (int l = 0; l < nOctaveLayers + 2; ++l)
            layers.emplace_back((9 + 6 * l) << octaves, 1 << octaves, sum);
    const int perOctave = nOctaveLayers + 2;

    // Determinant maps of the detection layers; the outer layers only serve as
    // neighbours and are evaluated around candidates.
    std::vector<Layer*> mapped;
    std::vector<int> firstRow{0};
    for (int o = 0; o < octaves; ++o)
        for (int l = 1; l <= nOctaveLayers; ++l) {
            Layer& layer = layers[o * perOctave + l];
            if (layer.validRows == 0)
                continue;
            layer.det.create(layer.rows, layer.cols, CV_32F);
            mapped.push_back(&layer);
            firstRow.push_back(firstRow.back() + layer.validRows);
        }
    cv::parallel_for_(cv::Range(0, firstRow.back()), [&](const cv::Range& range) {
        for (int k = range.start; k < range.end; ++k) {
            const size_t i = std::upper_bound(firstRow.begin(), firstRow.end(), k) -
                             firstRow.begin() - 1;
            Layer& layer = *mapped[i];
            const int I = layer.margin + (k - firstRow[i]);
            computeDetRow(layer, sum, I, layer.det.ptr<float>(I));
        }
    });

    // Maxima, row by row; the final sort makes the order independent of the
    // partition.
    struct ScanLayer {
        int octave, index, border;
    };
    std::vector<ScanLayer> scans;
    std::vector<int> firstScanRow{0};
    for (int o = 0; o < octaves; ++o)
        for (int l = 1; l <= nOctaveLayers; ++l) {
            const Layer& mid = layers[o * perOctave + l];
            const Layer& above = layers[o * perOctave + l + 1];
            const int border = (above.size / 2) / mid.step + 1;
            const int scanRows = mid.rows - 2 * border;
            if (scanRows <= 0 || mid.cols - 2 * border <= 0)
                continue;
            scans.push_back({o, o * perOctave + l, border});
            firstScanRow.push_back(firstScanRow.back() + scanRows);
        }
    const DetectionContext ctx{sum, maskSum, threshold};
    std::mutex appendLock;
    cv::parallel_for_(cv::Range(0, firstScanRow.back()), [&](const cv::Range& range) {
        std::vector<cv::KeyPoint> found;
        for (int k = range.start; k < range.end; ++k) {
            const size_t i = std::upper_bound(firstScanRow.begin(), firstScanRow.end(), k) -
                             firstScanRow.begin() - 1;
            const ScanLayer& s = scans[i];
            const Layer& mid = layers[s.index];
            scanRow(ctx, layers[s.index - 1], mid, layers[s.index + 1], s.octave,
                    s.border + (k - firstScanRow[i]), s.border, mid.cols - s.border - 1,
                    found);
        }
        std::lock_guard<std::mutex> lock(appendLock);
        keypoints.insert(keypoints.end(), found.begin(), found.end());
    });
    std::sort(keypoints.begin(), keypoints.end(), keypointOrder);
}

} // namespace surf_detail
