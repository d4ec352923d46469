#pragma once
// The measures of the reset experiment as VOT's current toolkit computes them
// from one run per sequence (the accuracy of a run is scoreExperiment's):
// length-weighted accuracy and robustness, failure rate, reliability, and the expected average overlap (EAO) built
// from the run's segments between initialisations and failures; plus the rule
// that derives the EAO's sequence-length interval from a dataset's lengths.

#include <string>
#include <vector>

#include "eval/experiments/Experiment.h"

constexpr double kReliabilityFrames = 30;  // S of the reliability exp(-S * failures / frames)

// A stretch of a run from an initialisation: the overlap of each frame (the
// initialisation frame's and every unscored frame's is 0), and whether it
// ended in a failure.
struct EaoSegment {
    std::vector<double> overlaps;
    bool failed = false;
};

// The run cut at its failures: from each initialisation to the frame before
// its failure (failed), and from the last initialisation not followed by a
// failure to the end (not failed).
std::vector<EaoSegment> eaoSegments(const std::vector<FrameRecord>& frames);

// The expected average overlap over the j frames after an initialisation, for
// j = 0 ... longest segment - 1. A failed segment counts at every j with
// zeros after its end; one that reached the end counts only while it lasts.
// NaN where no segment counts.
std::vector<double> eaoCurve(const std::vector<EaoSegment>& segments);

// Mean of curve[low ... high] (inclusive, cut at the curve's end); NaN when
// nothing is left or an entry is NaN.
double eaoScore(const std::vector<double>& curve, int low, int high);

// What a reader of the score must know about the interval against the curve:
// "n/a: ..." when the curve ends before the interval starts (the score is
// NaN), how to choose another; a warning when the interval runs past the
// curve's end (the score averages what there is); empty otherwise, and for an
// empty curve.
std::string eaoIntervalNote(const std::vector<double>& curve, int low, int high);

struct EaoInterval {
    int low = 0, high = 0;  // sequence lengths, inclusive
    int peak = 0;           // the most likely length
};

// The interval of typical sequence lengths: a Gaussian kernel density of the
// lengths (plug-in bandwidth), grown from its peak until it holds half of the
// mass. Lengths must be positive; at least one.
EaoInterval eaoIntervalOf(const std::vector<int>& lengths);

// The EAO interval of a VOT edition ("vot2015" ... "vot2019" for the reset
// experiment, "vot2020", "vot2021", "vot2022" for the anchor experiment's
// Lo and H), in frames after an initialisation. False for any other name.
bool editionInterval(const std::string& edition, int& low, int& high);

// Per-sequence values (accuracy, failures) averaged with the sequences'
// lengths as weights; NaN without frames.
double lengthWeighted(const std::vector<double>& values, const std::vector<int>& lengths);

// Failures per 100 frames.
double failureRate(double failures, int frames);

// The chance of tracking kReliabilityFrames frames without a failure,
// exp(-kReliabilityFrames * failures / frames).
double reliability(double failures, int frames);
