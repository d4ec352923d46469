#pragma once
// OpenCV's own single-object trackers (contrib's tracking module and the
// video module), by name, behind FrameTracker.

#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "FrameTracker.h"

// "CSRT", "KCF", "MIL", "MedianFlow", "MOSSE", "TLD", in table order.
std::vector<std::string> openCVTrackerNames();

// A fresh tracker with OpenCV's default parameters; empty for an unknown name.
cv::Ptr<FrameTracker> createOpenCVTracker(const std::string& name);
