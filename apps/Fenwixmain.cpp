// The fenwix program: the displacement-flow tracker served over TraX.

#include <opencv2/core.hpp>

#include "fenwix/Fenwix.h"
#include "host/runVOT.h"

int main() {
    cv::setNumThreads(1);
    cv::Ptr<Tracker> tracker(new Fenwix());
    runVOT(tracker);
    tracker.release();
    return 0;
}
