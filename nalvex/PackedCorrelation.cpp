#include "nalvex/PackedCorrelation.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "nalvex/FftLanes.h"

namespace {

constexpr double kUnit = 0x1p-53;
constexpr int kBlock = 16;  // columns per column transform
constexpr int kStrip = 8;   // rows per row transform

int roundUp(int n, int step) { return (n + step - 1) / step * step; }

// The sum and sum of squares of a region of an 8-bit image, added to `sum`
// and `squares`: OpenCV sums 8-bit pixels and their squares in integers, so
// both are exact (below 2^53).
void addRegion(const cv::Mat& image, cv::Rect region, double& sum, double& squares) {
    const cv::Mat part = image(region);
    sum += cv::sum(part)[0];
    squares += cv::norm(part, cv::NORM_L2SQR);
}

}  // namespace

bool PackedCorrelation::prepare(cv::Size scene, const cv::Mat& templ, bool avx2) {
    CV_Assert(templ.type() == CV_8UC1 && !templ.empty());
    CV_Assert(templ.cols <= scene.width && templ.rows <= scene.height);
    const int h = scene.height, w = scene.width, th = templ.rows, tw = templ.cols;
    // Top and bottom: each part holds half the result rows and the template's
    // height less one more; left and right likewise in columns.
    const int rowsA = FftPlan::smoothLength((h + th) / 2), colsA = FftPlan::smoothLength(w);
    const int rowsB = FftPlan::smoothLength(h), colsB = FftPlan::smoothLength((w + tw) / 2);
    const bool splitRows = int64_t(roundUp(rowsA, kStrip)) * roundUp(colsA, kBlock) <=
                           int64_t(roundUp(rowsB, kStrip)) * roundUp(colsB, kBlock);
    const int newRows = splitRows ? rowsA : rowsB, newCols = splitRows ? colsA : colsB;
    const bool sameLayout = scene == sceneSize && templ.size() == templSize &&
                            newRows == rows && newCols == cols && splitRows == byRows;
    sceneSize = scene;
    templSize = templ.size();
    byRows = splitRows;
    shift = splitRows ? std::max(0, h - newRows) : std::max(0, w - newCols);
    if (!sameLayout || !colPlan) {
        if (!colPlan || colPlan->n != newRows) colPlan = std::make_unique<FftPlan>(newRows);
        if (!rowPlan || rowPlan->n != newCols) rowPlan = std::make_unique<FftPlan>(newCols);
        rows = newRows;
        cols = newCols;
        const cv::Size planes(roundUp(cols, kBlock), roundUp(rows, kStrip));
        re.create(planes, CV_64F);
        im.create(planes, CV_64F);
        re.setTo(0);
        im.setTo(0);
        work.create(4, std::max(rows * kBlock, cols * kStrip), CV_64F);
        templRe.create(planes.height / kStrip, cols * kStrip, CV_64F);
        templIm.create(templRe.size(), CV_64F);
    } else if (!held.empty() && cv::norm(held, templ, cv::NORM_INF) == 0) {
        return false;
    }
    held = templ.clone();
    double sum = 0, squares = 0;
    addRegion(templ, cv::Rect(0, 0, tw, th), sum, squares);
    templSum = sum;
    templNorm = std::sqrt(squares);
    columnPass(&held, false, avx2);
    stripPass(true, avx2);
    return true;
}

void PackedCorrelation::correlate(const cv::Mat& scene, bool avx2) {
    CV_Assert(scene.type() == CV_8UC1 && scene.size() == sceneSize && !held.empty());
    const int h = sceneSize.height, w = sceneSize.width;
    double sum = 0, squares = 0;
    addRegion(scene, cv::Rect(0, 0, std::min(w, cols), std::min(h, rows)), sum, squares);
    const cv::Rect second = byRows
                                ? cv::Rect(0, shift, std::min(w, cols), std::min(h - shift, rows))
                                : cv::Rect(shift, 0, std::min(w - shift, cols), std::min(h, rows));
    addRegion(scene, second, sum, squares);
    sceneSum = sum;
    sceneNorm = std::sqrt(squares);
    columnPass(&scene, true, avx2);
    stripPass(false, avx2);
    columnPass(nullptr, false, avx2);
}

void PackedCorrelation::columnPass(const cv::Mat* image, bool packed, bool avx2) {
    double *ar = scratch(0), *ai = scratch(1), *br = scratch(2), *bi = scratch(3);
    const int imageRows = image ? image->rows : 0, imageCols = image ? image->cols : 0;
    for (int x0 = 0; x0 < re.cols; x0 += kBlock) {
        for (int y = 0; y < rows; ++y) {
            double* r = ar + size_t(y) * kBlock;
            double* i = ai + size_t(y) * kBlock;
            if (!image) {
                std::copy_n(re.ptr<double>(y) + x0, kBlock, r);
                std::copy_n(im.ptr<double>(y) + x0, kBlock, i);
                continue;
            }
            // The first part at (y, x); the second at (shift + y, x) or
            // (y, shift + x); zero outside the image and past the transform.
            const int end = std::min(x0 + kBlock, std::min(cols, imageCols));
            const uint8_t* first = y < imageRows ? image->ptr<uint8_t>(y) : nullptr;
            for (int c = 0; c < kBlock; ++c) r[c] = first && x0 + c < end ? first[x0 + c] : 0;
            const uint8_t* second = nullptr;
            int secondEnd = 0;
            if (packed && byRows && shift + y < imageRows) {
                second = image->ptr<uint8_t>(shift + y);
                secondEnd = end;
            } else if (packed && !byRows && y < imageRows) {
                second = image->ptr<uint8_t>(y) + shift;
                secondEnd = std::min(x0 + kBlock, std::min(cols, imageCols - shift));
            }
            for (int c = 0; c < kBlock; ++c)
                i[c] = second && x0 + c < secondEnd ? second[x0 + c] : 0;
        }
        const bool second = fft_lanes::transform(*colPlan, ar, ai, br, bi, kBlock, avx2);
        const double* outR = second ? br : ar;
        const double* outI = second ? bi : ai;
        for (int y = 0; y < rows; ++y) {
            std::copy_n(outR + size_t(y) * kBlock, kBlock, re.ptr<double>(y) + x0);
            std::copy_n(outI + size_t(y) * kBlock, kBlock, im.ptr<double>(y) + x0);
        }
    }
}

