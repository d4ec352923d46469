// The nalvex-hybrid and nalvex programs: the keypoint tracker served over
// TraX. Both are built from this file and differ only in the frame loop they
// link (nalvex/CMakeLists.txt).

#include <opencv2/core.hpp>

#include "host/runVOT.h"
#include "nalvex/Nalvex.h"

int main() {
    cv::setNumThreads(1);
    const TrackerFactory newTracker = [] { return cv::Ptr<Tracker>(new Nalvex()); };
    cv::Ptr<Tracker> tracker = newTracker();
    runVOT(tracker, newTracker);
    tracker.release();
    return 0;
}
