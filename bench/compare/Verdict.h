#pragma once
// The report's verdict: one line per tracker with what a reader asks first
// (how fast against two well-known trackers, how good by the standard
// scores, where it does best and worst), and which tracker leads each score.

#include <limits>
#include <string>
#include <vector>

struct VerdictRow {
    static constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

    std::string tracker;
    bool ours = false;
    double endToEndFps = kNaN;
    double auc = kNaN;            // no reset, area under the mean success curve over sequences
    double eao = kNaN;            // reset, expected average overlap
    double multistartEao = kNaN;  // multistart, expected average overlap
    std::string best, worst;      // sequences with the highest and lowest mean IoU (no reset)
    double bestIoU = kNaN, worstIoU = kNaN;
};

// The trackers whose end-to-end rate every other is divided by.
const std::vector<std::string>& verdictReferences();

// Indices of the highest and lowest finite value (the first one on ties);
// both -1 when none is finite.
void bestAndWorst(const std::vector<double>& values, int& best, int& worst);

// The verdict table (a speed column for each reference tracker present in
// rows) and a line naming the leader of each score, overall and among ours.
std::string formatVerdict(const std::vector<VerdictRow>& rows);
