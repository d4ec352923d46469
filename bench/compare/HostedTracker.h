#pragma once
// One of our tracking methods behind FrameTracker, driven as our TraX loop
// drives it: logging at level 0, no debug views, the first box and corners in
// firstBB and firstCorners, each image in `frame`, one track() per image.

#include <opencv2/core.hpp>

#include "FrameTracker.h"
#include "host/Tracker.h"

class HostedTracker : public FrameTracker {
public:
    explicit HostedTracker(cv::Ptr<Tracker> tracker);

    void start(const cv::Mat& image, const cv::Rect& box, const std::vector<cv::Point2f>& corners,
               cv::Rect2d& answer) override;
    bool update(const cv::Mat& image, cv::Rect2d& answer) override;

private:
    cv::Ptr<Tracker> tracker;
};
