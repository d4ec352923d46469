#pragma once
// Everything trax-run does for one sequence, inside one worker process: load
// it, run each experiment with a fresh tracker session, score it, and write
// its result files, plot and annotated frames.

#include <string>

#include "RunArgs.h"
#include "RunPlan.h"
#include "eval/parallel/Workers.h"
#include "eval/report/Report.h"

// The folder of one experiment's files: <output>/<experiment>/<sequence>.
std::string experimentFolder(const std::string& output, ExperimentKind kind,
                             const std::string& sequence);

// captureTrackerOutput sends this process's standard error (which the tracker
// inherits) to "tracker.log" in each experiment's folder while it runs; only a
// worker process should ask for it. Progress goes out as
// "<sequence> <experiment> <frame>/<frames>" lines.
SequenceReport runSequenceJob(const PlannedSequence& planned, const RunOptions& options,
                              const ProgressWriter& progress, bool captureTrackerOutput);
