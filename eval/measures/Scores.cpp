/*
 * Goes through a run's records once, adding up frames, times and overlaps, and divides at the end.
 * Figures without frames or time keep the NaN set by the constructor, as do robustness and
 * votAccuracy, which scoreExperiment does not fill.
 */
#include "eval/measures/Scores.h"

#include <cmath>
#include <limits>

namespace {
const double kNaN = std::numeric_limits<double>::quiet_NaN();
}

ExperimentScores::ExperimentScores()
    : meanOverlap(kNaN), successRate(kNaN), accuracy(kNaN), fps(kNaN), robustness(kNaN), votAccuracy(kNaN)
{
}

ExperimentScores scoreExperiment(const std::vector<FrameRecord>& frames,
                                 const ExperimentSettings& settings)
{
    ExperimentScores s;
    double overlapSum = 0, accuracySum = 0;
    int successes = 0;
    int sinceInit = -1;  // frames since the last initialisation; -1 before the first
    for (const FrameRecord& f : frames) {
        // Counted before the switch, so the frame after an initialisation is 1; with burnIn 10 the
        // tenth frame is the first that can count for the accuracy.
        if (sinceInit >= 0) ++sinceInit;
        switch (f.code) {
        case FrameCode::Initialised:
            ++s.initialisations;
            s.initSeconds += f.seconds;
            sinceInit = 0;
            continue;
        case FrameCode::Failed:
            ++s.failures;
            break;
        case FrameCode::Tracked:
            break;
        default:
            continue;
        }
        ++s.trackedFrames;
        s.trackingSeconds += f.seconds;
        // The frame already counts for the speed, but without an overlap it must not enter the
        // means.
        if (std::isnan(f.overlap)) continue;
        ++s.scoredFrames;
        overlapSum += f.overlap;
        if (f.overlap >= settings.successThreshold) ++successes;
        // A failure frame weighs on the mean overlap and success rate but not on the accuracy.
        if (f.code == FrameCode::Tracked && sinceInit >= settings.burnIn) {
            ++s.accuracyFrames;
            accuracySum += f.overlap;
        }
    }
    if (s.scoredFrames > 0) {
        s.meanOverlap = overlapSum / s.scoredFrames;
        s.successRate = double(successes) / s.scoredFrames;
    }
    if (s.accuracyFrames > 0) s.accuracy = accuracySum / s.accuracyFrames;
    if (s.trackedFrames > 0 && s.trackingSeconds > 0) s.fps = s.trackedFrames / s.trackingSeconds;
    return s;
}
