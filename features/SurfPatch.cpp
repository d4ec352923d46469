#include "features/SurfPatch.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define SURF_HAVE_AVX2_CODE 1
#endif

namespace surf_detail {
namespace {

std::atomic<bool> simdEnabled{true};

bool cpuHasAvx2()
{
#ifdef SURF_HAVE_AVX2_CODE
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
#else
    return false;
#endif
}

// Quantum of a float: the value is a multiple of it (infinite for zero).
inline double floatQuantum(float v)
{
    return v == 0 ? HUGE_VAL : std::ldexp(1.0, std::ilogb(v) - 23);
}

// ldexp(min(floatQuantum(a), floatQuantum(b)), 52), read from the exponent
// fields when both are normal numbers (the library calls cost more than the
// walk itself).
inline double walkLimit(float a, float b)
{
    uint32_t ua, ub;
    std::memcpy(&ua, &a, 4);
    std::memcpy(&ub, &b, 4);
    const int ea = int(ua >> 23) & 0xFF, eb = int(ub >> 23) & 0xFF;
    if (ea == 0 || ea == 0xFF || eb == 0 || eb == 0xFF)
        return std::ldexp(std::min(floatQuantum(a), floatQuantum(b)), 52);
    // 2^(e - 127 - 23 + 52) as a double: biased exponent e - 98 + 1023.
    const uint64_t bits = uint64_t(std::min(ea, eb) - 98 + 1023) << 52;
    double limit;
    std::memcpy(&limit, &bits, 8);
    return limit;
}

// True when start + j * step is exactly representable in double for every
// 0 <= j < n. Then accumulating the step n times in double, one addition after
// the other, gives exactly start + j * step, which can be computed directly.
inline bool exactWalk(float start, float step, int n)
{
    return std::abs(double(start)) + double(n) * std::abs(double(step)) <
           walkLimit(start, step);
}

inline uchar bilinear(const uchar* p, size_t step, float a, float b)
{
    return uchar(cvRound(float(p[0]) * (1 - a) * (1 - b) + float(p[1]) * a * (1 - b) +
                         float(p[step]) * (1 - a) * b + float(p[step + 1]) * a * b));
}

// Bilinear sample at (px, py) rounded to 8 bits; nearest pixel at the border.
inline uchar samplePixel(const cv::Mat& img, double px, double py)
{
    const int ix = cvFloor(px), iy = cvFloor(py);
    if (ix >= 0 && ix < img.cols - 1 && iy >= 0 && iy < img.rows - 1)
        return bilinear(img.ptr<uchar>(iy) + ix, img.step, float(px - ix), float(py - iy));
    const int x = std::min(std::max(cvRound(px), 0), img.cols - 1);
    const int y = std::min(std::max(cvRound(py), 0), img.rows - 1);
    return img.at<uchar>(y, x);
}

// Window columns for interior windows whose row walks are exact: sample (i, j)
// is at (rowX[i] + j*c, rowY[i] - j*d), and its pixel square lies inside the
// image, so floor is truncation and no clamping is needed.
void sampleInterior(const cv::Mat& img, const float* rowX, const float* rowY, int W,
                    int stride, float c, float d, uchar* window)
{
    const uchar* base = img.data;
    const size_t step = img.step;
    for (int j = 0; j < W; ++j) {
        const double jc = double(j) * c, jd = double(j) * d;
        uchar* out = window + size_t(j) * stride;
        for (int i = 0; i < stride; ++i) {
            const double px = double(rowX[i]) + jc, py = double(rowY[i]) - jd;
            const int ix = int(px), iy = int(py);
            out[i] = bilinear(base + size_t(iy) * step + ix, step, float(px - ix),
                              float(py - iy));
        }
    }
}

// Horizontal pass of the area reduction: for every window row i and patch
// column d, the weighted sum of the row's pixels in the taps' order.
void reduceRows(const AreaReduction& r, const uchar* window, int stride, float* rows)
{
    for (int d = 0; d < kPatchSide; ++d) {
        float* out = rows + size_t(d) * stride;
        std::fill(out, out + stride, 0.0f);
        for (int t = r.first[d]; t < r.first[d + 1]; ++t) {
            const uchar* src = window + size_t(r.taps[t].src) * stride;
            const float w = r.taps[t].weight;
            for (int i = 0; i < stride; ++i)
                out[i] += float(src[i]) * w;
        }
    }
}

#ifdef SURF_HAVE_AVX2_CODE
__attribute__((target("avx2"))) void sampleInteriorAvx2(const cv::Mat& img, const float* rowX,
                                                        const float* rowY, int W, int stride,
                                                        float c, float d, uchar* window)
{
    const uchar* base = img.data;
    const int* top = reinterpret_cast<const int*>(base);
    const int* bottom = reinterpret_cast<const int*>(base + img.step);
    const __m256i step = _mm256_set1_epi32(int(img.step));
    const __m256i lowByte = _mm256_set1_epi32(0xFF);
    const __m256 one = _mm256_set1_ps(1.0f);
    for (int j = 0; j < W; ++j) {
        const __m256d jc = _mm256_set1_pd(double(j) * c), jd = _mm256_set1_pd(double(j) * d);
        uchar* out = window + size_t(j) * stride;
        for (int i = 0; i < stride; i += 8) {
            const __m256d px0 = _mm256_add_pd(_mm256_cvtps_pd(_mm_loadu_ps(rowX + i)), jc);
            const __m256d px1 = _mm256_add_pd(_mm256_cvtps_pd(_mm_loadu_ps(rowX + i + 4)), jc);
            const __m256d py0 = _mm256_sub_pd(_mm256_cvtps_pd(_mm_loadu_ps(rowY + i)), jd);
            const __m256d py1 = _mm256_sub_pd(_mm256_cvtps_pd(_mm_loadu_ps(rowY + i + 4)), jd);
            const __m128i ix0 = _mm256_cvttpd_epi32(px0), ix1 = _mm256_cvttpd_epi32(px1);
            const __m128i iy0 = _mm256_cvttpd_epi32(py0), iy1 = _mm256_cvttpd_epi32(py1);
            const __m256 a = _mm256_set_m128(
                _mm256_cvtpd_ps(_mm256_sub_pd(px1, _mm256_cvtepi32_pd(ix1))),
                _mm256_cvtpd_ps(_mm256_sub_pd(px0, _mm256_cvtepi32_pd(ix0))));
            const __m256 b = _mm256_set_m128(
                _mm256_cvtpd_ps(_mm256_sub_pd(py1, _mm256_cvtepi32_pd(iy1))),
                _mm256_cvtpd_ps(_mm256_sub_pd(py0, _mm256_cvtepi32_pd(iy0))));
            const __m256i offset = _mm256_add_epi32(
                _mm256_mullo_epi32(_mm256_set_m128i(iy1, iy0), step), _mm256_set_m128i(ix1, ix0));
            // Four bytes from each of the two rows: the two left ones are the taps.
            const __m256i t = _mm256_i32gather_epi32(top, offset, 1);
            const __m256i u = _mm256_i32gather_epi32(bottom, offset, 1);
            const __m256 p00 = _mm256_cvtepi32_ps(_mm256_and_si256(t, lowByte));
            const __m256 p01 = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(t, 8), lowByte));
            const __m256 p10 = _mm256_cvtepi32_ps(_mm256_and_si256(u, lowByte));
            const __m256 p11 = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(u, 8), lowByte));
            const __m256 na = _mm256_sub_ps(one, a), nb = _mm256_sub_ps(one, b);
            __m256 v = _mm256_mul_ps(_mm256_mul_ps(p00, na), nb);
            v = _mm256_add_ps(v, _mm256_mul_ps(_mm256_mul_ps(p01, a), nb));
            v = _mm256_add_ps(v, _mm256_mul_ps(_mm256_mul_ps(p10, na), b));
            v = _mm256_add_ps(v, _mm256_mul_ps(_mm256_mul_ps(p11, a), b));
            const __m256i r = _mm256_cvtps_epi32(v); // rounds half to even, like cvRound
            const __m128i r16 = _mm_packs_epi32(_mm256_castsi256_si128(r), _mm256_extracti128_si256(r, 1));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(r16, r16));
        }
    }
}

