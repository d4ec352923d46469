#include "matching/L2Pool.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#if defined(__x86_64__) || defined(__i386__)
#define POOL_MATCHER_X86 1
#include <immintrin.h>
#endif

#include <opencv2/core/hal/hal.hpp>

// The search runs in two stages. A fast stage computes every squared distance
// as |q|^2 + |t|^2 - 2 q.t with blocked single-precision dot products and
// brackets it with a rigorous rounding-error bound. Only the rows whose lower
// bound can still reach the smallest upper bound (widened by the error of
// OpenCV's own kernel and of its square root) are then measured exactly with
// OpenCV's kernel, and the winner is picked the way cv::BFMatcher picks it:
// comparing the float bit patterns as integers, strictly smaller wins.

namespace {

constexpr int tileQueries = 2;
constexpr int tileRows = 4;
// Pool rows per block, so that a block stays in the first-level cache.
constexpr int blockBytes = 16 * 1024;

struct Candidate {
    int query;
    int row;
    float lower;
};

// What the fast stage works on. Bounds: the computed |q|^2 + |t|^2 - 2 q.t
// is within errorScale * (|q| + |t|)^2 + absoluteSlack of the true squared
// distance; a row stays a candidate while its lower bound is not above
// widen * (smallest upper bound so far) + absoluteSlack.
struct Scan {
    const float* values;  // the pool's rows
    int stride, dims, rowCount;
    const float* squaredNorms;
    const float* norms;
    const float* queries;  // padded to the pool's stride, an even count
    int queryCount;        // real queries
    int paddedQueries;
    const float* queryNorms;
    const float* querySquared;
    float errorScale, widen, absoluteSlack;
    float* upperBounds;  // tileRows per query: one per row residue
    std::vector<Candidate>* candidates;

