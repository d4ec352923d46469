#pragma once
// Many transforms of one length side by side: `width` lanes, element k of
// lane l at [k * width + l] of a real and an imaginary plane, each lane
// transformed as FftPlan says. The lanes are vector lanes, so every
// operation of a stage runs on whole vectors and no data is shuffled: a
// column transform runs on a block of columns as stored, a row transform on
// a block of rows once it is turned on its side.

#include "nalvex/FftPlan.h"

namespace fft_lanes {

// Lanes per vector of the widest kernel: `width` must be a multiple of it.
constexpr int kWidthStep = 4;

// Transforms the lanes of (re, im), (re2, im2) serving as scratch of the same
// size; returns false when the result is in (re, im), true when it is in
// (re2, im2). Planes aligned to 32 bytes. The AVX2 kernel (with fused
// multiply-adds) and the portable one both stay within the plan's bound.
bool transform(const FftPlan& plan, double* re, double* im, double* re2, double* im2, int width,
               bool avx2);

// Whether this processor runs the AVX2 kernel.
bool hasAvx2();

}  // namespace fft_lanes
