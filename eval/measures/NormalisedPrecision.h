#pragma once
// LaSOT's normalised precision: the centre error divided, axis by axis, by the
// ground truth's size, and the share of frames within each of 51 thresholds
// 0, 0.01, ..., 0.5; the score is the mean of the curve. Frames are kept or
// dropped as the experiment's other curves are; sequences pool by the mean of
// their curves.

#include <vector>

#include "eval/experiments/Experiment.h"

constexpr int kNormalisedSteps = 51;  // thresholds 0, 0.01, ..., 0.5

// ‖((cx_a − cx_t) / max(1, w_t), (cy_a − cy_t) / max(1, h_t))‖; NaN when either
// box has a coordinate that is not finite.
double normalisedCentreError(const cv::Rect2d& truth, const cv::Rect2d& answer);

// The curve of per-frame errors (NaN: a miss at every threshold); empty for
// no frames.
std::vector<double> normalisedPrecisionCurve(const std::vector<double>& errors);

// The mean of a curve; NaN for an empty one.
double normalisedPrecisionScore(const std::vector<double>& curve);

// Per-frame errors of a no-reset experiment, frames taken as onePassInputs
// takes them with the same dropAbsent.
std::vector<double> normalisedErrors(const std::vector<FrameRecord>& frames, const std::vector<Annotation>& truth,
                                     bool dropAbsent);
