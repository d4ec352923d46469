#pragma once
// Abstract base of every tracking method: the state a host exchanges with a
// method (frame, grey copy, boxes, flags) and the common frame preparation.
// A method derives from it, implements track() and reads and writes the
// public fields directly.

#include <vector>

#include <opencv2/core.hpp>

#include "Counter.h"
#include "Timer.h"

class Tracker {
public:
    Tracker() = default;
    virtual ~Tracker();

    // Called once per frame after the host stored `frame`. Prepares the frame
    // first; on the first frame initialises from firstBB/firstCorners, later
    // tracks; leaves the answer in currentBB.
    virtual void track() = 0;

    // Counts the frame and fills frameGray; a grey frame becomes three-channel.
    void prepare();

    cv::Mat frame;
    cv::Mat frameGray;
    Counter counter;
    int frameCount = 0;
    Timer timer;
    bool debug = true;
    cv::Rect firstBB;
    std::vector<cv::Point2f> firstCorners;
    bool objectFound = true;
    cv::Rect currentBB;
};
