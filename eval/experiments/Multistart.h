#pragma once
// The anchor experiment of the short-term benchmarks since 2020: one run per
// anchor of the sequence, initialised on its anchor frame with that frame's
// ground truth and fed the frames toward the sequence's end (forward) or its
// start (backward), never reset. With settings.realtime, a simulated camera
// repeats a late answer for the frames the tracker would have missed.

#include <vector>

#include "eval/experiments/Experiment.h"
#include "eval/sequences/Anchors.h"

// One run: its frames in run order (sequence frame indices, the anchor's
// first) and their records (the first Initialised, the rest Tracked).
struct AnchorRun {
    Anchor anchor;
    std::vector<int> frames;
    std::vector<FrameRecord> records;
    int unsent = 0;  // realtime: frames not sent, answered with the held answer
};

struct MultistartResult {
    std::vector<AnchorRun> runs;  // those complete, in the order they ran
    SessionStatus status;         // Ok, or why the experiment stopped early
    int stopFrame = -1;           // 0-based sequence frame of the exchange that went wrong
};

// Runs every anchor's run in the given order over the session (a new
// initialisation each; settings of the session say whether it restarts the
// tracker), then stops it. progress counts frames over all runs.
MultistartResult runMultistart(const Sequence& sequence, const std::vector<Anchor>& anchors,
                               TrackerSession& session, const ExperimentSettings& settings,
                               const ProgressFn& progress = {});