    int paddedRows() const { return (rowCount + tileRows - 1) / tileRows * tileRows; }
    int blockRows() const {
        return std::max(tileRows, blockBytes / (stride * int(sizeof(float))) / tileRows * tileRows);
    }
    void keep(int query, int row, float lower) const {
        if (query < queryCount && row < rowCount) candidates->push_back({query, row, lower});
    }
};

void scanPortable(const Scan& scan) {
    const int stride = scan.stride, paddedRows = scan.paddedRows(), blockRows = scan.blockRows();
    for (int begin = 0; begin < paddedRows; begin += blockRows) {
        const int end = std::min(paddedRows, begin + blockRows);
        for (int q = 0; q < scan.paddedQueries; ++q) {
            const float* query = scan.queries + size_t(q) * stride;
            const float a = scan.queryNorms[q], aa = scan.querySquared[q];
            float* upper = scan.upperBounds + size_t(q) * tileRows;
            for (int j = begin; j < end; ++j) {
                const float* row = scan.values + size_t(j) * stride;
                float dot = 0;
                for (int k = 0; k < stride; ++k) dot += query[k] * row[k];
                const float b = scan.norms[j];
                const float estimate = aa + scan.squaredNorms[j] - 2 * dot;
                const float error = scan.errorScale * (a + b) * (a + b) + scan.absoluteSlack;
                float& bound = upper[j % tileRows];
                if (estimate + error < bound) bound = estimate + error;
                const float lower = estimate - error;
                // Negated test: a NaN bound keeps the row.
                if (!(lower > bound * scan.widen + scan.absoluteSlack)) scan.keep(q, j, lower);
            }
        }
    }
}

#if POOL_MATCHER_X86
__attribute__((target("avx2,fma"))) void scanAvx2(const Scan& scan) {
    const int stride = scan.stride, paddedRows = scan.paddedRows(), blockRows = scan.blockRows();
    const __m256 errorScale = _mm256_set1_ps(scan.errorScale);
    const __m256 widen = _mm256_set1_ps(scan.widen);
    const __m256 slack = _mm256_set1_ps(scan.absoluteSlack);
    const __m256 minusTwo = _mm256_set1_ps(-2.f);
    for (int begin = 0; begin < paddedRows; begin += blockRows) {
        const int end = std::min(paddedRows, begin + blockRows);
        for (int q = 0; q < scan.paddedQueries; q += tileQueries) {
            const float* q0 = scan.queries + size_t(q) * stride;
            const float* q1 = q0 + stride;
            // Lanes 0-3: query q against rows j..j+3; lanes 4-7: query q+1.
            const __m256 a = _mm256_setr_m128(_mm_set1_ps(scan.queryNorms[q]),
                                              _mm_set1_ps(scan.queryNorms[q + 1]));
            const __m256 aa = _mm256_setr_m128(_mm_set1_ps(scan.querySquared[q]),
                                               _mm_set1_ps(scan.querySquared[q + 1]));
            float* upperOut = scan.upperBounds + size_t(q) * tileRows;
            __m256 upper = _mm256_loadu_ps(upperOut);
            for (int j = begin; j < end; j += tileRows) {
                const float* r0 = scan.values + size_t(j) * stride;
                const float* r1 = r0 + stride;
                const float* r2 = r1 + stride;
                const float* r3 = r2 + stride;
                __m256 d00 = _mm256_setzero_ps(), d01 = d00, d02 = d00, d03 = d00;
                __m256 d10 = d00, d11 = d00, d12 = d00, d13 = d00;
                for (int k = 0; k < stride; k += 8) {
                    __m256 x0 = _mm256_loadu_ps(q0 + k), x1 = _mm256_loadu_ps(q1 + k);
                    __m256 y0 = _mm256_loadu_ps(r0 + k), y1 = _mm256_loadu_ps(r1 + k);
                    __m256 y2 = _mm256_loadu_ps(r2 + k), y3 = _mm256_loadu_ps(r3 + k);
                    // Keep each loaded vector in a register: folding the loads
                    // into the multiply-adds would load every row twice.
                    __asm__("" : "+x"(y0), "+x"(y1), "+x"(y2), "+x"(y3));
                    d00 = _mm256_fmadd_ps(x0, y0, d00);
                    d01 = _mm256_fmadd_ps(x0, y1, d01);
                    d02 = _mm256_fmadd_ps(x0, y2, d02);
                    d03 = _mm256_fmadd_ps(x0, y3, d03);
                    d10 = _mm256_fmadd_ps(x1, y0, d10);
                    d11 = _mm256_fmadd_ps(x1, y1, d11);
                    d12 = _mm256_fmadd_ps(x1, y2, d12);
                    d13 = _mm256_fmadd_ps(x1, y3, d13);
                }
                // Reduce the eight accumulators into [q0.r0..q0.r3, q1.r0..q1.r3].
                const __m256 h0 = _mm256_hadd_ps(d00, d01), h1 = _mm256_hadd_ps(d02, d03);
                const __m256 h2 = _mm256_hadd_ps(d10, d11), h3 = _mm256_hadd_ps(d12, d13);
                const __m256 g0 = _mm256_hadd_ps(h0, h1), g1 = _mm256_hadd_ps(h2, h3);
                const __m256 dots = _mm256_add_ps(_mm256_permute2f128_ps(g0, g1, 0x20),
                                                  _mm256_permute2f128_ps(g0, g1, 0x31));

                const __m256 b = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(scan.norms + j));
                const __m256 bb =
                    _mm256_broadcast_ps(reinterpret_cast<const __m128*>(scan.squaredNorms + j));
                const __m256 estimate = _mm256_fmadd_ps(minusTwo, dots, _mm256_add_ps(aa, bb));
                const __m256 ab = _mm256_add_ps(a, b);
                const __m256 error = _mm256_fmadd_ps(_mm256_mul_ps(errorScale, ab), ab, slack);
                // min(new, old) keeps the old bound when the new one is NaN.
                upper = _mm256_min_ps(_mm256_add_ps(estimate, error), upper);
                const __m256 lower = _mm256_sub_ps(estimate, error);
                const __m256 threshold = _mm256_fmadd_ps(upper, widen, slack);
                // Not greater, unordered true: a NaN bound keeps the row.
                const int keep = _mm256_movemask_ps(_mm256_cmp_ps(lower, threshold, _CMP_NGT_UQ));
                if (keep) {
                    alignas(32) float lowers[8];
                    _mm256_store_ps(lowers, lower);
                    for (int lane = 0; lane < 8; ++lane)
                        if (keep & (1 << lane))
                            scan.keep(q + lane / tileRows, j + lane % tileRows, lowers[lane]);
                }
            }
            _mm256_storeu_ps(upperOut, upper);
        }
    }
}
#endif

// Squared norm and norm of `count` rows `stride` floats apart, in double.
void computeRowNorms(const float* rows, int stride, int dims, int count, float* squaredNorms,
                     float* norms) {
    for (int i = 0; i < count; ++i) {
        const float* row = rows + size_t(i) * stride;
        double sum = 0;
        for (int k = 0; k < dims; ++k) sum += double(row[k]) * row[k];
        squaredNorms[i] = float(sum);
        norms[i] = float(std::sqrt(sum));
    }
}

int32_t bitsOf(float value) {
    int32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

}  // namespace

