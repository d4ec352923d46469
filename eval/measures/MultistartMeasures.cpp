/*
 * Scores runs started from anchor frames, and separately the accuracy of unsupervised runs. For
 * anchors the order is runOverlaps, traceOf, scoreAnchorRuns for a sequence and
 * summariseMultistart over all sequences; the last two must get the same high. A run's failure
 * point, its progress, decides which overlaps count at every later step. Inputs that do not fit
 * together are rejected with invalid_argument before they are used as indices or divisors.
 */
#include "eval/measures/MultistartMeasures.h"

#include "eval/measures/ResetMeasures.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <stdexcept>
#include <string>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

void checkParams(const MultistartParams& params)
{
    // With a grace of 0 the countdown in progressOf would step past zero and miss the failure.
    if (params.failureGrace < 1)
        throw std::invalid_argument("MultistartParams: failureGrace must be at least 1, got " +
                                    std::to_string(params.failureGrace));
}

void checkRun(const AnchorRunOverlaps& run)
{
    if (run.truthEmpty.size() != run.overlaps.size())
        throw std::invalid_argument("AnchorRunOverlaps: " + std::to_string(run.overlaps.size()) +
                                    " overlaps but " + std::to_string(run.truthEmpty.size()) +
                                    " truthEmpty flags");
}

// Failure point of a run whose sizes and parameters have been checked.
int progressOf(const AnchorRunOverlaps& run, const MultistartParams& params)
{
    const int length = static_cast<int>(run.overlaps.size());
    // Frames that may still fail in a row. A frame above the threshold or with empty truth
    // restores the full grace, so only an unbroken run of failureGrace low frames is a failure.
    int remaining = params.failureGrace;
    for (int k = 0; k < length; ++k) {
        if (run.overlaps[k] <= params.failureOverlap && !run.truthEmpty[k]) {
            // Goes back to the first frame of the low run: with a grace of 3 and low overlaps at k
            // = 2, 3 and 4, the result is 4 + 1 - 3 = 2.
            if (--remaining == 0) return k + 1 - params.failureGrace;
        } else {
            remaining = params.failureGrace;
        }
    }
    // A run without a failure gets its full length as progress.
    return length;
}

}  // namespace

int failurePoint(const AnchorRunOverlaps& run, const MultistartParams& params)
{
    checkParams(params);
    checkRun(run);
    return progressOf(run, params);
}

AnchorRunTrace traceOf(const AnchorRunOverlaps& run, const MultistartParams& params)
{
    AnchorRunTrace trace;
    trace.length = int(run.overlaps.size());
    trace.progress = failurePoint(run, params);
    // Keeps just the frames before the failure point, so overlaps.size() equals progress, which
    // scoreAnchorRuns checks.
    trace.overlaps.assign(run.overlaps.begin(), run.overlaps.begin() + trace.progress);
    return trace;
}

AnchorRunOverlaps runOverlaps(const std::vector<FrameRecord>& records, const std::vector<Annotation>& truth,
                              const OverlapRule& rule)
{
    CV_Assert(records.size() == truth.size());
    AnchorRunOverlaps run;
    run.overlaps.resize(records.size());
    run.truthEmpty.resize(records.size());
    for (size_t k = 0; k < records.size(); ++k) {
        // The initialisation frame holds no answer: an empty region.
        const Region answer = records[k].code == FrameCode::Initialised ? Region(noBox()) : Region(records[k]);
        run.overlaps[k] = votFrameOverlap(rule, truth[k], answer);
        run.truthEmpty[k] = !truth[k].present;
    }
    return run;
}

MultistartSequenceScore scoreAnchorRuns(const std::vector<AnchorRunTrace>& runs, int high)
{
    if (high < 1) throw std::invalid_argument("scoreAnchorRuns: high must be at least 1, got " + std::to_string(high));
    MultistartSequenceScore score;
    // Both loops over j below start at 1 or later, so entry 0 stays 0 with no active runs.
    score.curve.assign(high, 0.0);  // sums of the contributions until the final division
    score.active.assign(high, 0);
    double trackedSum = 0;
    for (const AnchorRunTrace& run : runs) {
        if (run.progress < 0 || run.progress > run.length || int(run.overlaps.size()) != run.progress)
            throw std::invalid_argument("scoreAnchorRuns: a run of " + std::to_string(run.length) +
                                        " frames with failure point " + std::to_string(run.progress) + " and " +
                                        std::to_string(run.overlaps.size()) + " overlaps");
        const std::vector<double>& o = run.overlaps;
        score.progress += run.progress;
        score.length += run.length;
        // Accuracy takes in all overlaps before the failure point, including frame 0 and frames
        // past high, unlike the curve.
        for (double v : o) trackedSum += v;

        // The running sum of the overlaps of frames 1 ... j, zero from the
        // failure point on; frame 0 never enters the curve.
        double sum = 0;
        const int within = std::min(run.length, high);
        // From the failure point on the sum stands still while the divisor grows. With overlaps
        // {1, 0.6}, progress 2 and length 3, j = 1 adds 0.6 and j = 2 adds 0.6 / 2 = 0.3.
        for (int j = 1; j < within; ++j) {
            if (j < run.progress) sum += o[j];
            score.curve[j] += sum / j;
            ++score.active[j];
        }
        // A failed run stays active past its end, its sum divided by j - 1 (as
        // the toolkit divides); one that never failed drops out.
        if (run.failed())
            for (int j = std::max(run.length, 1); j < high; ++j) {
                // Continuing that run with high 5, j = 3 adds 0.6 / 2 = 0.3 and j = 4 adds 0.6 / 3
                // = 0.2. The test on j avoids dividing by zero for a run of at most one frame.
                score.curve[j] += j > 1 ? sum / (j - 1) : 0.0;
                ++score.active[j];
            }
    }
    // Averages over the runs active at that length; a length no run reaches keeps 0.
    for (int j = 0; j < high; ++j)
        if (score.active[j] > 0) score.curve[j] /= score.active[j];
    score.accuracy = score.progress > 0 ? trackedSum / score.progress : 0.0;
    score.robustness = score.length > 0 ? double(score.progress) / score.length : 0.0;
    return score;
}

