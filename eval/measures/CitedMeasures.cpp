/*
 * Decides from a sequence's dataset layout which extra measures to compute and how absent frames
 * count. citedMeasures fills one record per sequence, and poolCited merges such records over a
 * run. The layout tests at the top steer both the computation and the text for tables.
 */
#include "eval/measures/CitedMeasures.h"

#include <limits>

#include "eval/measures/NormalisedPrecision.h"

bool dropsAbsentFrames(DatasetLayout layout) { return layout == DatasetLayout::Lasot; }

bool citesNormalisedPrecision(DatasetLayout layout)
{
    return layout == DatasetLayout::Lasot || layout == DatasetLayout::TrackingNet;
}

bool citesAverageOverlap(DatasetLayout layout) { return layout == DatasetLayout::Got10k; }

std::string absentRuleText(DatasetLayout layout)
{
    if (dropsAbsentFrames(layout)) return std::string("dropped (") + benchmarkName(layout) + ")";
    // Vot and Auto are reported under OTB's name, and the suffix is then left out so that it does
    // not repeat the name.
    const std::string benchmark =
        layout == DatasetLayout::Vot || layout == DatasetLayout::Auto ? "OTB" : benchmarkName(layout);
    return "counted as misses (" + benchmark + (benchmark == "OTB" ? "" : ", as OTB") + ")";
}

// NaN marks a score that was not computed, which 0 could not.
CitedMeasures::CitedMeasures() : normalisedPrecisionScore(std::numeric_limits<double>::quiet_NaN()) {}

CitedMeasures citedMeasures(const std::vector<FrameRecord>& frames, const Sequence& sequence)
{
    CitedMeasures m;
    if (citesNormalisedPrecision(sequence.layout)) {
        m.normalisedPrecision =
            normalisedPrecisionCurve(normalisedErrors(frames, sequence.truth, dropsAbsentFrames(sequence.layout)));
        m.normalisedPrecisionScore = normalisedPrecisionScore(m.normalisedPrecision);
    }
    if (citesAverageOverlap(sequence.layout)) {
        m.hasOverlapPool = true;
        m.overlapPool = overlapPoolOf(frames, sequence.truth);
    }
    return m;
}

CitedMeasures poolCited(const std::vector<CitedMeasures>& sequences)
{
    CitedMeasures pooled;
    int curves = 0;
    for (const CitedMeasures& s : sequences) {
        // Sequences without a full curve enter neither the sum nor the divisor.
        if (s.normalisedPrecision.size() == size_t(kNormalisedSteps)) {
            if (curves++ == 0) pooled.normalisedPrecision.assign(kNormalisedSteps, 0.0);
            for (size_t k = 0; k < size_t(kNormalisedSteps); ++k)
                pooled.normalisedPrecision[k] += s.normalisedPrecision[k];
        }
        if (s.hasOverlapPool) {
            pooled.hasOverlapPool = true;
            pooled.overlapPool.add(s.overlapPool);
        }
    }
    // Without any curve the vector is empty, so nothing is divided by zero.
    for (double& v : pooled.normalisedPrecision) v /= curves;
    // Taken from the mean curve, not averaged from the sequences' scores.
    pooled.normalisedPrecisionScore = normalisedPrecisionScore(pooled.normalisedPrecision);
    return pooled;
}
