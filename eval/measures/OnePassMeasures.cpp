/*
 * Reduces a no-reset run to a success and a precision curve and reads three figures off them.
 * onePassInputs sorts each frame with onePassFrame and writes one overlap and one error per kept
 * frame; onePassMeasures counts these against the thresholds, and poolOnePass averages the curves
 * of several sequences. A miss travels as NaN, which fails every comparison yet stays in the
 * divisor.
 */
#include "eval/measures/OnePassMeasures.h"

#include <cmath>
#include <limits>

#include "eval/regions/Overlap.h"

namespace {
const double kNaN = std::numeric_limits<double>::quiet_NaN();

double meanOf(const std::vector<double>& values)
{
    double sum = 0;
    for (double v : values) sum += v;
    return values.empty() ? kNaN : sum / double(values.size());
}

void readScores(OnePassMeasures& m)
{
    m.auc = meanOf(m.success);
    // Index 10 is the threshold 10 * 0.05 = 0.5. Both curves must be filled before this call,
    // which is why the callers return early when there are no frames.
    m.success50 = m.success[10];
    m.precision20 = m.precision[kPrecisionPixels];
}

}  // namespace

double successThreshold(int k) { return k * 0.05; }

OnePassMeasures::OnePassMeasures() : auc(kNaN), success50(kNaN), precision20(kNaN) {}

OnePassMeasures onePassMeasures(const std::vector<double>& overlaps,
                                const std::vector<double>& errors)
{
    CV_Assert(overlaps.size() == errors.size());
    OnePassMeasures m;
    const size_t n = overlaps.size();
    if (n == 0) return m;
    m.success.assign(kSuccessSteps, 0.0);
    m.precision.assign(kPrecisionSteps, 0.0);
    for (size_t t = 0; t < n; ++t) {
        for (int k = 0; k < kSuccessSteps; ++k)
            if (overlaps[t] > successThreshold(k)) m.success[k] += 1;  // NaN never counts
        for (int d = 0; d < kPrecisionSteps; ++d)
            if (errors[t] <= d) m.precision[d] += 1;
    }
    for (double& s : m.success) s /= double(n);
    for (double& p : m.precision) p /= double(n);
    readScores(m);
    return m;
}

OnePassMeasures poolOnePass(const std::vector<OnePassMeasures>& sequences)
{
    OnePassMeasures pooled;
    int count = 0;
    for (const OnePassMeasures& s : sequences) {
        if (s.success.size() != size_t(kSuccessSteps)) continue;  // a sequence without frames
        // The curves get their size from the first sequence that counts; without one they stay
        // empty and the figures keep their NaN.
        if (count++ == 0) {
            pooled.success.assign(kSuccessSteps, 0.0);
            pooled.precision.assign(kPrecisionSteps, 0.0);
        }
        for (int k = 0; k < kSuccessSteps; ++k) pooled.success[k] += s.success[k];
        for (int d = 0; d < kPrecisionSteps; ++d) pooled.precision[d] += s.precision[d];
    }
    if (count == 0) return pooled;
    for (double& s : pooled.success) s /= count;
    for (double& p : pooled.precision) p /= count;
    readScores(pooled);
    return pooled;
}

cv::Point2d centreOffset(const cv::Rect2d& truth, const cv::Rect2d& box)
{
    // One bad coordinate spoils both components, so the error built from them is NaN and counts as
    // a miss at every threshold.
    if (!isFinite(truth) || !isFinite(box)) return {kNaN, kNaN};
    return {(box.x + box.width / 2) - (truth.x + truth.width / 2),
            (box.y + box.height / 2) - (truth.y + truth.height / 2)};
}

double centreError(const cv::Rect2d& truth, const cv::Rect2d& box)
{
    const cv::Point2d d = centreOffset(truth, box);
    return std::sqrt(d.x * d.x + d.y * d.y);
}

OnePassFrame onePassFrame(const FrameRecord& frame, const Annotation& truth, bool dropAbsent)
{
    // Tested before the ground truth, so dropAbsent cannot remove the initialisation frame.
    if (frame.code == FrameCode::Initialised) return OnePassFrame::Perfect;
    if (frame.code == FrameCode::Tracked && truth.present) return OnePassFrame::Scored;
    // A tracked frame without ground truth lands here too. With ground truth present, a frame that
    // was not tracked is a miss whatever dropAbsent says.
    return dropAbsent && !truth.present ? OnePassFrame::LeftOut : OnePassFrame::Miss;
}

void onePassInputs(const std::vector<FrameRecord>& frames, const std::vector<Annotation>& truth,
                   std::vector<double>& overlaps, std::vector<double>& errors, bool dropAbsent)
{
    CV_Assert(frames.size() == truth.size());
    overlaps.clear();
    errors.clear();
    for (size_t t = 0; t < frames.size(); ++t) {
        const FrameRecord& f = frames[t];
        switch (onePassFrame(f, truth[t], dropAbsent)) {
        case OnePassFrame::Perfect:
            overlaps.push_back(1);
            errors.push_back(0);
            break;
        case OnePassFrame::Scored:
            overlaps.push_back(f.overlap);
            errors.push_back(centreError(truth[t].box, f.box));
            break;
        case OnePassFrame::Miss:
            overlaps.push_back(kNaN);
            errors.push_back(kNaN);
            break;
        case OnePassFrame::LeftOut:
            break;
        }
    }
}
