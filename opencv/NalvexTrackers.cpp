#include "NalvexTrackers.h"

#include <algorithm>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Helper/helper.h"
#include "fenwix/Fenwix.h"
#include "host/Log.h"
#include "nalvex/Nalvex.h"
#include "trax/opencv.h"
#include "trax/trax.h"

namespace {

// A Nalvex whose track() is the chosen frame loop, whichever loop the
// library's own Nalvex::track runs.
template <bool fenwixFallback>
class NalvexLoop final : public Nalvex {
public:
    void track() override { frameLoop<fenwixFallback>(); }
};

// Fenwix's own sign of having lost the object: fewer than 15 % of its cells
// are inliers, the regime in which its frame step already re-enables cells
// as an emergency. A weak sign: Fenwix often follows the background with
// full support.
bool fenwixHolds(const Fenwix& fenwix)
{
    if (fenwix.trackers.empty()) return true;
    const auto inliers = std::count_if(fenwix.trackers.begin(), fenwix.trackers.end(), [](const LocalTracker& cell) {
        return cell.state == LocalTracker::Inlier;
    });
    return float(inliers) / float(fenwix.trackers.size()) >= 0.15f;
}

// Whether the method still holds the object, by its own state: Nalvex's
// objectFound, and Fenwix's support where Fenwix's box is the answer.
bool holds(const Fenwix& method) { return fenwixHolds(method); }
template <bool fenwixFallback>
bool holds(const NalvexLoop<fenwixFallback>& method)
{
    // The stand-alone loop never answers with Fenwix's box, whatever useFenwix says.
    return method.objectFound && (!fenwixFallback || !method.useFenwix || fenwixHolds(method.fenwix));
}

// The box as the caller wrote it: 243.05, not 243.050000.
template <class T>
std::string boxText(const cv::Rect_<T>& box) {
    std::ostringstream text;
    text.precision(10);
    text << "(" << box.x << ", " << box.y << ", " << box.width << ", " << box.height << ")";
    return text.str();
}

void checkImage(cv::InputArray image, const char* call) {
    if (image.empty())
        CV_Error(cv::Error::StsBadArg, std::string(call) + ": the image is empty");
    const int type = image.type();
    if (type != CV_8UC1 && type != CV_8UC3)
        CV_Error(cv::Error::StsBadArg,
                 std::string(call) + ": the image must be 8-bit with 1 or 3 channels, not " +
                     cv::typeToString(type));
}

// Drives one tracking method as the TraX host does: the box and its corners
// stored, debug off, then per image the frame stored (a copy: the methods
// draw on it) and track(). init starts a fresh method on its image, or leaves
// the object as it was when it refuses its input.
template <class Interface, class Method>
class Driver final : public Interface {
public:
    void init(cv::InputArray image, const cv::Rect& box) override {
        start(image, box, rectToCorners(box), boxText(box));
    }

    void initFractional(cv::InputArray image, const cv::Rect2d& box) override {
        cv::Rect firstBB;
        std::vector<cv::Point2f> corners;
        if (!trax::served_rect(box, firstBB, corners))
            CV_Error(cv::Error::StsBadArg,
                     "initFractional: the box (x, y, w, h) = " + boxText(box) +
                         " must hold finite pixel coordinates");
        start(image, firstBB, corners, boxText(box));
    }

    bool update(cv::InputArray image, cv::Rect& box) override {
        if (!method) CV_Error(cv::Error::StsError, "update: called before init");
        checkImage(image, "update");
        image.copyTo(method->frame);
        method->track();
        box = method->currentBB;
        const cv::Rect inside = box & cv::Rect(cv::Point(), image.size());
        return holds(*method) && box.width > 0 && box.height > 0 && !inside.empty();
    }

private:
    // `shown` is the box as the caller gave it, for the error.
    void start(cv::InputArray image, const cv::Rect& box, const std::vector<cv::Point2f>& corners,
               const std::string& shown) {
        checkImage(image, "init");
        const cv::Size size = image.size();
        const cv::Rect inside = box & cv::Rect(cv::Point(), size);
        if (box.width <= 0 || box.height <= 0 || inside.empty())
            CV_Error(cv::Error::StsBadArg,
                     "init: the box (x, y, w, h) = " + shown +
                         " must have a positive width and height and overlap the " +
                         std::to_string(size.width) + "x" + std::to_string(size.height) +
                         " image");
        auto fresh = std::make_unique<Method>();
        fresh->debug = false;
        fresh->firstBB = box;
        fresh->firstCorners = corners;
        image.copyTo(fresh->frame);
        fresh->track();
        method = std::move(fresh);
    }

    std::unique_ptr<Method> method;
};

}  // namespace

void nalvex::setVerbose(bool on) { Log::setVerbose(on); }

bool nalvex::verbose() { return Log::verbose(); }

cv::Ptr<TrackerFenwix> TrackerFenwix::create() {
    return cv::makePtr<Driver<TrackerFenwix, Fenwix>>();
}

cv::Ptr<TrackerNalvexHybrid> TrackerNalvexHybrid::create() {
    return cv::makePtr<Driver<TrackerNalvexHybrid, NalvexLoop<true>>>();
}

cv::Ptr<TrackerNalvex> TrackerNalvex::create() {
    return cv::makePtr<Driver<TrackerNalvex, NalvexLoop<false>>>();
}