__attribute__((target("avx2"))) inline __m256i byteAt(__m256i word, __m256i shift, __m256i lowByte)
{
    return _mm256_and_si256(_mm256_srlv_epi32(word, shift), lowByte);
}

__attribute__((target("avx2"))) inline __m256i clamp(__m256i v, __m256i lo, __m256i hi)
{
    return _mm256_min_epi32(_mm256_max_epi32(v, lo), hi);
}

// The image and the constants the border sampling needs, broadcast.
struct BorderImage {
    const int* base;
    __m256i step, zero, lowByte, lastX, lastY, lastX1, lastY1, lastWord;
    __m256 one;
};

// Bilinear samples at (px, py), taken on the square clamped into the image
// (always readable); right where the whole square is inside.
__attribute__((target("avx2"))) inline __m256i bilinearSamples(const BorderImage& m, __m256d px0,
                                                               __m256d px1, __m256d py0,
                                                               __m256d py1, __m256d fx0,
                                                               __m256d fx1, __m256d fy0,
                                                               __m256d fy1, __m256i ix, __m256i iy)
{
    const __m256i sx = clamp(ix, m.zero, m.lastX1), sy = clamp(iy, m.zero, m.lastY1);
    const __m256i wx = _mm256_min_epi32(sx, m.lastWord);
    const __m256i shift = _mm256_slli_epi32(_mm256_sub_epi32(sx, wx), 3);
    const __m256i shift1 = _mm256_add_epi32(shift, _mm256_set1_epi32(8));
    const __m256i offset = _mm256_add_epi32(_mm256_mullo_epi32(sy, m.step), wx);
    const __m256i t = _mm256_i32gather_epi32(m.base, offset, 1);
    const __m256i u = _mm256_i32gather_epi32(m.base, _mm256_add_epi32(offset, m.step), 1);
    const __m256 a = _mm256_set_m128(_mm256_cvtpd_ps(_mm256_sub_pd(px1, fx1)),
                                     _mm256_cvtpd_ps(_mm256_sub_pd(px0, fx0)));
    const __m256 b = _mm256_set_m128(_mm256_cvtpd_ps(_mm256_sub_pd(py1, fy1)),
                                     _mm256_cvtpd_ps(_mm256_sub_pd(py0, fy0)));
    const __m256 p00 = _mm256_cvtepi32_ps(byteAt(t, shift, m.lowByte));
    const __m256 p01 = _mm256_cvtepi32_ps(byteAt(t, shift1, m.lowByte));
    const __m256 p10 = _mm256_cvtepi32_ps(byteAt(u, shift, m.lowByte));
    const __m256 p11 = _mm256_cvtepi32_ps(byteAt(u, shift1, m.lowByte));
    const __m256 na = _mm256_sub_ps(m.one, a), nb = _mm256_sub_ps(m.one, b);
    __m256 v = _mm256_mul_ps(_mm256_mul_ps(p00, na), nb);
    v = _mm256_add_ps(v, _mm256_mul_ps(_mm256_mul_ps(p01, a), nb));
    v = _mm256_add_ps(v, _mm256_mul_ps(_mm256_mul_ps(p10, na), b));
    v = _mm256_add_ps(v, _mm256_mul_ps(_mm256_mul_ps(p11, a), b));
    return _mm256_cvtps_epi32(v);
}

