// The AVX2 correlation kernel. The window is widened to 16 bits once; a
// 256-bit load at column x then holds the pixel pairs (x, x+1), (x+2, x+3),
// ..., and one multiply-add with a broadcast pair of template pixels adds two
// template columns to eight results at once: the load at x gives the even
// result columns, the load at x + 1 the odd ones. Products (at most 255 * 255)
// and their sums stay within 32 bits for templates up to 33025 pixels.

#include <immintrin.h>

#include <algorithm>

#include "fenwix/CellCorrelation.h"

#ifdef CELL_MATCHER_HAS_AVX2

namespace {

__attribute__((target("avx2"))) inline __m256i load(const void* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// Sixteen result columns per block, up to three blocks per pass over the
// template (six accumulators, the template pair and the loads fit the
// sixteen registers).
template <int Blocks>
__attribute__((target("avx2"))) void correlateBlocks(const int16_t* wide, int wideStep,
                                                     const int32_t* pairs, int pairCount,
                                                     int templRows, int32_t* out) {
    __m256i even[Blocks], odd[Blocks];
    for (int k = 0; k < Blocks; ++k) even[k] = odd[k] = _mm256_setzero_si256();
    for (int r = 0; r < templRows; ++r) {
        const int16_t* row = wide + r * wideStep;
        const int32_t* rowPairs = pairs + r * pairCount;
        for (int p = 0; p < pairCount; ++p) {
            const __m256i t = _mm256_set1_epi32(rowPairs[p]);
            const int16_t* at = row + 2 * p;
            for (int k = 0; k < Blocks; ++k) {
                even[k] = _mm256_add_epi32(even[k], _mm256_madd_epi16(load(at + 16 * k), t));
                odd[k] = _mm256_add_epi32(odd[k], _mm256_madd_epi16(load(at + 16 * k + 1), t));
            }
        }
    }
    for (int k = 0; k < Blocks; ++k) {
        // (x0 x2 .. x14) and (x1 x3 .. x15) back into column order.
        const __m256i low = _mm256_unpacklo_epi32(even[k], odd[k]);
        const __m256i high = _mm256_unpackhi_epi32(even[k], odd[k]);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 16 * k),
                            _mm256_permute2x128_si256(low, high, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 16 * k + 8),
                            _mm256_permute2x128_si256(low, high, 0x31));
    }
}

}  // namespace

__attribute__((target("avx2"))) void correlateAvx2(const CorrelationInput& in, int32_t* out,
                                                   int outStep,
                                                   std::vector<int16_t>& wideWindow,
                                                   std::vector<int32_t>& templatePairs) {
    const int blocks = (in.resultCols() + 15) / 16;
    const int pairCount = (in.templCols + 1) / 2;
    // The last load of a row reads 16 values from 16 * (blocks - 1) + 2 * pairCount - 1.
    const int wideStep = (16 * blocks + 2 * pairCount + 15) / 16 * 16;
    wideWindow.assign(size_t(wideStep) * in.windowRows, 0);
    for (int y = 0; y < in.windowRows; ++y) {
        const uint8_t* src = in.window + y * in.windowStep;
        std::copy(src, src + in.windowCols, wideWindow.begin() + size_t(y) * wideStep);
    }
    templatePairs.assign(size_t(pairCount) * in.templRows, 0);
    for (int r = 0; r < in.templRows; ++r) {
        const uint8_t* src = in.templ + r * in.templStep;
        for (int c = 0; c < in.templCols; ++c)
            templatePairs[size_t(r) * pairCount + c / 2] |= int32_t(src[c]) << (16 * (c % 2));
    }

    for (int y = 0; y < in.resultRows(); ++y) {
        const int16_t* rows = wideWindow.data() + size_t(y) * wideStep;
        int32_t* outRow = out + size_t(y) * outStep;
        for (int b = 0; b < blocks; b += 3) {
            const int16_t* at = rows + 16 * b;
            switch (std::min(3, blocks - b)) {
            case 3:
                correlateBlocks<3>(at, wideStep, templatePairs.data(), pairCount, in.templRows,
                                   outRow + 16 * b);
                break;
            case 2:
                correlateBlocks<2>(at, wideStep, templatePairs.data(), pairCount, in.templRows,
                                   outRow + 16 * b);
                break;
            default:
                correlateBlocks<1>(at, wideStep, templatePairs.data(), pairCount, in.templRows,
                                   outRow + 16 * b);
            }
        }
    }
}

__attribute__((target("avx2"))) float rowKeysAvx2(const int32_t* sums, const uint32_t* top,
                                                  const uint32_t* bottom, int templCols, int cols,
                                                  float* keys, float largest) {
    const __m256i one = _mm256_set1_epi32(1);
    __m256 most = _mm256_set1_ps(largest);
    int x = 0;
    for (; x + 8 <= cols; x += 8) {
        const __m256i energy = _mm256_add_epi32(
            _mm256_sub_epi32(load(bottom + x + templCols), load(bottom + x)),
            _mm256_sub_epi32(load(top + x), load(top + x + templCols)));
        const __m256 c = _mm256_cvtepi32_ps(load(sums + x));
        // Energies stay below 2^31: the signed maximum is the unsigned one.
        const __m256 key = _mm256_div_ps(_mm256_mul_ps(c, c),
                                         _mm256_cvtepi32_ps(_mm256_max_epi32(energy, one)));
        _mm256_storeu_ps(keys + x, key);
        most = _mm256_max_ps(most, key);
    }
    float lanes[8];
    _mm256_storeu_ps(lanes, most);
    for (float lane : lanes) largest = std::max(largest, lane);
    return rowKeysPortable(sums + x, top + x, bottom + x, templCols, cols - x, keys + x, largest);
}

__attribute__((target("avx2"))) int nextCandidateAvx2(const float* keys, int from, int count,
                                                      float threshold) {
    const __m256 limit = _mm256_set1_ps(threshold);
    for (; from + 8 <= count; from += 8) {
        const int hits =
            _mm256_movemask_ps(_mm256_cmp_ps(_mm256_loadu_ps(keys + from), limit, _CMP_GE_OQ));
        if (hits) return from + __builtin_ctz(unsigned(hits));
    }
    return nextCandidatePortable(keys, from, count, threshold);
}

#endif  // CELL_MATCHER_HAS_AVX2
