/*
 * Keeps a sum of squared pixels per scene column, turns those into the energy of each window of a
 * result row, and picks out the blocks of locations whose correlation sum can still matter. The
 * caller first moves the column energies down one row, then derives the window energies from them,
 * then asks for one block after another with its current best key and threshold. The column
 * energies live in the caller's array and build on the previous row's, so rows must be taken in
 * order with none left out. The functions at the end choose between the portable and the AVX2
 * form.
 */
#include "nalvex/TemplateSearchRows.h"

#include <algorithm>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
// Set for x86 as such: the target attributes below compile AVX2 code without a build flag, so the
// avx2 argument may be true only on a processor that has it.
#define TEMPLATE_ROWS_HAS_AVX2 1
#endif

namespace template_rows {
namespace {

// Multiplying by e avoids a division. The clamp at 0 matters: sum 1 with bound 3 would otherwise
// give low = -2 and a false low key of 4 / e. While best and threshold are still 0, each location
// with positive energy passes.
bool mayCount(double sum, double e, double bound, double best, double threshold) {
    const double low = std::max(sum - bound, 0.0), high = sum + bound;
    return e > 0 && (low * low > best * e || high * high >= threshold * e);
}

bool blockMayCount(const double* sums, const double* energies, int n, double bound, double best,
                   double threshold) {
    int i = 0;
#ifdef __SSE2__
    const __m128d b = _mm_set1_pd(bound), zero = _mm_setzero_pd();
    const __m128d bestKey = _mm_set1_pd(best), least = _mm_set1_pd(threshold);
    __m128d any = zero;
    for (; i + 2 <= n; i += 2) {
        const __m128d e = _mm_loadu_pd(energies + i), sum = _mm_loadu_pd(sums + i);
        const __m128d low = _mm_max_pd(_mm_sub_pd(sum, b), zero), high = _mm_add_pd(sum, b);
        const __m128d raises = _mm_cmpgt_pd(_mm_mul_pd(low, low), _mm_mul_pd(bestKey, e));
        const __m128d passes = _mm_cmpge_pd(_mm_mul_pd(high, high), _mm_mul_pd(least, e));
        // The test e > 0 masks out empty windows, which would otherwise pass as 0 >= 0 when the
        // sum and the bound are 0.
        any = _mm_or_pd(any, _mm_and_pd(_mm_cmpgt_pd(e, zero), _mm_or_pd(raises, passes)));
    }
    if (_mm_movemask_pd(any) != 0) return true;
#endif
    // Takes what the pairs left, the last one of an odd n, or the whole block without SSE2.
    for (; i < n; ++i)
        if (mayCount(sums[i], energies[i], bound, best, threshold)) return true;
    return false;
}

void slideColumnsPortable(double* energy, const uint8_t* in, const uint8_t* out, int n) {
    if (out == nullptr)
        for (int x = 0; x < n; ++x) energy[x] += double(int(in[x]) * in[x]);
    else
        for (int x = 0; x < n; ++x) energy[x] += double(int(in[x]) * in[x] - int(out[x]) * out[x]);
}

void slideWindowsPortable(const double* column, int w, int cols, double* window) {
    // Eight stretches of the row, each a running sum of its own: eight
    // independent chains of additions instead of one.
    constexpr int kChains = 8;
    const int stretch = (cols + kChains - 1) / kChains;
    double running[kChains];
    for (int k = 0; k < kChains; ++k) {
        running[k] = 0;
        // Short rows leave some chains without windows: cols = 10 gives stretch = 2, and chains 5
        // to 7 would start at 10, 12 and 14. Starting them at 9 keeps the first sum inside the
        // column array; their values are never written, as x >= cols skips them.
        const int from = std::min(k * stretch, cols - 1);
        for (int x = from; x < from + w; ++x) running[k] += column[x];
    }
    for (int i = 0; i < stretch; ++i)
        for (int k = 0; k < kChains; ++k) {
            const int x = k * stretch + i;
            if (x >= cols) continue;
            // At i = 0 the chain already holds its first window in full; later steps add the
            // entering column and drop the leaving one.
            if (i > 0) running[k] += column[x + w - 1] - column[x - 1];
            window[x] = running[k];
        }
}

#ifdef TEMPLATE_ROWS_HAS_AVX2

// Reads exactly four bytes, at any alignment; a square is at most 65025, so 32 bits suffice.
__attribute__((target("avx2"))) inline __m256d squaresOf4(const uint8_t* p) {
    int32_t four;
    __builtin_memcpy(&four, p, 4);
    const __m128i v = _mm_cvtepu8_epi32(_mm_cvtsi32_si128(four));
    return _mm256_cvtepi32_pd(_mm_mullo_epi32(v, v));
}

__attribute__((target("avx2"))) void slideColumnsAvx2(double* energy, const uint8_t* in,
                                                      const uint8_t* out, int n) {
    int x = 0;
    for (; x + 4 <= n; x += 4) {
        __m256d d = squaresOf4(in + x);
        if (out != nullptr) d = _mm256_sub_pd(d, squaresOf4(out + x));
        _mm256_storeu_pd(energy + x, _mm256_add_pd(_mm256_loadu_pd(energy + x), d));
    }
    // A null out must stay null for the tail: offset by x it would no longer select the branch
    // that only adds.
    slideColumnsPortable(energy + x, in + x, out == nullptr ? nullptr : out + x, n - x);
}

// The sums of four columns from x, x + 1, x + 2 and x + 3 on.
__attribute__((target("avx2"))) inline __m256d fourColumns(const double* column) {
    return _mm256_add_pd(_mm256_add_pd(_mm256_loadu_pd(column), _mm256_loadu_pd(column + 1)),
                         _mm256_add_pd(_mm256_loadu_pd(column + 2), _mm256_loadu_pd(column + 3)));
}

__attribute__((target("avx2"))) void slideWindowsAvx2(const double* column, int w, int cols,
                                                      double* window) {
    // Four windows at a time: window[x + 4] = window[x] plus the four columns
    // entering, less the four leaving; every value an integer exact in double.
    if (cols < 8) return slideWindowsPortable(column, w, cols, window);
    // The first four windows are summed directly, as each later group is derived from the one
    // before it.
    for (int i = 0; i < 4; ++i) {
        double s = 0;
        for (int x = i; x < i + w; ++x) s += column[x];
        window[i] = s;
    }
    __m256d v = _mm256_loadu_pd(window);
    int x = 0;
    // The furthest column read is x + w + 6, which x + 8 <= cols keeps at or below the last one,
    // cols + w - 2.
    for (; x + 8 <= cols; x += 4) {
        v = _mm256_add_pd(v, _mm256_sub_pd(fourColumns(column + x + w), fourColumns(column + x)));
        _mm256_storeu_pd(window + x + 4, v);
    }
    // The loop has filled the windows up to x + 3. With cols = 10 it stops at x = 4, leaving
    // windows 8 and 9 to be slid singly.
    for (x += 4; x < cols; ++x) window[x] = window[x - 1] + column[x + w - 1] - column[x - 1];
}

// Always reads kBlock locations, so a shorter block at the row's end must go to blockMayCount.
__attribute__((target("avx2"))) bool blockMayCountAvx2(const double* sums, const double* energies,
                                                       double bound, double best,
                                                       double threshold) {
    const __m256d b = _mm256_set1_pd(bound), zero = _mm256_setzero_pd();
    const __m256d bestKey = _mm256_set1_pd(best), least = _mm256_set1_pd(threshold);
    __m256d any = zero;
    for (int i = 0; i < kBlock; i += 4) {
        const __m256d e = _mm256_loadu_pd(energies + i), sum = _mm256_loadu_pd(sums + i);
        const __m256d low = _mm256_max_pd(_mm256_sub_pd(sum, b), zero);
        const __m256d high = _mm256_add_pd(sum, b);
        const __m256d raises =
            _mm256_cmp_pd(_mm256_mul_pd(low, low), _mm256_mul_pd(bestKey, e), _CMP_GT_OQ);
        const __m256d passes =
            _mm256_cmp_pd(_mm256_mul_pd(high, high), _mm256_mul_pd(least, e), _CMP_GE_OQ);
        any = _mm256_or_pd(any, _mm256_and_pd(_mm256_cmp_pd(e, zero, _CMP_GT_OQ),
                                              _mm256_or_pd(raises, passes)));
    }
    return _mm256_movemask_pd(any) != 0;
}

#endif

}  // namespace

void slideColumns(double* energy, const uint8_t* in, const uint8_t* out, int n, bool avx2) {
#ifdef TEMPLATE_ROWS_HAS_AVX2
    if (avx2) return slideColumnsAvx2(energy, in, out, n);
#endif
    (void)avx2;
    slideColumnsPortable(energy, in, out, n);
}

void slideWindows(const double* column, int w, int cols, double* window, bool avx2) {
#ifdef TEMPLATE_ROWS_HAS_AVX2
    if (avx2) return slideWindowsAvx2(column, w, cols, window);
#endif
    (void)avx2;
    slideWindowsPortable(column, w, cols, window);
}

int nextBlock(const double* sums, const double* energies, int from, int to, double bound,
              double best, double threshold, bool avx2) {
    for (; from < to; from += kBlock) {
        const int n = std::min(kBlock, to - from);
#ifdef TEMPLATE_ROWS_HAS_AVX2
        if (avx2 && n == kBlock) {
            if (blockMayCountAvx2(sums + from, energies + from, bound, best, threshold))
                return from;
            continue;
        }
#endif
        if (blockMayCount(sums + from, energies + from, n, bound, best, threshold)) return from;
    }
    (void)avx2;
    // Stepping by whole blocks can carry from past to, as 32 + 16 = 48 for to = 40; returning to
    // itself ends the caller's loop, also when it resumes beyond the end.
    return to;
}

}  // namespace template_rows
