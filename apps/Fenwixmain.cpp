// The fenwix program: the displacement-flow tracker served over TraX.

#include <opencv2/core.hpp>

#include "fenwix/Fenwix.h"
#include "host/runVOT.h"

int main() {
    cv::setNumThreads(1);
    const TrackerFactory newTracker = [] { return cv::Ptr<Tracker>(new Fenwix()); };
    cv::Ptr<Tracker> tracker = newTracker();
    runVOT(tracker, newTracker);
    tracker.release();
    return 0;
}