// The nearest clamped pixel (conversion rounds half to even, like cvRound).
__attribute__((target("avx2"))) inline __m256i nearestSamples(const BorderImage& m, __m256d px0,
                                                              __m256d px1, __m256d py0,
                                                              __m256d py1)
{
    const __m256i rx = clamp(_mm256_set_m128i(_mm256_cvtpd_epi32(px1), _mm256_cvtpd_epi32(px0)),
                             m.zero, m.lastX);
    const __m256i ry = clamp(_mm256_set_m128i(_mm256_cvtpd_epi32(py1), _mm256_cvtpd_epi32(py0)),
                             m.zero, m.lastY);
    const __m256i nx = _mm256_min_epi32(rx, m.lastWord);
    const __m256i n = _mm256_i32gather_epi32(
        m.base, _mm256_add_epi32(_mm256_mullo_epi32(ry, m.step), nx), 1);
    return byteAt(n, _mm256_slli_epi32(_mm256_sub_epi32(rx, nx), 3), m.lowByte);
}

// Windows reaching the image border: the same bilinear samples where the 2x2
// pixel square is inside, the nearest clamped pixel elsewhere. Every load is
// a 4-byte word inside its image row (needs cols >= 4, rows >= 2).
__attribute__((target("avx2"))) void sampleBorderAvx2(const cv::Mat& img, const float* rowX,
                                                      const float* rowY, int W, int stride,
                                                      float c, float d, uchar* window)
{
    const BorderImage m{reinterpret_cast<const int*>(img.data),
                        _mm256_set1_epi32(int(img.step)),
                        _mm256_setzero_si256(),
                        _mm256_set1_epi32(0xFF),
                        _mm256_set1_epi32(img.cols - 1),
                        _mm256_set1_epi32(img.rows - 1),
                        _mm256_set1_epi32(img.cols - 2),
                        _mm256_set1_epi32(img.rows - 2),
                        _mm256_set1_epi32(img.cols - 4),
                        _mm256_set1_ps(1.0f)};
    const __m256i minusOne = _mm256_set1_epi32(-1);
    for (int j = 0; j < W; ++j) {
        const __m256d jc = _mm256_set1_pd(double(j) * c), jd = _mm256_set1_pd(double(j) * d);
        uchar* out = window + size_t(j) * stride;
        for (int i = 0; i < stride; i += 8) {
            const __m256d px0 = _mm256_add_pd(_mm256_cvtps_pd(_mm_loadu_ps(rowX + i)), jc);
            const __m256d px1 = _mm256_add_pd(_mm256_cvtps_pd(_mm_loadu_ps(rowX + i + 4)), jc);
            const __m256d py0 = _mm256_sub_pd(_mm256_cvtps_pd(_mm_loadu_ps(rowY + i)), jd);
            const __m256d py1 = _mm256_sub_pd(_mm256_cvtps_pd(_mm_loadu_ps(rowY + i + 4)), jd);
            const __m256d fx0 = _mm256_floor_pd(px0), fx1 = _mm256_floor_pd(px1);
            const __m256d fy0 = _mm256_floor_pd(py0), fy1 = _mm256_floor_pd(py1);
            const __m256i ix = _mm256_set_m128i(_mm256_cvttpd_epi32(fx1), _mm256_cvttpd_epi32(fx0));
            const __m256i iy = _mm256_set_m128i(_mm256_cvttpd_epi32(fy1), _mm256_cvttpd_epi32(fy0));
            const __m256i inside = _mm256_and_si256(
                _mm256_and_si256(_mm256_cmpgt_epi32(ix, minusOne), _mm256_cmpgt_epi32(m.lastX, ix)),
                _mm256_and_si256(_mm256_cmpgt_epi32(iy, minusOne), _mm256_cmpgt_epi32(m.lastY, iy)));

            // Eight samples mostly lie all inside or all outside: only the
            // kind of sample some lane needs is computed.
            const int insideLanes = _mm256_movemask_ps(_mm256_castsi256_ps(inside));
            __m256i r;
            if (insideLanes == 0)
                r = nearestSamples(m, px0, px1, py0, py1);
            else {
                r = bilinearSamples(m, px0, px1, py0, py1, fx0, fx1, fy0, fy1, ix, iy);
                if (insideLanes != 0xFF)
                    r = _mm256_blendv_epi8(nearestSamples(m, px0, px1, py0, py1), r, inside);
            }
            const __m128i r16 = _mm_packs_epi32(_mm256_castsi256_si128(r), _mm256_extracti128_si256(r, 1));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(r16, r16));
        }
    }
}

