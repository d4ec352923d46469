/*
 * Measures centre errors in units of the ground truth's size and condenses them into a curve and
 * one score. normalisedErrors lets onePassFrame decide how each frame counts, so frames are kept,
 * missed or dropped as in the success and precision curves. Its errors go to
 * normalisedPrecisionCurve, and that curve to normalisedPrecisionScore.
 */
#include "eval/measures/NormalisedPrecision.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "eval/measures/OnePassMeasures.h"

namespace {
const double kNaN = std::numeric_limits<double>::quiet_NaN();

double threshold(int k) { return k * 0.01; }
}  // namespace

double normalisedCentreError(const cv::Rect2d& truth, const cv::Rect2d& answer)
{
    const cv::Point2d d = centreOffset(truth, answer);
    // The floor of 1 keeps a truth box without width or height from dividing by zero: an offset of
    // 3 against width 0 gives 3.
    const double dx = d.x / std::max(1.0, truth.width), dy = d.y / std::max(1.0, truth.height);
    return std::sqrt(dx * dx + dy * dy);
}

std::vector<double> normalisedPrecisionCurve(const std::vector<double>& errors)
{
    if (errors.empty()) return {};
    std::vector<double> curve(kNormalisedSteps, 0.0);
    for (double e : errors)
        for (int k = 0; k < kNormalisedSteps; ++k)
            if (e <= threshold(k)) curve[size_t(k)] += 1;  // NaN never counts
    // Misses stay in the divisor: errors 0, 0.105 and NaN give 1/3 up to k = 10 and 2/3 from k =
    // 11 on.
    for (double& c : curve) c /= double(errors.size());
    return curve;
}

double normalisedPrecisionScore(const std::vector<double>& curve)
{
    if (curve.empty()) return kNaN;
    double sum = 0;
    for (double c : curve) sum += c;
    return sum / double(curve.size());
}

std::vector<double> normalisedErrors(const std::vector<FrameRecord>& frames, const std::vector<Annotation>& truth,
                                     bool dropAbsent)
{
    CV_Assert(frames.size() == truth.size());
    std::vector<double> errors;
    for (size_t t = 0; t < frames.size(); ++t) {
        switch (onePassFrame(frames[t], truth[t], dropAbsent)) {
        case OnePassFrame::Perfect: errors.push_back(0); break;
        case OnePassFrame::Scored: errors.push_back(normalisedCentreError(truth[t].box, frames[t].box)); break;
        case OnePassFrame::Miss: errors.push_back(kNaN); break;
        case OnePassFrame::LeftOut: break;
        }
    }
    return errors;
}
