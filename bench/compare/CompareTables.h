#pragma once
// The figures of one tracker on one sequence, their summary over many
// sequences, and the comparison's tables built from them.

#include <limits>
#include <string>
#include <vector>

struct TrackerFigures {
    static constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

    std::string tracker;
    bool ours = false;
    double meanOverlap = kNaN;     // no-reset experiment
    double successRate = kNaN;     // no-reset experiment, share of frames at or above 0.5
    double accuracy = kNaN;        // reset experiment, burn-in and failures left out
    int failures = -1;             // reset experiment; -1 when it did not complete
    int trackingFrames = 0;        // frames timed for the tracking rate ...
    double trackingSeconds = kNaN; // ... and the time they took
    int endToEndFrames = 0;        // frames timed end to end ...
    double endToEndSeconds = kNaN; // ... and the time they took
    double peakMb = kNaN;          // peak resident memory of the no-reset run
    double idleMb = kNaN;          // the same process's resident memory before it tracked anything
    int lostReports = 0;           // frames the tracker said it had lost the object
    std::vector<std::string> problems;  // why figures are missing, for a note

    double trackingFps() const;
    double endToEndFps() const;
};

struct TrackerSummary {
    static constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

    std::string tracker;
    bool ours = false;
    int sequences = 0;             // sequences whose no-reset run completed
    double meanOverlap = kNaN;     // means over those sequences, each weighing the same
    double successRate = kNaN;
    double successArea = kNaN;     // area under the success curve of all frames pooled (filled by the caller)
    double accuracy = kNaN;        // mean over the sequences whose reset run completed, each
                                   // weighing the same; one with no frame counted counts 0
    int failures = 0;              // sum over them
    double trackingFps = kNaN;     // all timed frames over all their time
    double endToEndFps = kNaN;
    double peakMb = kNaN;          // the largest peak of any sequence
    double idleMb = kNaN;          // the largest idle figure
    int lostReports = 0;
};

// Summary of one tracker's figures on several sequences.
TrackerSummary summarise(const std::vector<TrackerFigures>& perSequence);

// One row per tracker: mean overlap, success rate, accuracy, failures, both
// frame rates and the memory peak; ours are marked with " *".
std::string formatSequenceTable(const std::vector<TrackerFigures>& rows);

// The same columns over all sequences, with the sequence count, the area
// under the success curve, the idle memory and the frames reported lost;
// the accuracy and area headers say how they pool the sequences.
std::string formatSummaryTable(const std::vector<TrackerSummary>& rows, int totalSequences);

// One row per tracker of ours, one column per other tracker: our rate divided
// by theirs, for the rate the member pointer names; the columns read
// "<rateName> / <their name>".
std::string formatRatioTable(const std::vector<TrackerSummary>& rows, double TrackerSummary::*rate,
                             const std::string& rateName);
