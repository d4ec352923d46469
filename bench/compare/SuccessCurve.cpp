/*
 * Turns per-frame overlaps into a success curve and its mean: the thresholds feed successCurve,
 * whose result feeds successArea.
 */
#include "SuccessCurve.h"

#include <cmath>
#include <limits>

#include <opencv2/core.hpp>

std::vector<double> successThresholds(int steps)
{
    CV_Assert(steps >= 1);
    std::vector<double> thresholds(size_t(steps) + 1);
    // Dividing afresh at each step avoids a growing rounding error and makes the last threshold
    // exactly 1.
    for (int i = 0; i <= steps; ++i) thresholds[size_t(i)] = double(i) / steps;
    return thresholds;
}

std::vector<double> successCurve(const std::vector<double>& overlaps,
                                 const std::vector<double>& thresholds)
{
    std::vector<size_t> above(thresholds.size(), 0);
    size_t scored = 0;
    for (double v : overlaps) {
        if (!std::isfinite(v)) continue;
        ++scored;
        // The comparison is strict, so an overlap of 0 counts nowhere, not even at threshold 0.
        for (size_t t = 0; t < thresholds.size(); ++t)
            if (v > thresholds[t]) ++above[t];
    }
    std::vector<double> curve(thresholds.size(), std::numeric_limits<double>::quiet_NaN());
    if (scored == 0) return curve;
    for (size_t t = 0; t < thresholds.size(); ++t) curve[t] = double(above[t]) / double(scored);
    return curve;
}

double successArea(const std::vector<double>& curve)
{
    if (curve.empty()) return std::numeric_limits<double>::quiet_NaN();
    double sum = 0;
    for (double v : curve) sum += v;  // a NaN makes the sum NaN
    return sum / double(curve.size());
}