__attribute__((target("avx2"))) void reduceRowsAvx2(const AreaReduction& r, const uchar* window,
                                                    int stride, float* rows)
{
    for (int d = 0; d < kPatchSide; ++d) {
        float* out = rows + size_t(d) * stride;
        for (int i = 0; i < stride; i += 8) {
            __m256 acc = _mm256_setzero_ps();
            for (int t = r.first[d]; t < r.first[d + 1]; ++t) {
                const __m128i px = _mm_loadl_epi64(
                    reinterpret_cast<const __m128i*>(window + size_t(r.taps[t].src) * stride + i));
                acc = _mm256_add_ps(acc, _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(px)),
                                                       _mm256_set1_ps(r.taps[t].weight)));
            }
            _mm256_storeu_ps(out + i, acc);
        }
    }
}
#endif

} // namespace

bool simdAvailable() { return cpuHasAvx2() && simdEnabled; }

void setSimdEnabled(bool on) { simdEnabled = on; }

AreaReduction::AreaReduction(int W) : window(W), blockSide(0)
{
    CV_Assert(W > kPatchSide);
    // Source pixels per patch pixel, computed as the resize does (through the
    // inverse), which decides between block means and weighted taps.
    const double scale = 1. / (double(kPatchSide) / W);
    const int whole = cv::saturate_cast<int>(scale);
    if (std::abs(scale - whole) < DBL_EPSILON) {
        blockSide = whole;
        return;
    }
    taps.reserve(W + 2 * kPatchSide);
    first.reserve(kPatchSide + 1);
    first.push_back(0);
    for (int d = 0; d < kPatchSide; ++d) {
        const double from = d * scale, to = from + scale;
        const double cell = std::min(scale, W - from);
        int s1 = cvCeil(from), s2 = cvFloor(to);
        s2 = std::min(s2, W - 1);
        s1 = std::min(s1, s2);
        if (s1 - from > 1e-3)
            taps.push_back({d, s1 - 1, float((s1 - from) / cell)});
        for (int s = s1; s < s2; ++s)
            taps.push_back({d, s, float(1.0 / cell)});
        if (to - s2 > 1e-3)
            taps.push_back({d, s2, float(std::min(std::min(to - s2, 1.), cell) / cell)});
        first.push_back(int(taps.size()));
    }
}

