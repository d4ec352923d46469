/*
 * Pools the per-sequence results of one run into its overall measures. A single pass over the
 * sequences sorts completed experiments by kind into parallel vectors of scores and lengths, and
 * the pooling functions then turn these into averages and curves. Measures start as NaN and are
 * overwritten only when there is something to pool, so NaN means "not measured" to the code that
 * prints them. The reset interval is settled before the reset score is read off its curve.
 */
#include "eval/runs/RunSummary.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Returns the first completed experiment of the kind, or null when there is none. The pointer goes
// into the report, which must outlive its use; summarise() keeps such pointers only until it
// returns.
const ExperimentReport* completedExperiment(const SequenceReport& s, ExperimentKind kind)
{
    for (const ExperimentReport& e : s.experiments)
        if (e.kind == kind && e.status.ok()) return &e;
    return nullptr;
}

// The anchor experiment's measures over its sequences, on the interval given
// (as Lo and H) or VOT2020's.
void summariseAnchorRuns(const RunReport& report, const std::vector<const ExperimentReport*>& experiments,
                         const std::vector<int>& lengths, RunSummary& r)
{
    // VOT2020's interval is filled in first and replaced when the report carries one, so the
    // summary has an interval even when no multistart experiment completed.
    r.multistartRangeName = "vot2020";
    editionInterval(r.multistartRangeName, r.multistartLow, r.multistartHigh);
    if (report.eaoLow >= 0) {
        r.multistartLow = report.eaoLow;
        // The high end is exclusive here, so it is kept at least one above the low end: 115 to 115
        // becomes 115 to 116, which averages one curve value instead of none.
        r.multistartHigh = std::max(report.eaoHigh, report.eaoLow + 1);
        r.multistartRangeName = report.eaoName;
    }
    if (experiments.empty()) return;
    std::vector<MultistartSequenceScore> scores;
    for (const ExperimentReport* e : experiments) {
        std::vector<AnchorRunTrace> traces;
        for (const AnchorRunScore& run : e->anchorRuns) traces.push_back(run.trace);
        // Each sequence is reduced to one score, in the order of experiments, so that scores[i]
        // still belongs to lengths[i] in the summary below.
        scores.push_back(scoreAnchorRuns(traces, r.multistartHigh));
    }
    const MultistartSummary m = summariseMultistart(scores, lengths, r.multistartLow, r.multistartHigh);
    r.multistartAccuracy = m.accuracy;
    r.multistartRobustness = m.robustness;
    r.multistartEao = m.eao;
    r.multistartCurve = m.curve;
}

}  // namespace

// These doubles have no initialiser in the class, so a new measure must be added here too, or it
// would hold an indeterminate value when its experiment is absent.
RunSummary::RunSummary()
    : meanOverlap(kNaN), successRate(kNaN), accuracy(kNaN), robustness(kNaN),
      failureRate100(kNaN), reliability(kNaN), eao(kNaN), votAccuracy(kNaN), multistartAccuracy(kNaN),
      multistartRobustness(kNaN), multistartEao(kNaN)
{
}

