#include "matching/L2Pool.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>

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
// comparing the float bit patterns as integers, strictly smaller wins. The
// vector kernels measure a few head dimensions of every row first (a lower
// bound of the whole distance, bracketed alike) and the whole row only where
// that bound does not already rule it out.

namespace {

constexpr int tileRows = L2Pool::kHeadLanes;
// The largest squared norm of a row or query the fast stage takes: its sums
// |q|^2 + |t|^2 - 2 q.t, their partial sums and error bounds stay within a few
// times that, far from float's overflow.
constexpr float kLargestSquaredNorm = FLT_MAX / 64;
constexpr int kHeadLanes = L2Pool::kHeadLanes;
// Pool rows per block, so that a block stays in the first-level cache.
constexpr int blockBytes = 16 * 1024;
// Lower bounds the 8-bit head stage keeps at a time (queries times rows), so
// that they stay in the second-level cache.
constexpr int kLowerBoundFloats = 128 * 1024;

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
    // The head dimensions: the pool's in groups of kHeadLanes rows (one
    // dimension of the group's rows side by side), the queries' row by row.
    const float* heads;
    int headDims;
    const float* headSquared;
    const float* headNorms;
    const float* queryHeads;
    const float* queryHeadSquared;
    const float* queryHeadNorms;
    float headErrorScale;
    // The head dimensions quantized to 8 bits, four per 32-bit word: the
    // pool's signed, in groups of kHeadLanes rows (word p of the group's rows
    // side by side), with per row the scale, -128 times the sum of the
    // values, and the norms of the quantized head and of what quantizing
    // left; the queries' offset by 128 (unsigned), with their scale and
    // the two error factors of the quantized head dot (see quantizedHead).
    const uint32_t* headQuads;
    int headQuadCount;
    const float* quantScale;
    const int32_t* quantBias;
    const float* quantNorm;
    const float* quantResidual;
    const uint32_t* queryQuads;
    const float* queryQuantScale;
    const float* queryResidualFactor;
    const float* queryNormFactor;
    float* upperBounds;  // tileRows per query: one per row residue
    std::vector<Candidate>* candidates;

