// The AVX-512 VNNI correlation kernel. One dot-product instruction adds four
// products of unsigned template bytes and signed window bytes to each of
// sixteen 32-bit sums. The window is stored less 128 (so it fits a signed
// byte) and the template's sum times 128 is added back at the end. A 64-byte
// load at column x + s holds, in lane j, the four window bytes of result
// column x + 4j + s: four loads give 64 result columns. Every sum is exact in
// 32 bits for templates up to 33025 pixels.

#include "fenwix/CellCorrelation.h"

#ifdef CELL_MATCHER_HAS_AVX2

#include <immintrin.h>

#include <algorithm>

namespace {

#define VNNI_TARGET __attribute__((target("avx512f,avx512bw,avx512vnni")))

// A permutation index: lane m takes source lane at(m) (16 and up: the second source).
VNNI_TARGET inline __m512i index(int (*at)(int)) {
    alignas(64) int32_t values[16];
    for (int m = 0; m < 16; ++m) values[m] = at(m);
    return _mm512_load_si512(values);
}

// Sums of `Rows` consecutive result rows of one 64-column group: four
// accumulators a row, so the dot products of a row do not wait on each other.
template <int Rows>
VNNI_TARGET void correlateGroup(const int8_t* window, int windowStep, const uint32_t* quads,
                                int quadCount, int templRows, int32_t offset, int32_t* out,
                                int outStep) {
    __m512i sums[Rows][4];
    for (int i = 0; i < Rows; ++i)
        for (int s = 0; s < 4; ++s) sums[i][s] = _mm512_setzero_si512();
    for (int r = 0; r < templRows; ++r) {
        const uint32_t* rowQuads = quads + r * quadCount;
        for (int q = 0; q < quadCount; ++q) {
            const __m512i t = _mm512_set1_epi32(int(rowQuads[q]));
            for (int i = 0; i < Rows; ++i) {
                const int8_t* at = window + (r + i) * windowStep + 4 * q;
                for (int s = 0; s < 4; ++s)
                    sums[i][s] = _mm512_dpbusd_epi32(sums[i][s], t, _mm512_loadu_si512(at + s));
            }
        }
    }
    // Lane j of sums[s] is column 4j + s: first pairs of columns (4j, 4j + 1)
    // and (4j + 2, 4j + 3), then the pairs into column order.
    const __m512i pairsLow = index([](int m) { return (m % 2 ? 16 : 0) + m / 2; });
    const __m512i pairsHigh = index([](int m) { return (m % 2 ? 16 : 0) + 8 + m / 2; });
    const __m512i firstQuads =
        index([](int m) { return (m % 4 < 2 ? 0 : 14) + 2 * (m / 4) + m % 4; });
    const __m512i lastQuads =
        index([](int m) { return (m % 4 < 2 ? 8 : 22) + 2 * (m / 4) + m % 4; });
    const __m512i back = _mm512_set1_epi32(offset);
    for (int i = 0; i < Rows; ++i) {
        __m512i a[4];
        for (int s = 0; s < 4; ++s) a[s] = _mm512_add_epi32(sums[i][s], back);
        const __m512i low01 = _mm512_permutex2var_epi32(a[0], pairsLow, a[1]);
        const __m512i high01 = _mm512_permutex2var_epi32(a[0], pairsHigh, a[1]);
        const __m512i low23 = _mm512_permutex2var_epi32(a[2], pairsLow, a[3]);
        const __m512i high23 = _mm512_permutex2var_epi32(a[2], pairsHigh, a[3]);
        int32_t* row = out + i * outStep;
        _mm512_storeu_si512(row, _mm512_permutex2var_epi32(low01, firstQuads, low23));
        _mm512_storeu_si512(row + 16, _mm512_permutex2var_epi32(low01, lastQuads, low23));
        _mm512_storeu_si512(row + 32, _mm512_permutex2var_epi32(high01, firstQuads, high23));
        _mm512_storeu_si512(row + 48, _mm512_permutex2var_epi32(high01, lastQuads, high23));
    }
}

}  // namespace

VNNI_TARGET void correlateVnni(const CorrelationInput& in, int32_t* out, int outStep,
                               std::vector<int8_t>& window, std::vector<uint32_t>& templateQuads) {
    const int groups = (in.resultCols() + 63) / 64;
    const int quadCount = (in.templCols + 3) / 4;
    // The last load of a row reads 64 bytes from 64 * (groups - 1) + 4 * quadCount - 1.
    const int step = (64 * groups + 4 * quadCount + 63) / 64 * 64;
    // Columns past the window's meet only result columns past the result's or
    // zero template bytes; the masked loads never read beyond the window.
    window.resize(size_t(step) * in.windowRows);
    const __m512i flip = _mm512_set1_epi8(char(0x80));
    for (int y = 0; y < in.windowRows; ++y) {
        const uint8_t* src = in.window + y * in.windowStep;
        int8_t* dst = window.data() + size_t(y) * step;
        for (int x = 0; x < step; x += 64) {
            const int left = std::clamp(in.windowCols - x, 0, 64);
            const __mmask64 mask = left == 64 ? ~__mmask64(0) : (__mmask64(1) << left) - 1;
            _mm512_storeu_si512(dst + x,
                                _mm512_xor_si512(_mm512_maskz_loadu_epi8(mask, src + x), flip));
        }
    }
    templateQuads.assign(size_t(quadCount) * in.templRows, 0);
    int32_t templateSum = 0;
    for (int r = 0; r < in.templRows; ++r) {
        const uint8_t* src = in.templ + r * in.templStep;
        for (int c = 0; c < in.templCols; ++c) {
            templateQuads[size_t(r) * quadCount + c / 4] |= uint32_t(src[c]) << (8 * (c % 4));
            templateSum += src[c];
        }
    }
    // Each sum was taken over window - 128.
    const int32_t offset = 128 * templateSum;

    const int rows = in.resultRows();
    for (int g = 0; g < groups; ++g) {
        const int8_t* columns = window.data() + 64 * g;
        int32_t* outColumns = out + 64 * g;
        int y = 0;
        for (; y + 3 <= rows; y += 3)
            correlateGroup<3>(columns + size_t(y) * step, step, templateQuads.data(), quadCount,
                              in.templRows, offset, outColumns + size_t(y) * outStep, outStep);
        for (; y < rows; ++y)
            correlateGroup<1>(columns + size_t(y) * step, step, templateQuads.data(), quadCount,
                              in.templRows, offset, outColumns + size_t(y) * outStep, outStep);
    }
}

#endif  // CELL_MATCHER_HAS_AVX2