RunSummary summarise(const RunReport& report)
{
    RunSummary r;
    std::vector<OnePassMeasures> curves;
    std::vector<CitedMeasures> cited;
    double overlapSum = 0, successSum = 0;
    int overlapCount = 0, successCount = 0;
    std::vector<double> accuracies, failures;
    std::vector<int> lengths, allLengths;
    std::vector<EaoSegment> segments;
    std::vector<double> votAccuracies;
    std::vector<int> votLengths, multistartLengths;
    std::vector<const ExperimentReport*> multistart;
    for (const SequenceReport& s : report.sequences) {
        // Lengths are taken from every sequence with frames, whether or not its experiments
        // completed. The derived interval therefore does not shift when a tracker fails on some
        // sequences.
        if (s.frames > 0) allLengths.push_back(s.frames);
        if (const ExperimentReport* e = completedExperiment(s, ExperimentKind::NoReset)) {
            ++r.noResetSequences;
            curves.push_back(e->onePass);
            cited.push_back(e->cited);
            r.normalisedPrecisionSequences += e->cited.normalisedPrecision.empty() ? 0 : 1;
            r.overlapPoolSequences += e->cited.hasOverlapPool ? 1 : 0;
            // Counts sequences by rule text, so layouts that share the same text share one entry.
            if (s.layout != DatasetLayout::Vot && s.layout != DatasetLayout::Otb && s.layout != DatasetLayout::Auto)
                ++r.absentRules[absentRuleText(s.layout)];
            // Means are over the finite values only, with their own counts: 0.6, NaN and 0.4
            // average to 0.5 over two sequences.
            if (std::isfinite(e->scores.meanOverlap)) overlapSum += e->scores.meanOverlap, ++overlapCount;
            if (std::isfinite(e->scores.successRate)) successSum += e->scores.successRate, ++successCount;
            votAccuracies.push_back(e->scores.votAccuracy);
            // A sequence recorded with no frames still gets weight 1, so the weights cannot add up
            // to zero.
            votLengths.push_back(std::max(s.frames, 1));
            r.unsent += e->scores.unsent;
        }
        if (const ExperimentReport* e = completedExperiment(s, ExperimentKind::Multistart)) {
            ++r.multistartSequences;
            r.multistartRuns += int(e->anchorRuns.size());
            multistart.push_back(e);
            multistartLengths.push_back(std::max(s.frames, 1));
            if (e->generatedAnchors) r.generatedAnchors.push_back(s.name);
            r.unsent += e->scores.unsent;
        }
        if (const ExperimentReport* e = completedExperiment(s, ExperimentKind::Reset)) {
            ++r.resetSequences;
            accuracies.push_back(std::isnan(e->scores.accuracy) ? 0.0 : e->scores.accuracy);
            failures.push_back(e->scores.failures);
            lengths.push_back(s.frames);
            r.failures += e->scores.failures;
            r.resetFrames += s.frames;
            // Segments of all sequences go into one pool, and the expected overlap curve is
            // computed from that pool rather than averaged from curves per sequence.
            segments.insert(segments.end(), e->segments.begin(), e->segments.end());
        }
    }
    // With nothing counted, the NaN from the constructor stays and there is no division by zero.
    if (overlapCount) r.meanOverlap = overlapSum / overlapCount;
    if (successCount) r.successRate = successSum / successCount;
    r.onePass = poolOnePass(curves);
    r.cited = poolCited(cited);

    r.eaoRangeGiven = report.eaoLow >= 0;
    if (r.eaoRangeGiven) {
        r.eaoRange = {report.eaoLow, report.eaoHigh, report.eaoLow};
        r.eaoRangeName = report.eaoName;
    } else if (!allLengths.empty()) {
        // The derived lengths are read as curve indices, as given ones are; a
        // sequence of N frames has N - 1 after its initialisation, so the
        // interval stops there (it reaches the longest length only when all
        // sequences are equally long).
        r.eaoRange = eaoIntervalOf(allLengths);
        // With lengths 100 and 300 this is 299, so a derived high end of 310 would become 299. The
        // low end is then clamped to the high end, which keeps the interval in order.
        const int last = *std::max_element(allLengths.begin(), allLengths.end()) - 1;
        r.eaoRange.high = std::min(r.eaoRange.high, last);
        r.eaoRange.low = std::min(r.eaoRange.low, r.eaoRange.high);
    }
    r.votAccuracy = pooledUnsupervisedAccuracy(votAccuracies, votLengths);
    summariseAnchorRuns(report, multistart, multistartLengths, r);
    // The no-reset and multistart figures are already filled in at this point. Leaving here keeps
    // the reset measures NaN and their curve and note empty.
    if (r.resetSequences == 0) return r;
    r.accuracy = lengthWeighted(accuracies, lengths);
    r.robustness = lengthWeighted(failures, lengths);
    r.failureRate100 = failureRate(r.failures, r.resetFrames);
    r.reliability = reliability(r.failures, r.resetFrames);
    r.eaoCurve = eaoCurve(segments);
    r.eao = eaoScore(r.eaoCurve, r.eaoRange.low, r.eaoRange.high);
    r.eaoNote = eaoIntervalNote(r.eaoCurve, r.eaoRange.low, r.eaoRange.high);
    return r;
}
