// A small tracker served by runVOT for the protocol tests: it reports the
// box of the bright pixels of each frame, and prints to standard output on
// every frame, complete lines and unfinished ones, through the logger and
// around it, as the real trackers do; none of it may reach the protocol.
#include <cstdio>
#include <iostream>

#include <opencv2/imgproc.hpp>

#include "host/Log.h"
#include "host/Tracker.h"
#include "host/runVOT.h"

namespace {

class BrightSpotTracker : public Tracker {
public:
    void track() override {
        prepare();
        std::printf("partial text ");
        std::cout << "frame " << frameCount << " debug " << debug << " without newline ";
        Log(0) << "level 0 line" << std::endl;
        Log(1) << "level 1 line" << std::endl;
        if (frameCount == 1) {
            std::cout << "firstBB " << firstBB << " corners";
            for (const cv::Point2f& corner : firstCorners) std::cout << " " << corner;
            std::cout << std::endl;
            currentBB = firstBB;
            return;
        }
        currentBB = cv::boundingRect(frameGray > 128);
    }
};

}  // namespace

int main() {
    cv::setNumThreads(1);
    const TrackerFactory newTracker = [] { return cv::Ptr<Tracker>(cv::makePtr<BrightSpotTracker>()); };
    cv::Ptr<Tracker> tracker = newTracker();
    runVOT(tracker, newTracker);
    tracker.release();
    return 0;
}
