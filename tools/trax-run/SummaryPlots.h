#pragma once
// The standard plots of a run, each able to hold several trackers so that a
// comparison draws them in one picture: success and precision curves of the
// no-reset experiment, the EAO curve over sequence length with its interval
// shaded, and accuracy against robustness (reliability) of the reset
// experiment. Plain OpenCV drawing, written as PNG files.

#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "RunSummary.h"

// One tracker as the plots show it; the label goes in the legend.
struct TrackerCurves {
    std::string label;
    RunSummary summary;
};

cv::Mat plotSuccess(const std::vector<TrackerCurves>& trackers, cv::Size size = cv::Size(640, 480));
cv::Mat plotPrecision(const std::vector<TrackerCurves>& trackers, cv::Size size = cv::Size(640, 480));
// The interval shaded is the first tracker's.
cv::Mat plotEao(const std::vector<TrackerCurves>& trackers, cv::Size size = cv::Size(640, 480));
cv::Mat plotAccuracyRobustness(const std::vector<TrackerCurves>& trackers,
                               cv::Size size = cv::Size(640, 480));

// Writes success.png and precision.png (when some tracker has no-reset
// curves), eao.png and ar.png (when some has reset figures) into folder.
// Empty text on success, otherwise the problems.
std::string writeSummaryPlots(const std::string& folder, const std::vector<TrackerCurves>& trackers);