    int paddedRows() const { return (rowCount + tileRows - 1) / tileRows * tileRows; }
    int blockRows() const {
        return std::max(tileRows, blockBytes / (stride * int(sizeof(float))) / tileRows * tileRows);
    }
    // The two-stage kernels read the head table for every row, the rows themselves rarely.
    int headBlockRows() const {
        return std::max(tileRows,
                        blockBytes / (std::max(headDims, 1) * int(sizeof(float))) / tileRows * tileRows);
    }
    int quadBlockRows() const {
        return std::max(tileRows, blockBytes / (std::max(headQuadCount, 1) * 4) / tileRows * tileRows);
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
__attribute__((target("avx2,fma"))) inline float horizontalSum(__m256 v) {
    const __m128 s = _mm_add_ps(_mm256_castps256_ps128(v), _mm256_extractf128_ps(v, 1));
    const __m128 t = _mm_add_ps(s, _mm_movehl_ps(s, s));
    return _mm_cvtss_f32(_mm_add_ss(t, _mm_shuffle_ps(t, t, 1)));
}

// The second stage: the rows of the group starting at `first` whose bits are
// set in `keep` are measured over all dimensions; each tightens the query's
// upper bound and stays a candidate unless its lower bound is above it.
__attribute__((target("avx2,fma"))) inline void measureKept(const Scan& scan, int q, int first,
                                                            unsigned keep, float& upper) {
    const int stride = scan.stride;
    const float* query = scan.queries + size_t(q) * stride;
    const float a = scan.queryNorms[q], aa = scan.querySquared[q];
    while (keep) {
        const int row = first + __builtin_ctz(keep);
        keep &= keep - 1;
        if (row >= scan.rowCount) break;
        const float* values = scan.values + size_t(row) * stride;
        __m256 d0 = _mm256_setzero_ps(), d1 = d0;
        int i = 0;
        for (; i + 15 < stride; i += 16) {
            d0 = _mm256_fmadd_ps(_mm256_loadu_ps(query + i), _mm256_loadu_ps(values + i), d0);
            d1 = _mm256_fmadd_ps(_mm256_loadu_ps(query + i + 8), _mm256_loadu_ps(values + i + 8),
                                 d1);
        }
        if (i < stride)
            d0 = _mm256_fmadd_ps(_mm256_loadu_ps(query + i), _mm256_loadu_ps(values + i), d0);
        const float dot = horizontalSum(_mm256_add_ps(d0, d1));
        const float b = scan.norms[row];
        const float estimate = aa + scan.squaredNorms[row] - 2 * dot;
        const float error = scan.errorScale * (a + b) * (a + b) + scan.absoluteSlack;
        if (estimate + error < upper) upper = estimate + error;
        const float lower = estimate - error;
        if (!(lower > upper * scan.widen + scan.absoluteSlack)) scan.keep(q, row, lower);
    }
}

// Two stages per query and group of rows. First the distance over the head
// dimensions alone, a whole group at once from the transposed head table:
// it is a lower bound of the whole distance, and a row whose bound is already
// above the threshold is dropped without reading the rest of it. The rows
// that remain are measured over all dimensions (measureKept). This kernel
// takes a group as two halves of eight rows.
__attribute__((target("avx2,fma"))) void scanAvx2(const Scan& scan) {
    const int paddedRows = scan.paddedRows(), blockRows = scan.headBlockRows();
    const int headDims = scan.headDims;
    const __m256 minusTwo = _mm256_set1_ps(-2.f);
    const __m256 headScale = _mm256_set1_ps(scan.headErrorScale);
    const __m256 slack = _mm256_set1_ps(scan.absoluteSlack);
    for (int begin = 0; begin < paddedRows; begin += blockRows) {
        const int end = std::min(paddedRows, begin + blockRows);
        for (int q = 0; q < scan.queryCount; ++q) {
            const float* queryHead = scan.queryHeads + size_t(q) * headDims;
            const __m256 ha = _mm256_set1_ps(scan.queryHeadNorms[q]);
            const __m256 haa = _mm256_set1_ps(scan.queryHeadSquared[q]);
            float upper = scan.upperBounds[size_t(q) * tileRows];
            for (int j = begin; j < end; j += kHeadLanes) {
                for (int half = 0; half < kHeadLanes; half += 8) {
                    const float* head = scan.heads + size_t(j) * headDims + half;
                    // Four independent sums, so that the multiply-adds need not
                    // wait for one another.
                    __m256 dot[4] = {_mm256_setzero_ps(), _mm256_setzero_ps(),
                                     _mm256_setzero_ps(), _mm256_setzero_ps()};
                    int k = 0;
                    for (; k + 3 < headDims; k += 4)
                        for (int u = 0; u < 4; ++u)
                            dot[u] = _mm256_fmadd_ps(
                                _mm256_broadcast_ss(queryHead + k + u),
                                _mm256_loadu_ps(head + size_t(k + u) * kHeadLanes), dot[u]);
                    for (; k < headDims; ++k)
                        dot[0] = _mm256_fmadd_ps(_mm256_broadcast_ss(queryHead + k),
                                                 _mm256_loadu_ps(head + size_t(k) * kHeadLanes),
                                                 dot[0]);
                    const __m256 dots =
                        _mm256_add_ps(_mm256_add_ps(dot[0], dot[1]), _mm256_add_ps(dot[2], dot[3]));
                    const __m256 hb = _mm256_loadu_ps(scan.headNorms + j + half);
                    const __m256 hbb = _mm256_loadu_ps(scan.headSquared + j + half);
                    const __m256 estimate =
                        _mm256_fmadd_ps(minusTwo, dots, _mm256_add_ps(haa, hbb));
                    const __m256 ab = _mm256_add_ps(ha, hb);
                    const __m256 error = _mm256_fmadd_ps(_mm256_mul_ps(headScale, ab), ab, slack);
                    const __m256 threshold =
                        _mm256_set1_ps(upper * scan.widen + scan.absoluteSlack);
                    // Not greater, unordered true: a NaN bound keeps the row.
                    const unsigned keep = unsigned(_mm256_movemask_ps(_mm256_cmp_ps(
                        _mm256_sub_ps(estimate, error), threshold, _CMP_NGT_UQ)));
                    measureKept(scan, q, j + half, keep, upper);
                }
            }
            scan.upperBounds[size_t(q) * tileRows] = upper;
        }
    }
}

// The same two stages with a whole group of sixteen rows per vector, four
// groups at a time: each head value of the query is broadcast once for the
// four, so that loads, not multiply-adds, stop being what the search waits on.
__attribute__((target("avx512f,avx2,fma"))) void scanAvx512(const Scan& scan) {
    constexpr int kGroups = 4;
    const int paddedRows = scan.paddedRows(), blockRows = scan.headBlockRows();
    const int headDims = scan.headDims;
    const size_t groupFloats = size_t(headDims) * kHeadLanes;
    const __m512 minusTwo = _mm512_set1_ps(-2.f);
    const __m512 headScale = _mm512_set1_ps(scan.headErrorScale);
    const __m512 slack = _mm512_set1_ps(scan.absoluteSlack);
    for (int begin = 0; begin < paddedRows; begin += blockRows) {
        const int end = std::min(paddedRows, begin + blockRows);
        for (int q = 0; q < scan.queryCount; ++q) {
            const float* queryHead = scan.queryHeads + size_t(q) * headDims;
            const __m512 ha = _mm512_set1_ps(scan.queryHeadNorms[q]);
            const __m512 haa = _mm512_set1_ps(scan.queryHeadSquared[q]);
            float upper = scan.upperBounds[size_t(q) * tileRows];
            for (int j = begin; j < end; j += kGroups * kHeadLanes) {
                const int groups = std::min(kGroups, (end - j) / kHeadLanes);
                const float* head = scan.heads + size_t(j) * headDims;
                __m512 dot[kGroups] = {_mm512_setzero_ps(), _mm512_setzero_ps(),
                                       _mm512_setzero_ps(), _mm512_setzero_ps()};
                if (groups == kGroups) {
                    for (int k = 0; k < headDims; ++k) {
                        const __m512 x = _mm512_set1_ps(queryHead[k]);
                        for (int g = 0; g < kGroups; ++g)
                            dot[g] = _mm512_fmadd_ps(
                                x, _mm512_loadu_ps(head + g * groupFloats + size_t(k) * kHeadLanes),
                                dot[g]);
                    }
                } else {
                    for (int g = 0; g < groups; ++g)
                        for (int k = 0; k < headDims; ++k)
                            dot[g] = _mm512_fmadd_ps(
                                _mm512_set1_ps(queryHead[k]),
                                _mm512_loadu_ps(head + g * groupFloats + size_t(k) * kHeadLanes),
                                dot[g]);
                }
                for (int g = 0; g < groups; ++g) {
                    const int first = j + g * kHeadLanes;
                    const __m512 hb = _mm512_loadu_ps(scan.headNorms + first);
                    const __m512 hbb = _mm512_loadu_ps(scan.headSquared + first);
                    const __m512 estimate =
                        _mm512_fmadd_ps(minusTwo, dot[g], _mm512_add_ps(haa, hbb));
                    const __m512 ab = _mm512_add_ps(ha, hb);
                    const __m512 error = _mm512_fmadd_ps(_mm512_mul_ps(headScale, ab), ab, slack);
                    const __m512 threshold =
                        _mm512_set1_ps(upper * scan.widen + scan.absoluteSlack);
                    // Not greater, unordered true: a NaN bound keeps the row.
                    const unsigned keep = _mm512_cmp_ps_mask(_mm512_sub_ps(estimate, error),
                                                             threshold, _CMP_NGT_UQ);
                    measureKept(scan, q, first, keep, upper);
                }
            }
            scan.upperBounds[size_t(q) * tileRows] = upper;
        }
    }
}

#define L2_VNNI_TARGET __attribute__((target("avx512f,avx512bw,avx512vnni,avx2,fma")))
// Half `half` of v. The zero-masked forms here give every lane as the plain
// ones do; those (and the library's reductions) trip GCC 12's
// uninitialised-value warning in its header.
L2_VNNI_TARGET inline __m256 halfOf(__m512 v, int half) {
    return half ? _mm256_castpd_ps(_mm512_maskz_extractf64x4_pd(0xFF, _mm512_castps_pd(v), 1))
                : _mm256_castpd_ps(_mm512_maskz_extractf64x4_pd(0xFF, _mm512_castps_pd(v), 0));
}
L2_VNNI_TARGET inline float sumOfLanes(__m512 v) {
    return horizontalSum(_mm256_add_ps(halfOf(v, 0), halfOf(v, 1)));
}
L2_VNNI_TARGET inline float leastLane(__m512 v) {
    const __m256 m = _mm256_min_ps(halfOf(v, 0), halfOf(v, 1));
    const __m128 h = _mm_min_ps(_mm256_castps256_ps128(m), _mm256_extractf128_ps(m, 1));
    const __m128 t = _mm_min_ps(h, _mm_movehl_ps(h, h));
    return _mm_cvtss_f32(_mm_min_ss(t, _mm_shuffle_ps(t, t, 1)));
}
// Row `row` measured over all dimensions against query `q`: the computed
// squared distance, and its error bound in `error`. Four independent sums of
// sixteen lanes (the error bound holds for any order of summation).
L2_VNNI_TARGET __attribute__((always_inline)) inline float measuredEstimate(const Scan& scan, int q,
                                                                          int row, float& error) {
    const int stride = scan.stride;
    const float* query = scan.queries + size_t(q) * stride;
    const float* values = scan.values + size_t(row) * stride;
    __m512 d0 = _mm512_setzero_ps(), d1 = d0, d2 = d0, d3 = d0;
    int i = 0;
    for (; i + 63 < stride; i += 64) {
        d0 = _mm512_fmadd_ps(_mm512_loadu_ps(query + i), _mm512_loadu_ps(values + i), d0);
        d1 = _mm512_fmadd_ps(_mm512_loadu_ps(query + i + 16), _mm512_loadu_ps(values + i + 16), d1);
        d2 = _mm512_fmadd_ps(_mm512_loadu_ps(query + i + 32), _mm512_loadu_ps(values + i + 32), d2);
        d3 = _mm512_fmadd_ps(_mm512_loadu_ps(query + i + 48), _mm512_loadu_ps(values + i + 48), d3);
    }
    for (; i + 15 < stride; i += 16)
        d0 = _mm512_fmadd_ps(_mm512_loadu_ps(query + i), _mm512_loadu_ps(values + i), d0);
    if (i < stride)  // the stride is a multiple of 8
        d1 = _mm512_fmadd_ps(_mm512_maskz_loadu_ps(0xFF, query + i),
                             _mm512_maskz_loadu_ps(0xFF, values + i), d1);
    const float dot = sumOfLanes(_mm512_add_ps(_mm512_add_ps(d0, d1), _mm512_add_ps(d2, d3)));
    const float a = scan.queryNorms[q], b = scan.norms[row];
    error = scan.errorScale * (a + b) * (a + b) + scan.absoluteSlack;
    return scan.querySquared[q] + scan.squaredNorms[row] - 2 * dot;
}

// A query's terms of its head lower bounds over one block of rows: the
// bound is minusTwoScale * (row scale * quantized dot) + (row's squared head
// norm + offset), the offset being the query's squared head norm less the
// block's error term.
struct HeadQuery {
    const uint32_t* words;
    __m512 minusTwoScale, offset;
};

// `maxima`: the block's largest head norm, quantized head norm and residual.
L2_VNNI_TARGET inline HeadQuery headQuery(const Scan& scan, int q, const float* maxima) {
    const __m512 ab = _mm512_set1_ps(scan.queryHeadNorms[q] + maxima[0]);
    const __m512 error = _mm512_fmadd_ps(
        _mm512_set1_ps(maxima[2]), _mm512_set1_ps(scan.queryResidualFactor[q]),
        _mm512_fmadd_ps(_mm512_set1_ps(maxima[1]), _mm512_set1_ps(scan.queryNormFactor[q]),
                        _mm512_fmadd_ps(_mm512_mul_ps(_mm512_set1_ps(scan.headErrorScale), ab), ab,
                                        _mm512_set1_ps(scan.absoluteSlack))));
    return {scan.queryQuads + size_t(q) * scan.headQuadCount,
            _mm512_set1_ps(-2.f * scan.queryQuantScale[q]),
            _mm512_sub_ps(_mm512_set1_ps(scan.queryHeadSquared[q]), error)};
}

// The head lower bounds of rows [begin, end) for `count` queries at once, into
// out[i] + row. Each query's words stay in registers.
template <int fixedQuads, int count>
L2_VNNI_TARGET __attribute__((always_inline)) inline void headLowerBounds(
    const Scan& scan, int quads, const HeadQuery* queries, int begin, int end, float* const* out) {
    constexpr int maxQuads = fixedQuads ? fixedQuads : 8;
    if (fixedQuads) quads = fixedQuads;
    __m512i x[count][maxQuads];
    for (int i = 0; i < count; ++i)
        for (int k = 0; k < quads; ++k) x[i][k] = _mm512_set1_epi32(int(queries[i].words[k]));
    for (int j = begin; j < end; j += kHeadLanes) {
        const uint32_t* head = scan.headQuads + size_t(j) * quads;
        const __m512i bias = _mm512_loadu_si512(scan.quantBias + j);
        __m512i a[count];
        for (int i = 0; i < count; ++i) a[i] = bias;
        for (int k = 0; k < quads; ++k) {
            const __m512i words = _mm512_loadu_si512(head + size_t(k) * kHeadLanes);
            for (int i = 0; i < count; ++i) a[i] = _mm512_dpbusd_epi32(a[i], x[i][k], words);
        }
        const __m512 rowScale = _mm512_loadu_ps(scan.quantScale + j);
        const __m512 rowSquared = _mm512_loadu_ps(scan.headSquared + j);
        for (int i = 0; i < count; ++i) {
            // The zero-masked form converts every lane alike; the plain one
            // trips GCC 12's uninitialised-value warning in its header.
            const __m512 scaled = _mm512_mul_ps(
                _mm512_maskz_cvtepi32_ps(0xFFFF, a[i]), rowScale);
            const __m512 offset = _mm512_add_ps(rowSquared, queries[i].offset);
            _mm512_storeu_ps(out[i] + j, _mm512_fmadd_ps(queries[i].minusTwoScale, scaled, offset));
        }
    }
}

// Query q's upper bound lowered by the full measure of the first row of the
// smallest of its lower bounds `lower` (padding rows have +infinity): a row
// near the nearest one, so that the threshold starts near the nearest
// distance instead of at infinity.
L2_VNNI_TARGET inline void seedUpper(const Scan& scan, int q, const float* lower, int groups,
                                     float& upper) {
    // Four groups at a time, in independent minima.
    const __m512 infinity = _mm512_set1_ps(std::numeric_limits<float>::infinity());
    __m512 least[4] = {infinity, infinity, infinity, infinity};
    int g = 0;
    for (; g + 3 < groups; g += 4)
        for (int i = 0; i < 4; ++i)
            least[i] = _mm512_maskz_min_ps(0xFFFF, least[i],
                                           _mm512_loadu_ps(lower + (g + i) * kHeadLanes));
    for (; g < groups; ++g)
        least[0] = _mm512_maskz_min_ps(0xFFFF, least[0], _mm512_loadu_ps(lower + g * kHeadLanes));
    const __m512 smallest = _mm512_set1_ps(
        leastLane(_mm512_maskz_min_ps(0xFFFF, _mm512_maskz_min_ps(0xFFFF, least[0], least[1]),
                                      _mm512_maskz_min_ps(0xFFFF, least[2], least[3]))));
    for (g = 0; g < groups; ++g) {
        const unsigned at =
            _mm512_cmp_ps_mask(_mm512_loadu_ps(lower + g * kHeadLanes), smallest, _CMP_EQ_OQ);
        if (!at) continue;
        const int row = g * kHeadLanes + __builtin_ctz(at);
        if (row < scan.rowCount) {
            float error;
            upper = std::min(upper, measuredEstimate(scan, q, row, error) + error);
        }
        return;
    }
}

// The rows whose lower bound is not above `threshold` (not greater, unordered
// true: a NaN bound keeps the row), in row order into `rows` (room for the
// padded rows and one group more); their count. Four groups at a time, passed
// over together where none has such a row.
L2_VNNI_TARGET inline int gatherUnder(const float* lower, int groups, __m512 threshold, int* rows) {
    const __m512i lanes = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    int gathered = 0;
    for (int g = 0; g < groups; g += 4) {
        const int count = std::min(4, groups - g);
        __mmask16 keep[4] = {0, 0, 0, 0};
        for (int i = 0; i < count; ++i)
            keep[i] = _mm512_cmp_ps_mask(_mm512_loadu_ps(lower + (g + i) * kHeadLanes), threshold,
                                         _CMP_NGT_UQ);
        if (!(keep[0] | keep[1] | keep[2] | keep[3])) continue;
        for (int i = 0; i < count; ++i) {
            const __m512i group = _mm512_add_epi32(lanes, _mm512_set1_epi32((g + i) * kHeadLanes));
            _mm512_storeu_si512(rows + gathered, _mm512_maskz_compress_epi32(keep[i], group));
            gathered += __builtin_popcount(keep[i]);
        }
    }
    return gathered;
}

// The gathered rows measured in full, in row order: each lowers `upper` and
// stays a candidate unless its lower bound is then above the threshold.
L2_VNNI_TARGET inline void measureGathered(const Scan& scan, int q, const int* rows, int gathered,
                                           float& upper) {
    std::vector<Candidate>& candidates = *scan.candidates;
    size_t kept = candidates.size();
    candidates.resize(kept + size_t(gathered));
    for (int i = 0; i < gathered; ++i) {
        const int row = rows[i];
        if (row >= scan.rowCount) break;
        float error;
        const float estimate = measuredEstimate(scan, q, row, error);
        upper = std::min(upper, estimate + error);
        const float lower = estimate - error;
        candidates[kept] = {q, row, lower};
        kept += !(lower > upper * scan.widen + scan.absoluteSlack);
    }
    candidates.resize(kept);
}

// The head stage of scanAvx512 on the 8-bit head table (one instruction takes
// four head dimensions of sixteen rows), in two sweeps per chunk of queries.
// The first computes every row's lower bound for every query of the chunk, a
// block of rows at a time so that the block's head table stays in cache for
// the whole chunk. The quantized dot differs from the head dot by a bound
// formed per query and block from the block's largest norms of the quantized
// heads and of their residuals, and the lower bound is widened by it. The
// second, per query, seeds the threshold (seedUpper) and measures in full the
// rows whose lower bound is not above it.
template <int fixedQuads>
L2_VNNI_TARGET void scanVnniQuads(const Scan& scan) {
    const int quads = fixedQuads ? fixedQuads : scan.headQuadCount;
    const int paddedRows = scan.paddedRows(), blockRows = scan.quadBlockRows();
    const int groups = paddedRows / kHeadLanes;
    const int blocks = (paddedRows + blockRows - 1) / blockRows;
    // The largest head norm and quantization norms of every block: the error
    // term of every row in the block is at most the one formed from them (the
    // rounded operations are monotone in each nonnegative input).
    std::vector<float> blockMaxima(size_t(blocks) * 3, 0.f);
    for (int b = 0; b < blocks; ++b) {
        float* maxima = &blockMaxima[size_t(b) * 3];
        for (int j = b * blockRows; j < std::min(paddedRows, (b + 1) * blockRows); ++j) {
            maxima[0] = std::max(maxima[0], scan.headNorms[j]);
            maxima[1] = std::max(maxima[1], scan.quantNorm[j]);
            maxima[2] = std::max(maxima[2], scan.quantResidual[j]);
        }
    }
    const int chunk = std::clamp(kLowerBoundFloats / paddedRows, 1, scan.queryCount);
    // Written in full before they are read: left uninitialised.
    const std::unique_ptr<float[]> lowers(new float[size_t(chunk) * paddedRows]);
    const std::unique_ptr<int[]> rows(new int[size_t(paddedRows) + kHeadLanes]);
    for (int q0 = 0; q0 < scan.queryCount; q0 += chunk) {
        const int q1 = std::min(scan.queryCount, q0 + chunk);
        const auto lowerOf = [&](int q) { return &lowers[size_t(q - q0) * paddedRows]; };
        for (int b = 0; b < blocks; ++b) {
            const int begin = b * blockRows, end = std::min(paddedRows, begin + blockRows);
            const float* maxima = &blockMaxima[size_t(b) * 3];
            // Two queries at a time share every load of the head table.
            int q = q0;
            for (; q + 1 < q1; q += 2) {
                const HeadQuery both[2] = {headQuery(scan, q, maxima),
                                           headQuery(scan, q + 1, maxima)};
                float* const out[2] = {lowerOf(q), lowerOf(q + 1)};
                headLowerBounds<fixedQuads, 2>(scan, quads, both, begin, end, out);
            }
            if (q < q1) {
                const HeadQuery one[1] = {headQuery(scan, q, maxima)};
                float* const out[1] = {lowerOf(q)};
                headLowerBounds<fixedQuads, 1>(scan, quads, one, begin, end, out);
            }
        }
        for (int q = q0; q < q1; ++q) {
            float upper = scan.upperBounds[size_t(q) * tileRows];
            seedUpper(scan, q, lowerOf(q), groups, upper);
            const __m512 threshold = _mm512_set1_ps(upper * scan.widen + scan.absoluteSlack);
            const int gathered = gatherUnder(lowerOf(q), groups, threshold, rows.get());
            measureGathered(scan, q, rows.get(), gathered, upper);
            scan.upperBounds[size_t(q) * tileRows] = upper;
        }
    }
}

L2_VNNI_TARGET void scanAvx512Vnni(const Scan& scan) {
    CV_Assert(scan.headQuadCount <= 8);
    switch (scan.headQuadCount) {
        case 8:
            return scanVnniQuads<8>(scan);  // 32 head dimensions
        case 4:
            return scanVnniQuads<4>(scan);  // 16
        default:
            return scanVnniQuads<0>(scan);
    }
}
#endif

// The sum of squares of x[0, n) in double, in four independent sums (the
// bounds hold for a norm in any order of summation).
double sumOfSquaresPortable(const float* x, int n) {
    double s[4] = {0, 0, 0, 0};
    int k = 0;
    for (; k + 3 < n; k += 4)
        for (int l = 0; l < 4; ++l) s[l] += double(x[k + l]) * x[k + l];
    for (; k < n; ++k) s[0] += double(x[k]) * x[k];
    return (s[0] + s[1]) + (s[2] + s[3]);
}

// The dimensions the first stage measures. SURF's 64 or 128 values are
// sixteen subregions of 4 or 8, row by row: the four central subregions carry
// the most weight, so their distance alone already rules out most rows.
// Other widths take their first sixteen dimensions.
std::vector<int> chooseHeadDims(int dims) {
    std::vector<int> head;
    if (dims == 64 || dims == 128) {
        const int perBlock = dims / 16;
        for (int block : {5, 6, 9, 10})
            for (int e = 0; e < perBlock; ++e) head.push_back(block * perBlock + e);
    } else {
        for (int k = 0; k < std::min(dims, 16); ++k) head.push_back(k);
    }
    return head;
}

int32_t bitsOf(float value) {
    int32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// A row's head dimensions as 8-bit integers: head ~ scale * values, values
// in [-127, 127] (padded with zeros to whole words), with the norm of the
// quantized head (scale * values) and of the residual (head minus it),
// each rounded up.
struct QuantizedHead {
    float scale = 0;
    int sum = 0;
    float norm = 0, residual = 0;
};

QuantizedHead quantizeHeadPortable(const float* head, int n, int8_t* values) {
    QuantizedHead h;
    double largest = 0;
    for (int k = 0; k < n; ++k) largest = std::max(largest, std::fabs(double(head[k])));
    // A row with values that are not finite is only ever searched in full.
    if (!std::isfinite(largest)) {
        std::fill(values, values + n, int8_t(0));
        return h;
    }
    h.scale = float(largest / 127);
    const double scale = h.scale;
    double norms[2] = {0, 0}, residuals[2] = {0, 0};
    for (int k = 0; k < n; ++k) {
        // Rounded to the nearest integer, ties to even, as nearbyint does, by
        // adding and taking away 1.5 * 2^52 (the quotient is below 2^51).
        const double x = head[k];
        const double rounded = scale > 0 ? (x / scale + 0x1.8p52) - 0x1.8p52 : 0;
        const double v = std::max(-127.0, std::min(127.0, rounded));
        values[k] = int8_t(v);
        h.sum += int(v);
        const double approx = scale * v;
        norms[k & 1] += approx * approx;
        residuals[k & 1] += (x - approx) * (x - approx);
    }
    const double norm = norms[0] + norms[1], residual = residuals[0] + residuals[1];
    // Rounded up: the float conversions lose at most one part in 2^24.
    const double up = 1 + std::ldexp(1.0, -20);
    h.norm = float(std::sqrt(norm) * up);
    h.residual = float(std::sqrt(residual) * up);
    return h;
}

#if POOL_MATCHER_X86
#define L2_AVX512_TARGET __attribute__((target("avx512f,avx2,fma")))
// x[0, n) in doubles, sixteen values at a time: the two halves, zero past n.
// (The zero-masked forms give every lane as the plain ones do; those trip
// GCC 12's uninitialised-value warning in its header.)
L2_AVX512_TARGET inline void loadDoubles(const float* x, int n, __m512d& low, __m512d& high) {
    const __m512d v = _mm512_castps_pd(
        _mm512_maskz_loadu_ps(n >= 16 ? __mmask16(0xFFFF) : __mmask16((1u << n) - 1), x));
    low = _mm512_maskz_cvtps_pd(0xFF, _mm256_castpd_ps(_mm512_maskz_extractf64x4_pd(0xFF, v, 0)));
    high = _mm512_maskz_cvtps_pd(0xFF, _mm256_castpd_ps(_mm512_maskz_extractf64x4_pd(0xFF, v, 1)));
}

L2_AVX512_TARGET inline double sumOfLanes(__m512d v) {
    alignas(64) double lanes[8];
    _mm512_store_pd(lanes, v);
    return ((lanes[0] + lanes[1]) + (lanes[2] + lanes[3])) +
           ((lanes[4] + lanes[5]) + (lanes[6] + lanes[7]));
}

// sumOfSquaresPortable, eight lanes at a time.
L2_AVX512_TARGET double sumOfSquaresAvx512(const float* x, int n) {
    __m512d s0 = _mm512_setzero_pd(), s1 = s0;
    for (int k = 0; k < n; k += 16) {
        __m512d low, high;
        loadDoubles(x + k, n - k, low, high);
        s0 = _mm512_fmadd_pd(low, low, s0);
        s1 = _mm512_fmadd_pd(high, high, s1);
    }
    return sumOfLanes(_mm512_add_pd(s0, s1));
}

// quantizeHeadPortable, eight values at a time; heads of up to 32 values.
L2_AVX512_TARGET QuantizedHead quantizeHeadAvx512(const float* head, int n, int8_t* values) {
    CV_DbgAssert(n <= 32);
    QuantizedHead h;
    __m512d x[4];
    __m512d largest = _mm512_setzero_pd();
    for (int c = 0; c < 2; ++c) {
        loadDoubles(head + 16 * c, n - 16 * c, x[2 * c], x[2 * c + 1]);
        if (n <= 16) break;
    }
    const int vectors = (n + 7) / 8;
    for (int v = 0; v < vectors; ++v)
        largest = _mm512_maskz_max_pd(0xFF, largest, _mm512_abs_pd(x[v]));
    alignas(64) double lanes[8];
    _mm512_store_pd(lanes, largest);
    const double most = *std::max_element(lanes, lanes + 8);
    if (!std::isfinite(most)) {
        std::fill(values, values + n, int8_t(0));
        return h;
    }
    h.scale = float(most / 127);
    const double scale = h.scale;
    // A head of zeros (a zero scale) is divided by one instead.
    const __m512d scaleV = _mm512_set1_pd(scale), divisor = _mm512_set1_pd(scale > 0 ? scale : 1);
    const __m512d shift = _mm512_set1_pd(0x1.8p52), limit = _mm512_set1_pd(127);
    __m512d norm = _mm512_setzero_pd(), residual = norm;
    alignas(32) int32_t integers[32];
    for (int v = 0; v < vectors; ++v) {
        // Rounded as quantizeHeadPortable rounds; the lanes past n are zero.
        const __m512d rounded =
            _mm512_sub_pd(_mm512_add_pd(_mm512_div_pd(x[v], divisor), shift), shift);
        const __m512d floor = _mm512_sub_pd(_mm512_setzero_pd(), limit);
        const __m512d clamped =
            _mm512_maskz_min_pd(0xFF, limit, _mm512_maskz_max_pd(0xFF, floor, rounded));
        _mm256_store_si256(reinterpret_cast<__m256i*>(integers + 8 * v),
                           _mm512_maskz_cvtpd_epi32(0xFF, clamped));
        const __m512d approx = _mm512_mul_pd(scaleV, clamped);
        norm = _mm512_fmadd_pd(approx, approx, norm);
        const __m512d left = _mm512_sub_pd(x[v], approx);
        residual = _mm512_fmadd_pd(left, left, residual);
    }
    for (int k = 0; k < n; ++k) {
        values[k] = int8_t(integers[k]);
        h.sum += integers[k];
    }
    // Rounded up as in quantizeHeadPortable.
    const double up = 1 + std::ldexp(1.0, -20);
    h.norm = float(std::sqrt(sumOfLanes(norm)) * up);
    h.residual = float(std::sqrt(sumOfLanes(residual)) * up);
    return h;
}
#endif

// The processor's vector extensions the kernels use.
struct VectorUnits {
    bool avx2 = false, avx512 = false, vnni = false;
};

const VectorUnits& vectorUnits() {
    static const VectorUnits units = [] {
        VectorUnits u;
#if POOL_MATCHER_X86
        u.avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
        u.avx512 = u.avx2 && __builtin_cpu_supports("avx512f");
        u.vnni = u.avx512 && __builtin_cpu_supports("avx512bw") &&
                 __builtin_cpu_supports("avx512vnni");
#endif
        return u;
    }();
    return units;
}

// Squared norm and norm of x[0, n), in double; eight lanes at a time where
// the processor has 512-bit vectors.
void normsOf(const float* x, int n, float& squared, float& norm) {
#if POOL_MATCHER_X86
    const double sum = vectorUnits().avx512 ? sumOfSquaresAvx512(x, n) : sumOfSquaresPortable(x, n);
#else
    const double sum = sumOfSquaresPortable(x, n);
#endif
    squared = float(sum);
    norm = float(std::sqrt(sum));
}

// Squared norm and norm of `count` rows `stride` floats apart.
void computeRowNorms(const float* rows, int stride, int dims, int count, float* squaredNorms,
                     float* norms) {
    for (int i = 0; i < count; ++i)
        normsOf(rows + size_t(i) * stride, dims, squaredNorms[i], norms[i]);
}

// quantizeHeadPortable, eight values at a time where the processor has
// 512-bit vectors (the same integers).
QuantizedHead quantizeHead(const float* head, int n, int8_t* values) {
#if POOL_MATCHER_X86
    if (vectorUnits().avx512) return quantizeHeadAvx512(head, n, values);
#endif
    return quantizeHeadPortable(head, n, values);
}

}  // namespace

void L2Pool::append(const cv::Mat& descriptors) {
    CV_Assert(descriptors.type() == CV_32FC1 && descriptors.dims == 2);
    if (rowCount == 0 && dims == 0) {
        dims = descriptors.cols;
        stride = (dims + 7) / 8 * 8;
        headIndex = chooseHeadDims(dims);
    }
    CV_Assert(descriptors.cols == dims);
    const int first = rowCount;
    rowCount += descriptors.rows;
    const int paddedRows = (rowCount + tileRows - 1) / tileRows * tileRows;
    const int headDims = int(headIndex.size());
    values.resize(size_t(paddedRows) * stride, 0.f);
    squaredNorms.resize(paddedRows, std::numeric_limits<float>::infinity());
    norms.resize(paddedRows, 0.f);
    heads.resize(size_t(paddedRows) * headDims, 0.f);
    const int quads = (headDims + 3) / 4;
    headQuads.resize(size_t(paddedRows) * quads, 0u);
    quantScale.resize(paddedRows, 0.f);
    quantBias.resize(paddedRows, 0);
    quantNorm.resize(paddedRows, 0.f);
    quantResidual.resize(paddedRows, 0.f);
    std::vector<int8_t> quantized(size_t(quads) * 4);
    std::vector<float> head(static_cast<size_t>(headDims));
    headSquared.resize(paddedRows, std::numeric_limits<float>::infinity());
    headNorms.resize(paddedRows, 0.f);
    for (int r = 0; r < descriptors.rows; ++r) {
        const int j = first + r;
        float* row = &values[size_t(j) * stride];
        std::memcpy(row, descriptors.ptr(r), sizeof(float) * size_t(dims));
        float* group = &heads[size_t(j / kHeadLanes) * kHeadLanes * headDims + j % kHeadLanes];
        for (int k = 0; k < headDims; ++k) {
            head[size_t(k)] = row[headIndex[size_t(k)]];
            group[size_t(k) * kHeadLanes] = head[size_t(k)];
        }
        std::fill(quantized.begin(), quantized.end(), int8_t(0));
        const QuantizedHead h = quantizeHead(head.data(), headDims, quantized.data());
        uint32_t* quadGroup = &headQuads[size_t(j / kHeadLanes) * kHeadLanes * quads + j % kHeadLanes];
        for (int p = 0; p < quads; ++p)
            std::memcpy(&quadGroup[size_t(p) * kHeadLanes], &quantized[size_t(p) * 4], 4);
        quantScale[j] = h.scale;
        quantBias[j] = -128 * h.sum;
        quantNorm[j] = h.norm;
        quantResidual[j] = h.residual;
        normsOf(head.data(), headDims, headSquared[j], headNorms[j]);
    }
    computeRowNorms(&values[size_t(first) * stride], stride, dims, descriptors.rows,
                    &squaredNorms[first], &norms[first]);
    for (int j = first; j < rowCount; ++j)
        if (!(squaredNorms[j] <= kLargestSquaredNorm)) largeNorms = true;
}

void L2Pool::clear() {
    dims = stride = rowCount = 0;
    largeNorms = false;
    headIndex.clear();
    values.clear();  // the vectors keep their capacity for the refill
    squaredNorms.clear();
    norms.clear();
    heads.clear();
    headQuads.clear();
    quantScale.clear();
    quantBias.clear();
    quantNorm.clear();
    quantResidual.clear();
    headSquared.clear();
    headNorms.clear();
}

void L2Pool::nearest(const cv::Mat& queryRows, int* bestRow, float* bestDistance,
                     Kernel kernel) const {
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
    if (largeNorms || std::any_of(querySquared.begin(), querySquared.begin() + queryCount,
                                  [](float n) { return !(n <= kLargestSquaredNorm); })) {
        nearestInFull(queries, queryStep, queryCount, bestRow, bestDistance);
        return;
    }
    const int headDims = int(headIndex.size());
    std::vector<float> queryHeads(size_t(queryCount) * headDims);
    std::vector<float> queryHeadSquared(queryCount), queryHeadNorms(queryCount);
    // With q ~ q' and t ~ t' quantized and r, s what quantizing left,
    // |q.t - q'.t'| <= |q'| |s| + |r| |t'| + |r| |s|, and the quantized dot
    // as the kernel forms it (integer sum, one product by each scale) is
    // within 3u |q'| |t'| of q'.t'. The estimate takes -2 times the dot;
    // the factors are widened by a part in 2^10 for their own rounding.
    const int headQuadCount = (headDims + 3) / 4;
    std::vector<uint32_t> queryQuads(size_t(queryCount) * headQuadCount);
    std::vector<float> queryQuantScale(queryCount), queryResidualFactor(queryCount),
        queryNormFactor(queryCount);
    std::vector<int8_t> quantized(size_t(headQuadCount) * 4);
    const double wider = 2 * (1 + std::ldexp(1.0, -10));
    for (int i = 0; i < queryCount; ++i) {
        const float* query = &padded[size_t(i) * stride];
        float* head = &queryHeads[size_t(i) * headDims];
        for (int k = 0; k < headDims; ++k) head[k] = query[headIndex[size_t(k)]];
        normsOf(head, headDims, queryHeadSquared[i], queryHeadNorms[i]);
        std::fill(quantized.begin(), quantized.end(), int8_t(0));
        const QuantizedHead h = quantizeHead(head, headDims, quantized.data());
        for (int p = 0; p < headQuadCount; ++p) {
            uint32_t word = 0;  // offset by 128: the instruction takes these unsigned
            for (int b = 0; b < 4; ++b)
                word |= uint32_t(uint8_t(quantized[size_t(p) * 4 + b] + 128)) << (8 * b);
            queryQuads[size_t(i) * headQuadCount + p] = word;
        }
        queryQuantScale[i] = h.scale;
        queryResidualFactor[i] = float(wider * (double(h.norm) + h.residual));
        queryNormFactor[i] = float(wider * (double(h.residual) + 3 * u * h.norm));
    }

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
                    heads.data(),     headDims,
                    headSquared.data(), headNorms.data(),
                    queryHeads.data(), queryHeadSquared.data(),
                    queryHeadNorms.data(), float(1.5 * (headDims + 32) * u),
                    headQuads.data(),  headQuadCount,
                    quantScale.data(), quantBias.data(),
                    quantNorm.data(),  quantResidual.data(),
                    queryQuads.data(), queryQuantScale.data(),
                    queryResidualFactor.data(), queryNormFactor.data(),
                    upperBounds.data(), &candidates};
#if POOL_MATCHER_X86
    const VectorUnits& units = vectorUnits();
    if (kernel == Kernel::Fastest && units.vnni)
        scanAvx512Vnni(scan);
    else if ((kernel == Kernel::Fastest || kernel == Kernel::Avx512) && units.avx512)
        scanAvx512(scan);
    else if (kernel != Kernel::Portable && units.avx2)
        scanAvx2(scan);
    else
#endif
        scanPortable(scan);
    std::vector<float> smallestUpper(queryCount);
    for (int q = 0; q < queryCount; ++q)
        smallestUpper[q] = *std::min_element(&upperBounds[size_t(q) * tileRows],
                                             &upperBounds[size_t(q) * tileRows] + tileRows);

    // Candidates of one query are in increasing row order; keep that order.
    // (The 8-bit kernel gives them query by query already.)
    const auto byQuery = [](const Candidate& x, const Candidate& y) { return x.query < y.query; };
    if (!std::is_sorted(candidates.begin(), candidates.end(), byQuery))
        std::stable_sort(candidates.begin(), candidates.end(), byQuery);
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

void L2Pool::nearestInFull(const float* queries, size_t queryStep, int queryCount, int* bestRow,
                           float* bestDistance) const {
    for (int q = 0; q < queryCount; ++q) {
        int32_t bestBits = bitsOf(FLT_MAX);
        for (int j = 0; j < rowCount; ++j) {
            const float distance =
                std::sqrt(cv::hal::normL2Sqr_(queries + size_t(q) * queryStep, &values[size_t(j) * stride], dims));
            if (bitsOf(distance) < bestBits) {
                bestBits = bitsOf(distance);
                bestRow[q] = j;
                bestDistance[q] = distance;
            }
        }
    }
}
