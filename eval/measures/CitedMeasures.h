#pragma once
// What each benchmark's users cite beside the OTB curves, and how its
// protocol counts a frame without the object: LaSOT drops such frames from
// all its curves and adds the normalised precision; TrackingNet cites the
// normalised precision too, its absent frames misses as OTB's; GOT-10k's AO
// and SR leave out the initialisation and the frames labelled absent, its OTB
// curves count them as misses. VOT, OTB and UAV123 keep OTB's rule.

#include <string>
#include <vector>

#include "eval/measures/AverageOverlap.h"
#include "eval/sequences/Sequence.h"

// True when the layout's protocol leaves frames without ground truth out of
// the one-pass curves (else they are misses that stay in the frame count).
bool dropsAbsentFrames(DatasetLayout layout);

bool citesNormalisedPrecision(DatasetLayout layout);
bool citesAverageOverlap(DatasetLayout layout);

// "dropped (LaSOT)", "counted as misses (OTB)": the absent-frame rule of the
// layout's one-pass curves, for tables.
std::string absentRuleText(DatasetLayout layout);

// One no-reset experiment's cited measures; empty curve or pool where its
// benchmark does not cite them.
struct CitedMeasures {
    std::vector<double> normalisedPrecision;  // kNormalisedSteps values
    double normalisedPrecisionScore;
    bool hasOverlapPool = false;
    OverlapPool overlapPool;

    CitedMeasures();
};

CitedMeasures citedMeasures(const std::vector<FrameRecord>& frames, const Sequence& sequence);

// Over sequences: the normalised precision by the mean of the curves, the
// overlaps in one pool.
CitedMeasures poolCited(const std::vector<CitedMeasures>& sequences);
