#pragma once
// Stored runs merged into one report per tracker: runs of the same tracker
// command (its full path and arguments) merge when their settings agree, and
// the shares of a split run only when all N shares of one run are there.
// Anything left out or missing becomes a problem of the merged report, which
// then is not complete.

#include <string>
#include <vector>

#include "eval/runs/RunReport.h"

struct StoredRun {
    std::string folder;
    RunReport report;
};

// One TrackerRun per tracker command, in the order the commands first come.
// Labels are trackerLabel()'s, or the whole command where two trackers would
// share one. The shares of a split run come in the whole run's order.
std::vector<TrackerRun> mergeRuns(const std::vector<StoredRun>& runs);