void L2Pool::append(const cv::Mat& descriptors) {
    CV_Assert(descriptors.type() == CV_32FC1 && descriptors.dims == 2);
    if (rowCount == 0 && dims == 0) {
        dims = descriptors.cols;
        stride = (dims + 7) / 8 * 8;
    }
    CV_Assert(descriptors.cols == dims);
    const int first = rowCount;
    rowCount += descriptors.rows;
    const int paddedRows = (rowCount + tileRows - 1) / tileRows * tileRows;
    values.resize(size_t(paddedRows) * stride, 0.f);
    squaredNorms.resize(paddedRows, std::numeric_limits<float>::infinity());
    norms.resize(paddedRows, 0.f);
    for (int r = 0; r < descriptors.rows; ++r)
        std::memcpy(&values[size_t(first + r) * stride], descriptors.ptr(r),
                    sizeof(float) * size_t(dims));
    computeRowNorms(&values[size_t(first) * stride], stride, dims, descriptors.rows,
                    &squaredNorms[first], &norms[first]);
}

void L2Pool::clear() {
    dims = stride = rowCount = 0;
    values.clear();  // the vectors keep their capacity for the refill
    squaredNorms.clear();
    norms.clear();
}

void L2Pool::nearest(const cv::Mat& queryRows, int* bestRow, float* bestDistance,
                     bool portable) const {
    const int queryCount = queryRows.rows;
    std::fill(bestRow, bestRow + queryCount, -1);
    std::fill(bestDistance, bestDistance + queryCount, FLT_MAX);
    if (queryCount == 0 || rowCount == 0) return;
    CV_Assert(queryRows.type() == CV_32FC1 && queryRows.cols == dims);
    const float* queries = queryRows.ptr<float>();
    const size_t queryStep = queryRows.step1();

    // Error bounds, with generous slack. The computed |q|^2 + |t|^2 - 2 q.t
    // differs from the true squared distance by at most
    // errorScale * (|q| + |t|)^2; OpenCV's sum of squares is within a
    // relative (dims + 3) u of it and its float square root within u.
    const double u = std::ldexp(1.0, -24);
    const float errorScale = float(1.5 * (dims + 32) * u);
    const double g = (dims + 3) * u / (1 - (dims + 3) * u);
    const float widen =
        float((1 + g) / (1 - g) * std::pow((1 + u) / (1 - u), 2) * (1 + 8 * u));
    // Covers underflow of tiny squared terms.
    const float absoluteSlack = 1e-30f;

    // Queries copied into the pool's stride, an even number of them.
    const int paddedQueries = (queryCount + 1) / 2 * 2;
    std::vector<float> padded(size_t(paddedQueries) * stride, 0.f);
    for (int i = 0; i < queryCount; ++i)
        std::copy(queries + size_t(i) * queryStep, queries + size_t(i) * queryStep + dims,
                  padded.begin() + size_t(i) * stride);
    std::vector<float> querySquared(paddedQueries), queryNorm(paddedQueries);
    computeRowNorms(padded.data(), stride, dims, paddedQueries, querySquared.data(),
                    queryNorm.data());

    // Smallest upper bound so far (per query and row residue), and the rows
    // that might still beat it.
    std::vector<float> upperBounds(size_t(paddedQueries) * tileRows,
                                   std::numeric_limits<float>::infinity());
    std::vector<Candidate> candidates;
    candidates.reserve(size_t(queryCount) * 8);
    const Scan scan{values.data(),    stride,
                    dims,             rowCount,
                    squaredNorms.data(), norms.data(),
                    padded.data(),    queryCount,
                    paddedQueries,    queryNorm.data(),
                    querySquared.data(), errorScale,
                    widen,            absoluteSlack,
                    upperBounds.data(), &candidates};
#if POOL_MATCHER_X86
    static const bool hasAvx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    if (hasAvx2 && !portable)
        scanAvx2(scan);
    else
#endif
        scanPortable(scan);
    std::vector<float> smallestUpper(queryCount);
    for (int q = 0; q < queryCount; ++q)
        smallestUpper[q] = *std::min_element(&upperBounds[size_t(q) * tileRows],
                                             &upperBounds[size_t(q) * tileRows] + tileRows);

    // Candidates of one query are in increasing row order; keep that order.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& x, const Candidate& y) { return x.query < y.query; });
    std::vector<int32_t> bestBits(queryCount, bitsOf(FLT_MAX));
    for (const Candidate& c : candidates) {
        if (c.lower > smallestUpper[c.query] * widen + absoluteSlack) continue;
        const float* query = queries + size_t(c.query) * queryStep;
        const float* row = values.data() + size_t(c.row) * stride;
        const float distance = std::sqrt(cv::hal::normL2Sqr_(query, row, dims));
        const int32_t bits = bitsOf(distance);
        if (bits < bestBits[c.query]) {
            bestBits[c.query] = bits;
            bestRow[c.query] = c.row;
            bestDistance[c.query] = distance;
        }
    }
}