void PackedCorrelation::stripPass(bool keepAsTemplate, bool avx2) {
    double *ar = scratch(0), *ai = scratch(1), *br = scratch(2), *bi = scratch(3);
    const double scale = 1.0 / (double(rows) * cols);
    for (int s = 0; s < re.rows / kStrip; ++s) {
        const int y0 = s * kStrip;
        for (int l = 0; l < kStrip; ++l) {
            const double* r = re.ptr<double>(y0 + l);
            const double* i = im.ptr<double>(y0 + l);
            for (int k = 0; k < cols; ++k) {
                ar[size_t(k) * kStrip + l] = r[k];
                ai[size_t(k) * kStrip + l] = i[k];
            }
        }
        bool second = fft_lanes::transform(*rowPlan, ar, ai, br, bi, kStrip, avx2);
        double* xr = second ? br : ar;
        double* xi = second ? bi : ai;
        double* tr = templRe.ptr<double>(s);
        double* ti = templIm.ptr<double>(s);
        const int n = cols * kStrip;
        if (keepAsTemplate) {
            for (int k = 0; k < n; ++k) {
                tr[k] = xr[k] * scale;
                ti[k] = xi[k] * scale;
            }
            continue;
        }
        // X conj(T), its real and imaginary parts exchanged: the forward
        // transform of the exchanged product is the inverse one, exchanged.
        for (int k = 0; k < n; ++k) {
            const double pr = xr[k] * tr[k] + xi[k] * ti[k];
            const double pi = xi[k] * tr[k] - xr[k] * ti[k];
            xr[k] = pi;
            xi[k] = pr;
        }
        double *yr = second ? ar : br, *yi = second ? ai : bi;
        const bool back = fft_lanes::transform(*rowPlan, xr, xi, yr, yi, kStrip, avx2);
        const double* outR = back ? yr : xr;
        const double* outI = back ? yi : xi;
        for (int l = 0; l < kStrip; ++l) {
            double* r = re.ptr<double>(y0 + l);
            double* i = im.ptr<double>(y0 + l);
            for (int k = 0; k < cols; ++k) {
                r[k] = outR[size_t(k) * kStrip + l];
                i[k] = outI[size_t(k) * kStrip + l];
            }
        }
    }
}

double* PackedCorrelation::row(int y) {
    // After the exchange the real parts (the first part's sums) are in the
    // imaginary plane and the imaginary parts (the second's) in the real one.
    const int resultCols = sceneSize.width - templSize.width + 1;
    if (byRows) return y <= rows - templSize.height ? im.ptr<double>(y) : re.ptr<double>(y - shift);
    assembled.resize(size_t(resultCols));
    const int firstEnd = std::min(resultCols, cols - templSize.width + 1);
    std::copy_n(im.ptr<double>(y), firstEnd, assembled.data());
    const double* second = re.ptr<double>(y);
    for (int x = firstEnd; x < resultCols; ++x) assembled[size_t(x)] = second[x - shift];
    return assembled.data();
}

double PackedCorrelation::errorBound() const {
    const double gamma2 = 2 * kUnit / (1 - 2 * kUnit);
    const double n = double(rows) * cols, root = std::sqrt(n);
    // Forward and inverse: the column transforms, then the row transforms.
    const double eps = (1 + colPlan->relativeError) * (1 + rowPlan->relativeError) - 1;
    const double t1 = templSum, t2 = templNorm, x1 = sceneSum, x2 = sceneNorm;
    // Spectra, unnormalised for the scene (||F z||_2 = sqrt(n) ||z||_2, no
    // coefficient above ||z||_1) and scaled by 1 / n for the template (two
    // more roundings): their errors, and bounds on the computed ones.
    const double sceneError = eps * root * x2;
    const double templError = ((1 + eps) * (1 + kUnit) * (1 + kUnit) - 1) * t2 / root;
    const double sceneMax = x1 + sceneError, templMax = t1 / n + templError;
    const double sceneL2 = (1 + eps) * root * x2;
    // The product, each complex multiplication within sqrt(2) gamma(2).
    const double productError = templError * sceneMax + t1 / n * sceneError +
                                std::sqrt(2.0) * gamma2 * templMax * sceneL2;
    // The inverse maps 2-norms by sqrt(n) and adds its own error on top of
    // exact sums whose 2-norm is at most ||t||_1 ||z||_2; the max-norm of the
    // error is at most its 2-norm. The last factor covers this computation.
    return ((1 + eps) * root * productError + eps * t1 * x2) * (1 + 1e-9);
}
