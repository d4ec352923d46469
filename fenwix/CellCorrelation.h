#pragma once
// The correlation kernels behind CellMatcher: every sum of products of an
// 8-bit template over an 8-bit window, exact in 32-bit integers.

#include <cstddef>
#include <cstdint>
#include <vector>

struct CorrelationInput {
    const uint8_t* window;
    size_t windowStep;  // bytes from one window row to the next
    int windowCols, windowRows;
    const uint8_t* templ;
    size_t templStep;
    int templCols, templRows;
    int resultCols() const { return windowCols - templCols + 1; }
    int resultRows() const { return windowRows - templRows + 1; }
};

// The squared scores of one result row, key[x] = c^2 / max(e, 1) in single
// precision from the sums c and the window energies e: e is the box sum
// bottom[x + templCols] - bottom[x] - top[x + templCols] + top[x] of an
// integral of squares modulo 2^32 (exact below 2^31). Returns the largest key
// (at least `largest`).
float rowKeysPortable(const int32_t* sums, const uint32_t* top, const uint32_t* bottom,
                      int templCols, int cols, float* keys, float largest);

// The first index from `from` on whose key reaches `threshold`, or `count`.
int nextCandidatePortable(const float* keys, int from, int count, float threshold);

// Row r of the result starts at out + r * outStep; outStep is at least
// resultCols() rounded up to a multiple of 16 (of 64 for the VNNI kernel). Columns past resultCols() of a
// row are scratch.
void correlatePortable(const CorrelationInput& in, int32_t* out, int outStep);

#if defined(__x86_64__) || defined(__i386__)
#define CELL_MATCHER_HAS_AVX2 1
// The same sums with 16-bit multiply-adds; the scratch vectors grow once.
void correlateAvx2(const CorrelationInput& in, int32_t* out, int outStep,
                   std::vector<int16_t>& wideWindow, std::vector<int32_t>& templatePairs);
// The same sums with 8-bit dot products (AVX-512 VNNI).
void correlateVnni(const CorrelationInput& in, int32_t* out, int outStep,
                   std::vector<int8_t>& window, std::vector<uint32_t>& templateQuads);
int nextCandidateAvx2(const float* keys, int from, int count, float threshold);
// The same keys, eight at a time (IEEE operations: the same values).
float rowKeysAvx2(const int32_t* sums, const uint32_t* top, const uint32_t* bottom, int templCols,
                  int cols, float* keys, float largest);
#endif
