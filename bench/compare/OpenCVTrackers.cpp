/*
 * Puts OpenCV's two tracker interfaces behind FrameTracker, so that a caller can drive either one
 * without knowing which it holds. A tracker is created by name, wrapped in the adapter for its
 * interface, started once and then updated frame by frame. Each adapter shares ownership of its
 * tracker through cv::Ptr.
 */
#include "OpenCVTrackers.h"

#include <opencv2/tracking.hpp>
#include <opencv2/tracking/tracking_legacy.hpp>
#include <opencv2/video/tracking.hpp>

namespace {

// The current interface: integer boxes.
class CurrentApi : public FrameTracker {
public:
    explicit CurrentApi(cv::Ptr<cv::Tracker> tracker) : tracker(std::move(tracker)) {}

    // The points are ignored, since these trackers take only a box. init returns no box, so the
    // start box itself is the first answer.
    void start(const cv::Mat& image, const cv::Rect& box, const std::vector<cv::Point2f>&,
               cv::Rect2d& answer) override
    {
        tracker->init(image, box);
        answer = box;
    }

    // On a lost object this returns false and leaves answer as the caller passed it.
    bool update(const cv::Mat& image, cv::Rect2d& answer) override
    {
        cv::Rect box;
        if (!tracker->update(image, box)) return false;
        answer = box;
        return true;
    }

private:
    cv::Ptr<cv::Tracker> tracker;
};

// The legacy interface, kept for the trackers only it offers; its boxes are
// fractional and kept so.
class LegacyApi : public FrameTracker {
public:
    explicit LegacyApi(cv::Ptr<cv::legacy::Tracker> tracker) : tracker(std::move(tracker)) {}

    void start(const cv::Mat& image, const cv::Rect& box, const std::vector<cv::Point2f>&,
               cv::Rect2d& answer) override
    {
        tracker->init(image, cv::Rect2d(box));
        answer = box;
    }

    bool update(const cv::Mat& image, cv::Rect2d& answer) override
    {
        cv::Rect2d box;
        if (!tracker->update(image, box)) return false;
        answer = box;
        return true;
    }

private:
    cv::Ptr<cv::legacy::Tracker> tracker;
};

}  // namespace

std::vector<std::string> openCVTrackerNames()
{
    // Each name here needs a branch in createOpenCVTracker, spelled alike; a name without one
    // would yield an empty pointer.
    return {"CSRT", "KCF", "MIL", "MedianFlow", "MOSSE", "TLD"};
}

cv::Ptr<FrameTracker> createOpenCVTracker(const std::string& name)
{
    if (name == "CSRT") return cv::makePtr<CurrentApi>(cv::TrackerCSRT::create());
    if (name == "KCF") return cv::makePtr<CurrentApi>(cv::TrackerKCF::create());
    if (name == "MIL") return cv::makePtr<CurrentApi>(cv::TrackerMIL::create());
    if (name == "MedianFlow") return cv::makePtr<LegacyApi>(cv::legacy::TrackerMedianFlow::create());
    if (name == "MOSSE") return cv::makePtr<LegacyApi>(cv::legacy::TrackerMOSSE::create());
    if (name == "TLD") return cv::makePtr<LegacyApi>(cv::legacy::TrackerTLD::create());
    return {};
}
