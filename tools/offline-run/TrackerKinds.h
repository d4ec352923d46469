#pragma once
// The tracking methods this build offers by name, for the command-line tools.

#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "host/Tracker.h"

// Names of the built trackers, e.g. "fenwix", "nalvex-hybrid", "nalvex".
std::vector<std::string> trackerKinds();
// A fresh tracker of that kind, constructed as its program constructs it;
// empty for a name that is not built.
cv::Ptr<Tracker> makeTracker(const std::string& kind);