MultistartSummary summariseMultistart(const std::vector<MultistartSequenceScore>& sequences,
                                      const std::vector<int>& sequenceFrames, int low, int high) {
    if (low < 0 || low >= high)
        throw std::invalid_argument("summariseMultistart: need 0 <= low < high, got low " +
                                    std::to_string(low) + ", high " + std::to_string(high));
    if (sequenceFrames.size() != sequences.size())
        throw std::invalid_argument("summariseMultistart: " + std::to_string(sequences.size()) +
                                    " sequences but " + std::to_string(sequenceFrames.size()) +
                                    " frame counts");
    // Checked up front because the loops below index each curve up to high - 1, and frame counts
    // of at least 1 keep the robustness divisor above zero.
    for (std::size_t s = 0; s < sequences.size(); ++s) {
        if (sequences[s].curve.size() != static_cast<std::size_t>(high) ||
            sequences[s].active.size() != static_cast<std::size_t>(high))
            throw std::invalid_argument("summariseMultistart: sequence " + std::to_string(s) +
                                        " was not scored with high " + std::to_string(high));
        if (sequenceFrames[s] < 1)
            throw std::invalid_argument("summariseMultistart: sequence " + std::to_string(s) +
                                        " has frame count " + std::to_string(sequenceFrames[s]));
    }

    MultistartSummary summary;
    summary.curve.assign(high, 0.0);
    // No sequences gives NaN scores, but the curve still has high entries, all 0.
    if (sequences.empty()) {
        summary.accuracy = summary.robustness = summary.eao = kNaN;
        return summary;
    }

    double accuracySum = 0, robustnessSum = 0;
    long progress = 0, frames = 0;
    for (std::size_t s = 0; s < sequences.size(); ++s) {
        // Multiplying by progress restores the sum of overlaps, so accuracy is a mean over tracked
        // frames. Robustness is weighted by the sequence's frame count instead.
        accuracySum += sequences[s].accuracy * sequences[s].progress;
        progress += sequences[s].progress;
        robustnessSum += sequences[s].robustness * sequenceFrames[s];
        frames += sequenceFrames[s];
    }
    summary.accuracy = progress > 0 ? accuracySum / progress : 0.0;
    summary.robustness = robustnessSum / frames;

    double eaoSum = 0;
    for (int j = 0; j < high; ++j) {
        double weighted = 0;
        long active = 0;
        for (const MultistartSequenceScore& seq : sequences) {
            // Undoes the division by active runs, so a sequence counts in proportion to its runs
            // at this length.
            weighted += seq.curve[j] * seq.active[j];
            active += seq.active[j];
        }
        if (active > 0) summary.curve[j] = weighted / active;
        if (j >= low) eaoSum += summary.curve[j];
    }
    // The mean over lengths low to high - 1: low 2 and high 5 average entries 2, 3 and 4. Lengths
    // without active runs enter as 0.
    summary.eao = eaoSum / (high - low);
    return summary;
}

double unsupervisedAccuracy(const std::vector<double>& overlaps, int burnin)
{
    // Must come before the loop, where a negative burnin would turn into a huge unsigned index.
    if (burnin < 0)
        throw std::invalid_argument("unsupervisedAccuracy: burnin must be >= 0, got " + std::to_string(burnin));
    double sum = 0;
    long counted = 0;
    for (std::size_t k = burnin; k < overlaps.size(); ++k) {
        // NaN frames leave both sum and count: {1, 0.4, NaN, 0.8} with burnin 1 gives 1.2 / 2 =
        // 0.6. If nothing is left, the result is NaN.
        if (std::isnan(overlaps[k])) continue;
        sum += overlaps[k];
        ++counted;
    }
    return counted > 0 ? sum / counted : kNaN;
}

double pooledUnsupervisedAccuracy(const std::vector<double>& accuracies, const std::vector<int>& frames)
{
    if (frames.size() != accuracies.size())
        throw std::invalid_argument("pooledUnsupervisedAccuracy: " + std::to_string(accuracies.size()) +
                                    " accuracies but " + std::to_string(frames.size()) + " frame counts");
    std::vector<double> counted;
    std::vector<int> lengths;
    for (std::size_t s = 0; s < accuracies.size(); ++s) {
        if (frames[s] < 1)
            throw std::invalid_argument("pooledUnsupervisedAccuracy: sequence " + std::to_string(s) +
                                        " has frame count " + std::to_string(frames[s]));
        // Drops the sequence from both lists so they stay parallel: accuracies {0.5, NaN, 0.8}
        // with frames {100, 50, 200} pass on {0.5, 0.8} and {100, 200}. The frame count is checked
        // first, so even a dropped sequence needs a valid one.
        if (std::isnan(accuracies[s])) continue;
        counted.push_back(accuracies[s]);
        lengths.push_back(frames[s]);
    }
    return lengthWeighted(counted, lengths);
}
