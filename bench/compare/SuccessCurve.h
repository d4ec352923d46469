#pragma once
// The figures of a success plot: for each overlap threshold, the share of
// scored frames whose overlap lies above it, and the area under that curve,
// the usual one-number summary of such a plot.

#include <vector>

// steps + 1 thresholds spread evenly from 0 to 1 (steps >= 1).
std::vector<double> successThresholds(int steps = 20);

// For each threshold, the share of the finite overlaps strictly above it.
// NaN entries (frames without ground truth) are left out; with no finite
// entry every share is NaN.
std::vector<double> successCurve(const std::vector<double>& overlaps,
                                 const std::vector<double>& thresholds);

// The mean of the curve: its area for thresholds spread evenly over [0, 1].
// NaN for an empty curve or one holding NaN.
double successArea(const std::vector<double>& curve);
