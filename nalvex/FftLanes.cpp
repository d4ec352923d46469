/*
 * Picks the vector width for a transform at run time: the AVX2 build when the caller allows it and
 * the processor supports it, otherwise two doubles per vector.
 */
#include "nalvex/FftLanes.h"

#include <cstddef>
#include <utility>

#include <opencv2/core.hpp>

#include "nalvex/FftLanesKernel.inc"

namespace fft_lanes {

#if defined(__x86_64__) || defined(__i386__)
bool transformAvx2(const FftPlan& plan, double* re, double* im, double* re2, double* im2,
                   int width);
bool hasAvx2() {
    // FMA is tested separately from AVX2, and the static keeps the answer after the first call.
    static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    return has;
}
#else
bool hasAvx2() { return false; }
#endif

bool transform(const FftPlan& plan, double* re, double* im, double* re2, double* im2, int width,
               bool avx2) {
    // Checked ahead of the choice, so both paths get the same guarantee.
    CV_Assert(width > 0 && width % kWidthStep == 0);
#if defined(__x86_64__) || defined(__i386__)
    if (avx2 && hasAvx2()) return transformAvx2(plan, re, im, re2, im2, width);
#endif
    typedef double V2 __attribute__((vector_size(16)));
    return transformLanes<V2>(plan, re, im, re2, im2, width);
}

}  // namespace fft_lanes
