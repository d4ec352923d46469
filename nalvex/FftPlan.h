#pragma once
// One length of the discrete Fourier transform, X[k] = sum_t x[t] w^(tk) with
// w = exp(-2 pi i / n), taken as a product of radix 2, 3, 4 and 5 stages
// (self-sorting, so the output comes in natural order), with every stage's
// twiddle factors computed in extended precision and rounded once. The plan
// carries a proven bound on the transform's normwise relative error, so a
// caller can bound what any transform with it computes (fftLanes, FftLanes.h).

#include <vector>

class FftPlan {
public:
    // The smallest length >= n whose only prime factors are 2, 3 and 5.
    static int smoothLength(int n);

    // n >= 1 with no prime factor above 5.
    explicit FftPlan(int n);

    // One stage: `radix` sums of `m` input groups; twiddle factor
    // w_n'^(p u), n' = radix m the stage's length, at [p (radix - 1) + u - 1].
    struct Stage {
        int radix, m;
        std::vector<double> twiddleRe, twiddleIm;
    };

    int n;
    std::vector<Stage> stages;
    // ||fl(F x) - F x||_2 <= relativeError ||F x||_2 for every input x, the
    // rounding of every addition, multiplication and twiddle factor counted.
    double relativeError;
};
