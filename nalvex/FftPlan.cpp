#include "nalvex/FftPlan.h"

#include <cmath>

#include <opencv2/core.hpp>

namespace {

constexpr double kUnit = 0x1p-53;  // unit roundoff of double

double gamma(int k) { return k * kUnit / (1 - k * kUnit); }

// |fl(z_u) - z_u| <= kappa sum_j |a_j| for every output z_u of one radix-r
// butterfly on inputs a_j: radix 2 one addition, radix 4 two; radix 3 takes
// four rounded operations and its constant sqrt(3)/2, radix 5 two chains of
// five and its four constants (counted generously).
double butterflyError(int radix) {
    switch (radix) {
    case 2: return kUnit;
    case 4: return gamma(2);
    case 3: return gamma(6);
    default: return gamma(12);
    }
}

}  // namespace

int FftPlan::smoothLength(int n) {
    CV_Assert(n >= 1 && n <= (1 << 28));
    for (int m = n;; ++m) {
        int k = m;
        for (int p : {2, 3, 5})
            while (k % p == 0) k /= p;
        if (k == 1) return m;
    }
}

FftPlan::FftPlan(int length) : n(length) {
    CV_Assert(n >= 1 && smoothLength(n) == n);
    // Fours first, then a two, threes and fives: the fewest stages.
    std::vector<int> radices;
    int rest = n;
    while (rest % 4 == 0) radices.push_back(4), rest /= 4;
    while (rest % 2 == 0) radices.push_back(2), rest /= 2;
    while (rest % 3 == 0) radices.push_back(3), rest /= 3;
    while (rest % 5 == 0) radices.push_back(5), rest /= 5;

    // A twiddle factor's components are each within 2^-53 (the rounding)
    // plus 2^-60 (long double's cosl and sinl) of the true ones; a complex
    // multiplication is within sqrt(2) gamma(2) of its value, with or
    // without fused multiply-adds.
    const double twiddle = std::sqrt(2.0) * (kUnit + 0x1p-60);
    const double product = std::sqrt(2.0) * gamma(2);
    double growth = 1;
    int current = n;
    for (int r : radices) {
        Stage s;
        s.radix = r;
        s.m = current / r;
        s.twiddleRe.resize(size_t(s.m) * (r - 1));
        s.twiddleIm.resize(s.twiddleRe.size());
        for (int p = 0; p < s.m; ++p)
            for (int u = 1; u < r; ++u) {
                // The angle from the exact integer p u mod n', so large
                // lengths lose nothing to the argument.
                const long long turn = (long long)p * u % current;
                const long double angle = -2.0L * 3.141592653589793238462643383279503L *
                                          (long double)turn / (long double)current;
                const size_t i = size_t(p) * (r - 1) + size_t(u - 1);
                s.twiddleRe[i] = double(cosl(angle));
                s.twiddleIm[i] = double(sinl(angle));
            }
        // The stage maps x to y = sqrt(r) times a unitary map of x: the
        // butterflies' errors, sum over u of (kappa sum_j |a_j|)^2 <= r^2
        // kappa^2 sum_j |a_j|^2, are sqrt(r) kappa ||y||; then the twiddle's
        // own error and its multiplication.
        const double stage =
            std::sqrt(double(r)) * butterflyError(r) * (1 + twiddle) * (1 + product) + twiddle +
            product + twiddle * product;
        growth *= 1 + stage;
        stages.push_back(std::move(s));
        current /= r;
    }
    // The last factor covers this computation's own rounding.
    relativeError = (growth - 1) * (1 + 1e-6);
}
