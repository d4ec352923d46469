/*
 * Adapts a Tracker to the FrameTracker interface by setting its public fields before each track()
 * call and reading currentBB afterwards.
 */
#include "HostedTracker.h"

#include "host/Log.h"

HostedTracker::HostedTracker(cv::Ptr<Tracker> tracker) : tracker(std::move(tracker))
{
    CV_Assert(this->tracker);
    Log::setLevel(0);
    this->tracker->debug = false;
}

void HostedTracker::start(const cv::Mat& image, const cv::Rect& box, const std::vector<cv::Point2f>& corners,
                          cv::Rect2d& answer)
{
    tracker->firstBB = box;
    tracker->firstCorners = corners;
    // The starting image is tracked too, so firstBB and firstCorners must be set first.
    update(image, answer);
}

bool HostedTracker::update(const cv::Mat& image, cv::Rect2d& answer)
{
    tracker->frame = image;
    tracker->track();
    answer = tracker->currentBB;
    return true;
}
