#pragma once
// The one-pass (no-reset) measures of the OTB protocol: the success curve
// over 21 overlap thresholds and its area, and the precision curve over 51
// centre-error thresholds. The initialisation frame (the first with ground
// truth) counts as a perfect frame, and a frame without ground truth (before
// the initialisation too) or without a box is a miss that stays in the frame
// count. Sequences pool by the unweighted mean of their
// curves.

#include <vector>

#include "eval/experiments/Experiment.h"

constexpr int kSuccessSteps = 21;    // overlap thresholds 0, 0.05, ..., 1
constexpr int kPrecisionSteps = 51;  // centre-error thresholds 0, 1, ..., 50 pixels
constexpr int kPrecisionPixels = 20; // the precision score's threshold

// The k-th overlap threshold, k * 0.05 in double precision (not k / 20.0).
double successThreshold(int k);

struct OnePassMeasures {
    std::vector<double> success;    // kSuccessSteps shares of frames with overlap > threshold
    std::vector<double> precision;  // kPrecisionSteps shares of frames with error <= threshold
    double auc;                     // mean of the success curve
    double success50;               // success at threshold 0.5
    double precision20;             // precision at kPrecisionPixels

    OnePassMeasures();
};

// Curves of one sequence from per-frame overlaps and centre errors (NaN: a
// miss). Both lists have one entry per frame; no frame gives NaN figures.
OnePassMeasures onePassMeasures(const std::vector<double>& overlaps,
                                const std::vector<double>& errors);

// The unweighted mean of the sequences' curves, scores read off the mean
// curves. Empty input gives NaN figures.
OnePassMeasures poolOnePass(const std::vector<OnePassMeasures>& sequences);

// The centre (x + width/2, y + height/2) of box less that of truth, with or
// without area; NaN when either has a coordinate that is not finite.
cv::Point2d centreOffset(const cv::Rect2d& truth, const cv::Rect2d& box);

// Distance between the centres of the two boxes (the offset's length).
double centreError(const cv::Rect2d& truth, const cv::Rect2d& box);

// How a no-reset frame enters the one-pass curves: the initialisation as a
// perfect frame, a tracked frame with ground truth scored, any other a miss;
// dropAbsent (LaSOT's rule) leaves a frame without ground truth out instead.
enum class OnePassFrame { Perfect, Scored, Miss, LeftOut };
OnePassFrame onePassFrame(const FrameRecord& frame, const Annotation& truth, bool dropAbsent);

// Per-frame overlaps and centre errors of a no-reset experiment as the OTB
// protocol takes them: the initialisation frame 1 and 0; a tracked frame with
// ground truth its record's overlap and its centre error (NaN for an answer
// that is not finite; one without area keeps its centre); every other frame NaN.
// dropAbsent (LaSOT's rule) leaves the frames without ground truth out instead,
// the initialisation frame kept.
void onePassInputs(const std::vector<FrameRecord>& frames, const std::vector<Annotation>& truth,
                   std::vector<double>& overlaps, std::vector<double>& errors, bool dropAbsent = false);
