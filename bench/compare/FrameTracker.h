#pragma once
// A tracker run inside this process, reduced to what the comparison needs:
// start on one image and box, then one answer per image. OpenCV's trackers
// and our own methods both sit behind it, so one session drives them alike.

#include <vector>

#include <opencv2/core.hpp>

class FrameTracker {
public:
    virtual ~FrameTracker() = default;

    // Starts on image (8-bit BGR) with the object in box; corners are the
    // box's corner points as the TraX loop passes them. answer: the box the
    // tracker reports for this image.
    virtual void start(const cv::Mat& image, const cv::Rect& box,
                       const std::vector<cv::Point2f>& corners, cv::Rect2d& answer) = 0;

    // Tracks the next image. false: the tracker says it has lost the object
    // (answer is then left for the caller to replace).
    virtual bool update(const cv::Mat& image, cv::Rect2d& answer) = 0;
};
