#pragma once
// The figures of one experiment, computed from its per-frame records alone, so
// that a result read back from disk scores the same as a fresh run.

#include "eval/experiments/Experiment.h"

struct ExperimentScores {
    int scoredFrames = 0;     // tracked frames with ground truth (failure frames included)
    double meanOverlap;       // mean overlap of the scored frames
    double successRate;       // share of scored frames with overlap >= the success threshold
    int accuracyFrames = 0;   // frames that count for the accuracy
    double accuracy;          // mean overlap of the tracked frames after the burn-in (NaN: none)
    int failures = 0;
    int initialisations = 0;
    int trackedFrames = 0;    // frame exchanges (after an initialisation)
    double trackingSeconds = 0;
    double fps;               // trackedFrames / trackingSeconds, as the client saw it
    double initSeconds = 0;   // total time of the initialisation exchanges
    double robustness;        // multistart: tracked share of the runs' frames (NaN otherwise)
    double votAccuracy;       // no reset: VOT's unsupervised accuracy (NaN otherwise)
    int unsent = 0;           // realtime: frames the simulated camera did not send

    ExperimentScores();
};

// Every figure that has no frame to stand on (no scored frame, no time
// measured) is NaN.
ExperimentScores scoreExperiment(const std::vector<FrameRecord>& frames,
                                 const ExperimentSettings& settings);
