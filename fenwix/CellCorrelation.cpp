// The portable kernels: plain loops that a compiler can vectorise for
// whatever the processor offers.

#include <algorithm>

#include "fenwix/CellCorrelation.h"

void correlatePortable(const CorrelationInput& in, int32_t* out, int outStep) {
    const int cols = in.resultCols();
    for (int y = 0; y < in.resultRows(); ++y) {
        int32_t* outRow = out + size_t(y) * outStep;
        // Clears just the real result columns; the rest of the row up to outStep is left as it
        // was.
        std::fill(outRow, outRow + cols, 0);
        for (int r = 0; r < in.templRows; ++r) {
            const uint8_t* windowRow = in.window + (y + r) * in.windowStep;
            const uint8_t* templRow = in.templ + r * in.templStep;
            for (int c = 0; c < in.templCols; ++c) {
                const int32_t t = templRow[c];
                const uint8_t* w = windowRow + c;
                // One template pixel is spread over the whole result row, so neighbouring columns
                // never depend on each other. Template {1, 2} over window {3, 4, 5} first gives 3,
                // 4, then adds 8, 10 for 11, 14.
                for (int x = 0; x < cols; ++x) outRow[x] += t * int32_t(w[x]);
            }
        }
    }
}

float rowKeysPortable(const int32_t* sums, const uint32_t* top, const uint32_t* bottom,
                      int templCols, int cols, float* keys, float largest) {
    for (int x = 0; x < cols; ++x) {
        // The corners may have wrapped, but unsigned subtraction wraps back to the true
        // difference.
        const uint32_t energy = bottom[x + templCols] - bottom[x] - top[x + templCols] + top[x];
        const float c = float(sums[x]);
        // The floor of 1 turns a black window's 0 / 0 into key 0.
        keys[x] = c * c / float(int32_t(std::max(energy, 1u)));
        largest = std::max(largest, keys[x]);
    }
    return largest;
}

// With no hit, or with `from` already at `count`, the answer is `count`, which ends the caller's
// loop.
int nextCandidatePortable(const float* keys, int from, int count, float threshold) {
    while (from < count && keys[from] < threshold) ++from;
    return from;
}