PatchSampler::PatchSampler(const cv::Mat& gray_, int maxWindow)
    : gray(gray_), stride(0)
{
    const int maxStride = (maxWindow + 7) & ~7;
    window.resize(size_t(maxWindow) * maxStride);
    rowX.resize(maxStride);
    rowY.resize(maxStride);
    rows.resize(size_t(kPatchSide) * maxStride);
}

void PatchSampler::extract(const cv::KeyPoint& kp, int W, bool upright,
                           const AreaReduction* reduction, uchar* patch)
{
    stride = (W + 7) & ~7;
    if (upright)
        uprightWindow(kp, W);
    else
        rotatedWindow(kp, W);
    if (W > kPatchSide) {
        CV_Assert(reduction && reduction->window == W);
        reduce(*reduction, patch);
        return;
    }
    // Tiny windows (keypoints below 7.5 px, only ever given by a caller) are
    // enlarged; rare enough to go through the library call.
    uchar rowMajor[kPatchSide * kPatchSide];
    for (int i = 0; i < W; ++i)
        for (int j = 0; j < W; ++j)
            rowMajor[i * W + j] = window[size_t(j) * stride + i];
    cv::Mat out(kPatchSide, kPatchSide, CV_8U, patch);
    cv::resize(cv::Mat(W, W, CV_8U, rowMajor), out, out.size(), 0, 0, cv::INTER_AREA);
}

