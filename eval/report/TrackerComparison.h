#pragma once
// Several trackers' runs side by side, one row per tracker: the standard
// measures over each tracker's sequences as a table, JSON and CSV.

#include <string>
#include <vector>

#include "eval/runs/RunReport.h"

std::string formatComparison(const std::vector<TrackerRun>& trackers);

// {"tool", "trackers": [{"label", "run": <the tracker's run JSON>}]}
std::string comparisonJson(const std::vector<TrackerRun>& trackers);

// One row per tracker with a header line.
std::string comparisonCsv(const std::vector<TrackerRun>& trackers);
