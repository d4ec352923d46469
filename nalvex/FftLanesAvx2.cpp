// The AVX2 kernel of FftLanes.h: the shared stages compiled for four-double
// vectors with fused multiply-adds. Only code after the target pragma takes
// AVX2, so nothing inline from the headers above is built for it.

#include <cstddef>
#include <utility>

#include "nalvex/FftLanes.h"

#if defined(__x86_64__) || defined(__i386__)
#pragma GCC push_options
#pragma GCC target("avx2,fma")

#include "nalvex/FftLanesKernel.inc"

namespace fft_lanes {

bool transformAvx2(const FftPlan& plan, double* re, double* im, double* re2, double* im2,
                   int width) {
    typedef double V4 __attribute__((vector_size(32)));
    return transformLanes<V4>(plan, re, im, re2, im2, width);
}

}  // namespace fft_lanes

#pragma GCC pop_options
#endif