// Rows along v = (-sin, cos), columns along the keypoint direction
// u = (cos, sin). Row starts accumulate in float, positions along a row in
// double.
void PatchSampler::rotatedWindow(const cv::KeyPoint& kp, int W)
{
    const float offset = -float(W - 1) / 2;
    const float theta = kp.angle * float(CV_PI / 180);
    const float c = std::cos(theta), d = -std::sin(theta);
    // The samples lie within (W - 1) / sqrt(2) of the centre; with a margin
    // for rounding, all of them then have their 2x2 pixel square inside.
    const float reach = float(W) * 0.75f + 2;
    const bool interior = kp.pt.x - reach >= 1 && kp.pt.x + reach <= float(gray.cols - 3) &&
                          kp.pt.y - reach >= 1 && kp.pt.y + reach <= float(gray.rows - 3);
    bool exact = true;
    float x = (kp.pt.x + offset * c) + offset * d;
    float y = (kp.pt.y - offset * d) + offset * c;
    for (int i = 0; i < W; ++i, x += d, y += c) {
        rowX[i] = x;
        rowY[i] = y;
        exact = exact && exactWalk(x, c, W) && exactWalk(y, d, W);
    }
    for (int i = W; i < stride; ++i) { // padding lanes repeat the last row
        rowX[i] = rowX[W - 1];
        rowY[i] = rowY[W - 1];
    }
    if (exact) {
#ifdef SURF_HAVE_AVX2_CODE
        if (simdAvailable() && (interior || (gray.cols >= 4 && gray.rows >= 2))) {
            (interior ? sampleInteriorAvx2 : sampleBorderAvx2)(gray, rowX.data(), rowY.data(), W,
                                                               stride, c, d, window.data());
            return;
        }
#endif
        if (interior) {
            sampleInterior(gray, rowX.data(), rowY.data(), W, stride, c, d, window.data());
            return;
        }
    }
    for (int i = 0; i < W; ++i) {
        double px = rowX[i], py = rowY[i];
        for (int j = 0; j < W; ++j, px += c, py -= d)
            window[size_t(j) * stride + i] = samplePixel(gray, px, py);
    }
}

// Nearest pixels, window columns running upward from a rounded start.
void PatchSampler::uprightWindow(const cv::KeyPoint& kp, int W)
{
    const float offset = -float(W - 1) / 2;
    const int cols = gray.cols, rows = gray.rows;
    // Clamping the start this far out gives the same pixels and no overflow.
    const int x0 = cvRound(std::min(std::max(kp.pt.x + offset, -float(W) - 1), float(cols) + 1));
    const int y0 = cvRound(std::min(std::max(kp.pt.y - offset, -1.0f), float(rows + W) + 1));
    for (int j = 0; j < W; ++j) {
        const uchar* src = gray.ptr<uchar>(std::min(std::max(y0 - j, 0), rows - 1));
        uchar* out = window.data() + size_t(j) * stride;
        if (x0 >= 0 && x0 + W <= cols) {
            std::memcpy(out, src + x0, W);
            continue;
        }
        for (int i = 0; i < W; ++i)
            out[i] = src[std::min(std::max(x0 + i, 0), cols - 1)];
    }
}

void PatchSampler::reduce(const AreaReduction& r, uchar* patch)
{
    const uchar* win = window.data();
    if (r.blockSide > 0) {
        const int k = r.blockSide;
        const float scale = 1.0f / float(k * k);
        for (int dy = 0; dy < kPatchSide; ++dy)
            for (int dx = 0; dx < kPatchSide; ++dx) {
                int sum = 0;
                for (int b = 0; b < k; ++b) {
                    const uchar* col = win + size_t(dx * k + b) * stride + dy * k;
                    for (int a = 0; a < k; ++a)
                        sum += col[a];
                }
                // Halving averages round half up, the others half to even.
                patch[dy * kPatchSide + dx] =
                    k == 2 ? uchar((sum + 2) >> 2) : cv::saturate_cast<uchar>(float(sum) * scale);
            }
        return;
    }
#ifdef SURF_HAVE_AVX2_CODE
    if (simdAvailable())
        reduceRowsAvx2(r, win, stride, rows.data());
    else
#endif
        reduceRows(r, win, stride, rows.data());
    // Vertical pass: the row sums of each patch row, in the taps' order.
    for (int dy = 0; dy < kPatchSide; ++dy)
        for (int dx = 0; dx < kPatchSide; ++dx) {
            const float* col = rows.data() + size_t(dx) * stride;
            float sum = 0;
            for (int t = r.first[dy]; t < r.first[dy + 1]; ++t)
                sum += r.taps[t].weight * col[r.taps[t].src];
            patch[dy * kPatchSide + dx] = cv::saturate_cast<uchar>(sum);
        }
}

} // namespace surf_detail
