#pragma once
// The measures of the anchor experiment as VOT's toolkit computes them since
// 2020 (a run fails at the first of 10 frames in a row at overlap <= 0.1;
// accuracy, robustness and the expected average overlap on the runs up to
// their failure), and the accuracy of its unsupervised experiment (one run
// from frame 0, no reset).

#include <vector>

#include "eval/experiments/Experiment.h"
#include "eval/sequences/Anchors.h"

// How a run fails, as the 2020-2022 stacks set it.
struct MultistartParams {
    double failureOverlap = 0.1;  // a frame at or below this overlap counts toward a failure
    int failureGrace = 10;        // this many such frames in a row are a failure (>= 1)
};

// The overlaps of one run in run order (frame 0, the anchor frame, holds the
// initialisation: 0, or 1 when its ground truth is empty) and which frames
// have empty ground truth (nonzero), which never count toward a failure.
struct AnchorRunOverlaps {
    std::vector<double> overlaps;
    std::vector<char> truthEmpty;  // as long as overlaps
};

// What the measures keep of a run: its length, its failure point and the
// overlaps before that point.
struct AnchorRunTrace {
    int length = 0;
    int progress = 0;              // the failure point; length when it never failed
    std::vector<double> overlaps;  // frames 0 ... progress - 1

    bool failed() const { return progress < length; }
};

// One run of a stored anchor experiment: its anchor, the frames the simulated
// camera did not send, and its trace.
struct AnchorRunScore {
    Anchor anchor;
    int unsent = 0;
    AnchorRunTrace trace;
};

// The failure point ("progress") of a run: the first frame of the first
// stretch of failureGrace frames in a row, none with empty ground truth, at or
// below failureOverlap; the run's length when there is none.
int failurePoint(const AnchorRunOverlaps& run, const MultistartParams& params = {});

AnchorRunTrace traceOf(const AnchorRunOverlaps& run, const MultistartParams& params = {});

// The overlaps of a run read back from its result file: records in run order
// (the first the initialisation), the ground truth of the same frames, and
// the rule of the experiment (cut to the image).
AnchorRunOverlaps runOverlaps(const std::vector<FrameRecord>& records, const std::vector<Annotation>& truth,
                              const OverlapRule& rule);

// One sequence's runs: accuracy A_s (0 when no frame was tracked before a
// failure), robustness R_s (0 without frames), the sums of the progress and
// the lengths, and the EAO curve phi_s[0 ... high - 1] with the number of
// runs active at each index (index 0 stays 0).
struct MultistartSequenceScore {
    double accuracy = 0, robustness = 0;
    long progress = 0, length = 0;
    std::vector<double> curve;
    std::vector<int> active;
};

// high >= 1.
MultistartSequenceScore scoreAnchorRuns(const std::vector<AnchorRunTrace>& runs, int high);

// The dataset: A weighted by each sequence's progress, R by its frame count,
// the curve Phi[0 ... high - 1] (every active run of every sequence weighs the
// same) and EAO, the mean of Phi[low ... high - 1]. NaN accuracy, robustness
// and EAO without sequences. Needs 0 <= low < high and one frame count (>= 1)
// per sequence, each scored with the same high.
struct MultistartSummary {
    double accuracy = 0, robustness = 0, eao = 0;
    std::vector<double> curve;
};

MultistartSummary summariseMultistart(const std::vector<MultistartSequenceScore>& sequences,
                                      const std::vector<int>& sequenceFrames, int low, int high);

// The unsupervised experiment's accuracy of one sequence: the mean of the
// overlaps from frame burnin on; NaN entries (frames that do not count) are
// left out. NaN when no frame counts.
double unsupervisedAccuracy(const std::vector<double>& overlaps, int burnin = 1);

// The dataset's: weighted by the sequences' frame counts (each >= 1); a NaN
// sequence is left out; NaN when none is left.
double pooledUnsupervisedAccuracy(const std::vector<double>& accuracies, const std::vector<int>& frames);
