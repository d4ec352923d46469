#include "features/SurfDescriptor.h"

#include "features/SurfBoxFilter.h"
#include "features/SurfPatch.h"

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <memory>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define SURF_HAVE_AVX2_CODE 1
#endif

namespace surf_detail {
namespace {

const int kGradients = kPatchSide - 1; // gradient samples per patch side
const int kOrientRadius = 6;           // orientation samples: integer offsets within this radius
const int kMaxOrientSamples = 113;
const int kSectors = 72;               // sliding orientation sector every 5 degrees
const int kMaxSectorsPerAngle = 16;
const int kSectorVectors = (kSectors + 15) / 16;

// Everything that depends only on constants, built once.
struct Tables {
    int sampleCount = 0;
    int dx[kMaxOrientSamples], dy[kMaxOrientSamples];
    float sampleWeight[kMaxOrientSamples];
    // Sectors (start angle / 5) that contain a rounded sample angle 0..360.
    int sectorCount[361];
    int sectors[361][kMaxSectorsPerAngle];
    // The same sectors as lane masks of five 16-float vectors.
    uint16_t sectorMask[361][kSectorVectors];
    float gradientWeight[kGradients][kGradients];

    Tables()
    {
        const cv::Mat g13 = cv::getGaussianKernel(2 * kOrientRadius + 1, 2.5, CV_32F);
        for (int p = -kOrientRadius; p <= kOrientRadius; ++p)
            for (int q = -kOrientRadius; q <= kOrientRadius; ++q)
                if (p * p + q * q <= kOrientRadius * kOrientRadius) {
                    dx[sampleCount] = p;
                    dy[sampleCount] = q;
                    sampleWeight[sampleCount] = g13.at<float>(p + kOrientRadius) *
                                                g13.at<float>(q + kOrientRadius);
                    ++sampleCount;
                }
        CV_Assert(sampleCount == kMaxOrientSamples);

        // A sector starting at i covers the rounded angles a with |a - i| < 30
        // or |a - i| > 330: 59 whole degrees centred on i, wrapping at 360.
        for (int a = 0; a <= 360; ++a) {
            sectorCount[a] = 0;
            std::fill(sectorMask[a], sectorMask[a] + kSectorVectors, 0);
            for (int k = 0; k < kSectors; ++k) {
                const int d = std::abs(a - 5 * k);
                if (d < 30 || d > 330) {
                    CV_Assert(sectorCount[a] < kMaxSectorsPerAngle);
                    sectors[a][sectorCount[a]++] = k;
                    sectorMask[a][k / 16] |= uint16_t(1u << (k % 16));
                }
            }
        }

        const cv::Mat g20 = cv::getGaussianKernel(kGradients, double(3.3f), CV_32F);
        for (int i = 0; i < kGradients; ++i)
            for (int j = 0; j < kGradients; ++j)
                gradientWeight[i][j] = g20.at<float>(i) * g20.at<float>(j);
    }
};

const Tables& tables()
{
    static const Tables t;
    return t;
}

// Orientation samples of one keypoint.
struct Workspace {
    float x[kMaxOrientSamples], y[kMaxOrientSamples], angle[kMaxOrientSamples];
};

float keypointScale(const cv::KeyPoint& kp) { return (kp.size * 1.2f) / 9.0f; }

// Side of the descriptor window: 20 gradient samples plus one, in units of s.
int windowSide(float s) { return int(21 * s); }

// Sums of the samples' responses in each sector, sample by sample.
void sectorSums(const Workspace& ws, int n, float* sumX, float* sumY)
{
    const Tables& t = tables();
    for (int k = 0; k < n; ++k) {
        const int a = cvRound(ws.angle[k]);
        if (a < 0 || a > 360)
            continue; // not a number: only reachable with corrupt input
        for (int m = 0; m < t.sectorCount[a]; ++m) {
            sumX[t.sectors[a][m]] += ws.x[k];
            sumY[t.sectors[a][m]] += ws.y[k];
        }
    }
}

#ifdef SURF_HAVE_AVX2_CODE
bool avx512Available()
{
    static const bool has = __builtin_cpu_supports("avx512f");
    return has && simdAvailable();
}

// The same sums with all sectors in registers, one lane each; a sample is
// added to the lanes of its sectors only, in the same order.
__attribute__((target("avx512f"))) void sectorSumsAvx512(const Workspace& ws, int n,
                                                         float* sumX, float* sumY)
{
    const Tables& t = tables();
    __m512 sx[kSectorVectors], sy[kSectorVectors];
    for (int v = 0; v < kSectorVectors; ++v)
        sx[v] = sy[v] = _mm512_setzero_ps();
    for (int k = 0; k < n; ++k) {
        const int a = cvRound(ws.angle[k]);
        if (a < 0 || a > 360)
            continue;
        const __m512 x = _mm512_set1_ps(ws.x[k]), y = _mm512_set1_ps(ws.y[k]);
        for (int v = 0; v < kSectorVectors; ++v) {
            const __mmask16 m = t.sectorMask[a][v];
            sx[v] = _mm512_mask_add_ps(sx[v], m, sx[v], x);
            sy[v] = _mm512_mask_add_ps(sy[v], m, sy[v], y);
        }
    }
    for (int v = 0; v < kSectorVectors; ++v) {
        _mm512_storeu_ps(sumX + 16 * v, sx[v]);
        _mm512_storeu_ps(sumY + 16 * v, sy[v]);
    }
}
#endif

// Dominant direction of the Haar responses in a disc of radius 6s, from a
// 60-degree sector sliding in 5-degree steps. Returns false when no wavelet
// fits in the image.
bool assignOrientation(const cv::Mat& sum, cv::KeyPoint& kp, float s, int g, Workspace& ws)
{
    const Tables& t = tables();
    const int rows = sum.rows - 1, cols = sum.cols - 1;
    if (g < 2) {
        // Too small for a wavelet (sizes below one pixel): no direction.
        kp.angle = 0;
        return true;
    }
    const size_t stride = sum.step1();
    const int h = g / 2;
    const WeightedBox rx[2] = {makeBox(0, 0, h, g, -1, stride), makeBox(h, 0, g, g, 1, stride)};
    const WeightedBox ry[2] = {makeBox(0, 0, g, h, 1, stride), makeBox(0, h, g, g, -1, stride)};
    const float half = float(g - 1) / 2;
    int n = 0;
    for (int k = 0; k < t.sampleCount; ++k) {
        const int x = cvRound((kp.pt.x + float(t.dx[k]) * s) - half);
        const int y = cvRound((kp.pt.y + float(t.dy[k]) * s) - half);
        if (x < 0 || x > cols - g || y < 0 || y > rows - g)
            continue;
        const int* p = sum.ptr<int>(y) + x;
        ws.x[n] = evalBoxes<2>(p, rx) * t.sampleWeight[k];
        ws.y[n] = evalBoxes<2>(p, ry) * t.sampleWeight[k];
        ++n;
    }
    if (n == 0)
        return false;

    cv::Mat angles(1, n, CV_32F, ws.angle);
    cv::phase(cv::Mat(1, n, CV_32F, ws.x), cv::Mat(1, n, CV_32F, ws.y), angles, true);
    float sumX[16 * kSectorVectors] = {}, sumY[16 * kSectorVectors] = {};
#ifdef SURF_HAVE_AVX2_CODE
    if (avx512Available())
        sectorSumsAvx512(ws, n, sumX, sumY);
    else
#endif
        sectorSums(ws, n, sumX, sumY);
    float best = 0, bestX = 0, bestY = 0;
    for (int k = 0; k < kSectors; ++k) {
        const float strength = sumX[k] * sumX[k] + sumY[k] * sumY[k];
        if (strength > best) {
            best = strength;
            bestX = sumX[k];
            bestY = sumY[k];
        }
    }
    // The wavelet's y is positive upward; negate it for the image convention.
    kp.angle = cv::fastAtan2(-bestY, bestX);
    return true;
}

// Weighted gradient sums of the 4x4 blocks of the 21x21 patch, as v[e][b]
// for sum e of block b = 4 * R + Q, every sum taken over the block's samples
// row by row.
void blockSums(const uchar* patch, bool extended, float (*v)[16])
{
    const Tables& t = tables();
    const int ps = kPatchSide;
    for (int R = 0; R < 4; ++R)
        for (int Q = 0; Q < 4; ++Q) {
            float s[8] = {};
            for (int i = 5 * R; i < 5 * R + 5; ++i) {
                const uchar* p0 = patch + i * ps;
                const uchar* p1 = p0 + ps;
                for (int j = 5 * Q; j < 5 * Q + 5; ++j) {
                    const float w = t.gradientWeight[i][j];
                    const float gx = float(p0[j + 1] - p0[j] + p1[j + 1] - p1[j]) * w;
                    const float gy = float(p1[j] - p0[j] + p1[j + 1] - p0[j + 1]) * w;
                    if (extended) {
                        if (gy >= 0) {
                            s[0] += gx;
                            s[1] += std::abs(gx);
                        } else {
                            s[2] += gx;
                            s[3] += std::abs(gx);
                        }
                        if (gx >= 0) {
                            s[4] += gy;
                            s[5] += std::abs(gy);
                        } else {
                            s[6] += gy;
                            s[7] += std::abs(gy);
                        }
                    } else {
                        s[0] += gx;
                        s[1] += gy;
                        s[2] += std::abs(gx);
                        s[3] += std::abs(gy);
                    }
                }
            }
            for (int e = 0; e < 8; ++e)
                v[e][4 * R + Q] = s[e];
        }
}

#ifdef SURF_HAVE_AVX2_CODE
// The same sums with the 16 blocks side by side, one lane each: every lane
// adds the same values in the same order. A sum a sample does not go to gets
// +0 instead, which leaves it unchanged to the bit (it starts at +0 and can
// never become -0).
__attribute__((target("avx2"))) void blockSumsAvx2(const uchar* patch, bool extended,
                                                   float (*v)[16])
{
    const Tables& t = tables();
    const int ps = kPatchSide;
    // Sample k of every block, lane by lane: k = 5 * (row in block) + column in block.
    alignas(32) float gxs[25][16], gys[25][16];
    for (int i = 0; i < kGradients; ++i) {
        const uchar* p0 = patch + i * ps;
        const uchar* p1 = p0 + ps;
        for (int j = 0; j < kGradients; ++j) {
            const float w = t.gradientWeight[i][j];
            const int k = 5 * (i % 5) + j % 5, b = 4 * (i / 5) + j / 5;
            gxs[k][b] = float(p0[j + 1] - p0[j] + p1[j + 1] - p1[j]) * w;
            gys[k][b] = float(p1[j] - p0[j] + p1[j + 1] - p0[j + 1]) * w;
        }
    }
    const __m256 zero = _mm256_setzero_ps();
    const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
    for (int h = 0; h < 16; h += 8) {
        __m256 s[8];
        for (__m256& x : s)
            x = zero;
        for (int k = 0; k < 25; ++k) {
            const __m256 gx = _mm256_load_ps(gxs[k] + h), gy = _mm256_load_ps(gys[k] + h);
            const __m256 ax = _mm256_and_ps(gx, magnitude), ay = _mm256_and_ps(gy, magnitude);
            if (extended) {
                const __m256 upY = _mm256_cmp_ps(gy, zero, _CMP_GE_OQ);
                const __m256 upX = _mm256_cmp_ps(gx, zero, _CMP_GE_OQ);
                s[0] = _mm256_add_ps(s[0], _mm256_and_ps(upY, gx));
                s[1] = _mm256_add_ps(s[1], _mm256_and_ps(upY, ax));
                s[2] = _mm256_add_ps(s[2], _mm256_andnot_ps(upY, gx));
                s[3] = _mm256_add_ps(s[3], _mm256_andnot_ps(upY, ax));
                s[4] = _mm256_add_ps(s[4], _mm256_and_ps(upX, gy));
                s[5] = _mm256_add_ps(s[5], _mm256_and_ps(upX, ay));
                s[6] = _mm256_add_ps(s[6], _mm256_andnot_ps(upX, gy));
                s[7] = _mm256_add_ps(s[7], _mm256_andnot_ps(upX, ay));
            } else {
                s[0] = _mm256_add_ps(s[0], gx);
                s[1] = _mm256_add_ps(s[1], gy);
                s[2] = _mm256_add_ps(s[2], ax);
                s[3] = _mm256_add_ps(s[3], ay);
            }
        }
        for (int e = 0; e < 8; ++e)
            _mm256_storeu_ps(v[e] + h, s[e]);
    }
}
#endif

// The descriptor: the block sums, block by block, scaled to unit length.
void patchDescriptor(const uchar* patch, float* out, bool extended)
{
    const int perBlock = extended ? 8 : 4;
    float v[8][16];
#ifdef SURF_HAVE_AVX2_CODE
    if (simdAvailable())
        blockSumsAvx2(patch, extended, v);
    else
#endif
        blockSums(patch, extended, v);
    double squares = 0;
    for (int b = 0; b < 16; ++b)
        for (int e = 0; e < perBlock; ++e) {
            out[b * perBlock + e] = v[e][b];
            squares += double(v[e][b] * v[e][b]);
        }
    const float scale = float(1. / (std::sqrt(squares) + FLT_EPSILON));
    for (int e = 0; e < 16 * perBlock; ++e)
        out[e] *= scale;
}

} // namespace

void describeKeypoints(const cv::Mat& gray, const cv::Mat& sum,
                       std::vector<cv::KeyPoint>& keypoints, cv::Mat* descriptors,
                       bool upright)
{
    CV_Assert(gray.type() == CV_8UC1 && sum.type() == CV_32SC1 &&
              sum.rows == gray.rows + 1 && sum.cols == gray.cols + 1);
    CV_Assert(!descriptors || (descriptors->type() == CV_32FC1 &&
                               descriptors->rows == int(keypoints.size()) &&
                               (descriptors->cols == 64 || descriptors->cols == 128)));
    const int n = int(keypoints.size());
    const int minSide = std::min(gray.rows, gray.cols);

    // Validity first: the wavelet must fit in the image, the window must have
    // at least one pixel; this also bounds the window buffer.
    int maxWindow = 0;
    for (cv::KeyPoint& kp : keypoints) {
        const float s = keypointScale(kp);
        const bool finite = std::isfinite(kp.pt.x) && std::isfinite(kp.pt.y);
        // 2s >= minSide + 2 means a wavelet side 2*round(2s) beyond minSide + 1.
        if (!finite || !(kp.size > 0) || !(2 * s < float(minSide + 2)) ||
            2 * cvRound(2 * s) > minSide + 1 || (descriptors && windowSide(s) < 1)) {
            kp.size = -1;
            continue;
        }
        maxWindow = std::max(maxWindow, windowSide(s));
    }

    // Area-reduction coefficients, shared by all windows of the same side.
    std::vector<std::unique_ptr<AreaReduction>> reductions;
    if (descriptors) {
        reductions.resize(maxWindow + 1);
        for (const cv::KeyPoint& kp : keypoints) {
            const int W = kp.size > 0 ? windowSide(keypointScale(kp)) : 0;
            if (W > kPatchSide && !reductions[W])
                reductions[W] = std::make_unique<AreaReduction>(W);
        }
    }

    const bool extended = descriptors && descriptors->cols == 128;
    cv::parallel_for_(cv::Range(0, n), [&](const cv::Range& range) {
        Workspace ws;
        std::unique_ptr<PatchSampler> sampler;
        if (descriptors)
            sampler = std::make_unique<PatchSampler>(gray, maxWindow);
        uchar patch[kPatchSide * kPatchSide];
        for (int i = range.start; i < range.end; ++i) {
            cv::KeyPoint& kp = keypoints[i];
            if (kp.size <= 0)
                continue;
            const float s = keypointScale(kp);
            if (upright)
                kp.angle = 270;
            else if (!assignOrientation(sum, kp, s, 2 * cvRound(2 * s), ws)) {
                kp.size = -1;
                continue;
            }
            if (!descriptors)
                continue;
            const int W = windowSide(s);
            sampler->extract(kp, W, upright, W > kPatchSide ? reductions[W].get() : nullptr,
                             patch);
            patchDescriptor(patch, descriptors->ptr<float>(i), extended);
        }
    }, std::max(1.0, n / 32.0));
}

} // namespace surf_detail
